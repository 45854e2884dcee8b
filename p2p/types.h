// Results and records of the P2P library's flat interface.
#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "p2p/did.h"

constexpr uint32_t kP2PApiVersion = 0x02020400;
constexpr int kP2PMaxSessions = 256;

// Every call returns 0 or more on success (the connect calls the session
// handle 0..255, P2P_Write the bytes taken) or one of these.
enum P2PResult : int {
  kP2PSuccess = 0,
  kP2PNotStarted = -1,         // P2P_Initialize has not run, or P2P_DeInitialize has
  kP2PAlreadyStarted = -2,     // P2P_Initialize: the first start wins, nothing changed
  kP2PTimeOut = -3,            // nothing connected or read in time
  kP2PInvalidDID = -4,         // bad DID text, or the server refused the DID (status 255)
  kP2PInvalidArgument = -5,    // null pointer, channel above 7, size 0 or above 2 MiB
  kP2PDeviceOffline = -6,      // the server reports the device offline (status 254)
  kP2PUnresolvedServer = -7,   // a server name of the given init string does not resolve
  kP2PPrefixRefused = -8,      // the server refused the DID prefix (status 253)
  kP2PInvalidSession = -11,    // handle outside 0..255, or no open session in the slot
  kP2PClosedByPeer = -12,      // the peer closed the session or sent malformed channel traffic
  kP2PSessionTimedOut = -13,   // the peer stopped answering keep-alives
  kP2PClosedLocally = -14,     // this side closed the session
  kP2PNoFreeSlot = -17,        // all 256 session slots are in use
  kP2PSocketFailed = -18,      // the UDP socket cannot be created or bound
  kP2PConnectAborted = -19,    // P2P_Connect_Break ended the connect
  kP2PSessionFailed = -20,     // out of memory or a queue refused a packet
  // P2P_Write: about 21 MiB already wait unsent on the channel; nothing was
  // taken and the session goes on. The clients keep their backlog far below.
  kP2PWriteBacklogFull = -21,
};
constexpr int ERROR_P2P_TIME_OUT = kP2PTimeOut;

// The connect-mode byte of P2P_Connect and P2P_ConnectByServer. Two values
// stand for themselves; any other is read bit by bit.
using P2PConnectFlags = uint8_t;
// Value 63: no re-resolution of the server names before the connect; with
// bits 0-5 all set it is also a LAN search only (no P2P phase, no relay).
constexpr P2PConnectFlags kP2PConnectLanOnly = 63;
// Value 127: ask the servers whether the device is online; connect to nothing.
constexpr P2PConnectFlags kP2PConnectStatusOnly = 127;
constexpr P2PConnectFlags kP2PConnectLanSearch = 0x01;   // bit 0: search the LAN first
constexpr P2PConnectFlags kP2PConnectPhaseMask = 0x1E;   // bits 1-4: P2P phase length
constexpr P2PConnectFlags kP2PConnectNoRelay = 0x20;     // bit 5
constexpr P2PConnectFlags kP2PConnectShortRelay = 0x40;  // bit 6: 60 relay ticks, relay list counter on
// The ordinary connect of both clients: LAN search, 45-tick P2P phase, relay.
constexpr P2PConnectFlags kP2PConnectDefault = kP2PConnectLanSearch;
// Bits 1-4 for a P2P phase of v: 0 gives 45 ticks, 15 none, else 10 x v.
constexpr P2PConnectFlags P2PConnectPhase(int v) { return static_cast<P2PConnectFlags>((v & 15) << 1); }

// What P2P_Check reports about one session. The DID text has room for the
// longest DID (26 characters) and its NUL.
struct P2PSessionInfo {
  int32_t socket;
  sockaddr_in peerAddress;  // the device, or the relay server when relayed
  sockaddr_in lanAddress;   // own LAN address with own port
  sockaddr_in wanAddress;   // own public address as a server saw it
  uint32_t secondsConnected;
  char didText[kP2PDidTextSize];
  uint8_t role;  // 0 client; 1 a session the device role accepted
  uint8_t mode;  // 0 direct, 1 relayed
};

// How the rendezvous servers saw this host, from the first two servers'
// answers to the hello.
enum P2PNatType : uint8_t {
  kP2PNatUndetermined = 0,  // fewer than two answers
  kP2PNatOpen = 1,          // same public port, and an answer from another server port got through
  kP2PNatRestricted = 2,    // same public port, no answer from another port
  kP2PNatSymmetric = 3,     // the two servers saw different public ports
};

// What P2P_NetworkDetect reports.
struct P2PNetInfo {
  uint8_t serverReachable;  // a server answered the hello from its server port
  uint8_t namesResolved;    // 0 when a server name of the init string failed to resolve
  uint8_t serverAnswered;   // set together with serverReachable
  uint8_t natType;          // P2PNatType
  char lanAddress[16];      // own LAN IPv4, "0.0.0.0" when not learnt
  char wanAddress[16];      // own public IPv4, "0.0.0.0" when not learnt
};
