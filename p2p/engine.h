// The P2P library's state behind the flat P2P_ functions: start and stop,
// the table of 256 sessions, network detection, the DID query, connecting
// to a device (connect.cpp) and the device role that accepts sessions
// (device_role.cpp). The flat functions use one process-wide engine
// (P2PDefaultEngine); a test can run a second engine beside it, for example
// in the device role.
//
// Locks: P2PLock() guards the channel data of every session and the close
// flags; a small state lock guards the slot table and the library-wide
// addresses and texts and is never held while taking P2PLock. Neither is
// held across a sleep, a socket wait or a join.
#pragma once

#include <netinet/in.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/clock.h"
#include "p2p/init_string.h"
#include "p2p/interfaces.h"
#include "p2p/net.h"
#include "p2p/session.h"
#include "p2p/types.h"
#include "p2p/wire.h"

enum class P2PAddressMode {
  kAuto,   // the start-up probes decide: IPv4 when it routes, else NAT64 when that routes
  kIpv4,   // always IPv4 sockets
  kNat64,  // always IPv6 sockets behind the NAT64 prefix
};

class P2PDeviceListener;

// The device role: what a listening engine answers as and where it listens.
struct P2PListenSettings {
  std::string did;  // the device's own DID
  // A dotted IPv4 address; empty: every local address. A socket bound to one
  // address does not hear broadcasts, hence search_address.
  std::string bind_address = "127.0.0.1";
  // A dotted IPv4 address whose LAN searches it also hears (on the same
  // port, shared with other devices), e.g. 127.0.0.255; empty: none.
  std::string search_address;
  int port = -1;  // -1: the engine's LAN search port; 0: a free port
  // How often it logs in with the rendezvous servers again, on the engine's clock.
  int login_interval_ms = 10000;
};

struct P2PEngineSettings {
  // Where the start-up probes ask for a route (an IPv4 literal). Only
  // connect() is used, nothing is sent; a deployment names a public address.
  std::string probe_address = "127.0.0.1";
  P2PAddressMode address_mode = P2PAddressMode::kAuto;
  in6_addr nat64_prefix = kP2PWellKnownNat64Prefix;
  uint16_t server_port = kP2PServerPort;         // rendezvous servers
  uint16_t lan_search_port = kP2PLanSearchPort;  // devices: LAN search and DID queries
  // The interface list for LAN searches; null: the kernel's.
  std::shared_ptr<P2PInterfaceProvider> interfaces;
  // The networks a LAN search may reach: an interface takes part only when
  // its address and its a.b.c.255 lie in them, whatever the list holds.
  // Loopback only by default; a deployment that searches its LAN names it
  // (p2p_parse_ipv4_network("192.168.1.0/24", ...)).
  std::vector<P2PIpv4Network> lan_search_networks = {kP2PLoopbackNetwork};
};

class P2PEngine {
 public:
  explicit P2PEngine(P2PEngineSettings settings = {}, qvt::Clock& clock = qvt::DefaultClock());
  // Stops the engine (closing its sessions) when it still runs.
  ~P2PEngine();
  P2PEngine(const P2PEngine&) = delete;
  P2PEngine& operator=(const P2PEngine&) = delete;

  // New settings take effect at the next Initialize; false while started.
  bool Configure(P2PEngineSettings settings);

  static uint32_t GetAPIVersion() { return kP2PApiVersion; }
  // 0, -2 when already started (nothing changes), -5 for a null text.
  int Initialize(const char* init_string);
  // Closes every open session, waiting for its unsent data, then stops. 0 or -1.
  int DeInitialize();
  // 0 and *info filled, or -1, -5, -11, -14, -20, -13, -12.
  int Check(int handle, P2PSessionInfo* info);
  // Closes at once, dropping unsent data. 0, -1 or -11.
  int Close(int handle);
  // Aborts every connect in progress. 0 or -1.
  int ConnectBreak();
  // 0 and *info filled, -1, -5 (null info) or -18 (bind failed).
  int NetworkDetect(P2PNetInfo* info, int port);
  // Asks the device at a dotted IPv4 address for its DID and writes its text
  // form into did_out (size bytes; kP2PDidTextSize always fits). 0; -1 no
  // answer after 15 tries of 100 ms; -2 null or too small argument; -3 not a
  // dotted IPv4 address; -4 send failed, or the device sent something else.
  // Datagrams from other senders are ignored.
  int QueryDID(const char* ip_text, char* did_out, size_t did_size);

  // --- Connecting -----------------------------------------------------------------
  // P2P_Connect: a DID text, or a dotted IPv4 address whose device is first
  // asked for its DID. Blocks for the whole connect. The session handle, or
  // -1, -3, -4, -6, -8, -17, -18, -19 (-20 when no thread could start); with
  // kP2PConnectStatusOnly 0, -3, -4, -6 or -8 and no session. Port 0 binds a
  // free port.
  int Connect(const char* did_or_address, P2PConnectFlags flags, int port);
  // The same with the servers of another init string (resolved for this
  // connect only; -7 when one of its names does not resolve). No addresses.
  int ConnectByServer(const char* did, P2PConnectFlags flags, int port, const char* init_string);

  // --- Channels ---------------------------------------------------------------------
  // P2P_Write: queues 1 to 2 MiB on channel 0..7 and returns at once. size;
  // -1, -5, -11, -14, -20, -13, -12; -20 when a packet could not be queued
  // (the session has failed); -21 when about 21 MiB already wait unsent.
  int Write(int handle, int channel, const void* data, int size);
  // P2P_Read: delivers exactly *size bytes of channel 0..7 unless
  // timeout_ms runs out first; *size is set to what was delivered. 0; -3
  // time ran out (the bytes delivered may be all of them); -1, -5 (channel,
  // null buffer or size, size 0 or less), -11, -14, -20; -13 and -12 when
  // the session ended and nothing more can be delivered: what arrived before
  // a close is read first.
  int Read(int handle, int channel, void* buffer, int* size, uint32_t timeout_ms);
  // P2P_Check_Buffer: bytes written and not yet acknowledged by the peer
  // (the bytes still gathering into a packet not counted), and bytes
  // received and not yet read (also those behind a gap). Either pointer may
  // be null. 0, -1, -5, -11, -14, -20, -13, -12.
  int CheckBuffer(int handle, int channel, uint32_t* write_size, uint32_t* read_size);

  // --- Device role -----------------------------------------------------------------
  // Starts answering as the device: logs in with the rendezvous servers,
  // answers LAN searches and punches, follows relay hand-offs, and opens a
  // session for every client that reaches it. 0; -1 not started; -2 already
  // listening; -4 invalid DID or bind address; -18 socket or bind failed.
  int Listen(const P2PListenSettings& settings);
  // The next session the listener opened: its handle, or -3 when none came
  // within timeout_ms (engine clock), -1 when not listening.
  int Accept(int timeout_ms);
  // Stops listening; sessions already opened stay. 0, or -1 when not listening.
  int StopListening();
  // Login answers the listener has had from the servers.
  int ListenerLogins() const;

  // --- Library state -----------------------------------------------------------
  bool Started() const { return started_.load(std::memory_order_acquire); }
  P2PAddressing Addressing() const;
  qvt::Clock& clock() const { return clock_; }
  const P2PEngineSettings& settings() const { return settings_; }
  P2PInterfaceProvider& interfaces() const;
  std::mutex& P2PLock() { return p2p_lock_; }
  // Wall-clock seconds of the engine's clock.
  uint32_t WallSeconds() const;

  bool BreakRequested() const { return break_.load(); }
  void ClearBreak() { break_.store(false); }

  // The init string kept by Initialize (at most 256 characters) and whether
  // a text equals it over those 256 characters.
  std::string StoredInitString() const;
  bool IsStoredInitString(const char* init_string) const;
  P2PServerNames ServerNames() const;
  void ServerAddresses(sockaddr_in out[kP2PServerCount]) const;
  std::string LanAddressText() const;
  std::string WanAddressText() const;
  uint32_t DetectTime() const;

  // Resolves the init string's first three server names into records (port
  // = the server port, address 0 when unresolved); they become the library's
  // server addresses when the text is the stored init string. Unless
  // resolve_only, then says hello to the servers and classifies the NAT from
  // their answers. 0, or -18 when the socket cannot be made or bound. info
  // and records may be null.
  int Detect(bool resolve_only, P2PNetInfo* info, int port, const char* init_string,
             sockaddr_in records[kP2PServerCount]);

  // Sends a LAN search datagram to a.b.c.255 of every interface inside the
  // search networks.
  int LanBroadcast(const uint8_t* buffer, size_t length, int socket);

  // --- Session table -----------------------------------------------------------
  // Takes the next free slot after the one taken last (rotating over all
  // 256) with a fresh record. The handle, or -17 when none is free (-20 when
  // no record could be made). The slot stays reserved, invisible to the
  // session calls, until PublishSession or ReleaseSlot.
  int ReserveSlot(std::shared_ptr<P2PSession>* session);
  // A failed connect: closes the record's socket and frees the slot.
  void ReleaseSlot(int handle, const std::shared_ptr<P2PSession>& session);
  // A connect that succeeded: the handle becomes usable. 0; -11 when the
  // slot no longer holds this record; -1 when the engine is stopping or
  // stopped (a stop closes only the sessions published before it began).
  int PublishSession(int handle, const std::shared_ptr<P2PSession>& session);
  // Slots reserved or open.
  int SessionCount() const;

  // The checks every session call makes after its argument checks: -11 for
  // a handle outside 0..255 or a slot without an open session; else 0 and
  // *session set.
  int LookUpSession(int handle, std::shared_ptr<P2PSession>* session) const;
  // The session flags in their order: -14, -20, -13, -12, else 0.
  static int SessionState(const P2PSession& session);

  // Ends an open session: waits (on the clock, in 10 ms steps) until its
  // channels have sent and had acknowledged what was written unless
  // channelStop is set, sends the close message (three copies), stops and
  // joins its threads, frees its queues, closes its socket and frees the
  // slot. 0, -1, or -11 (no open session, or one already being closed).
  int CloseSession(int handle);

 private:
  struct Slot {
    enum State : uint8_t { kFree, kReserved, kOpen } state = kFree;
    std::shared_ptr<P2PSession> session;
  };

  void FreeSlot(int handle, const std::shared_ptr<P2PSession>& session);
  void WaitChannelsDrained(P2PSession& session);

  P2PEngineSettings settings_;
  qvt::Clock& clock_;
  std::mutex lifecycle_mutex_;  // orders Initialize, DeInitialize and Configure

  std::atomic<bool> started_{false};
  std::atomic<bool> nat64_{false};
  std::atomic<bool> break_{false};

  std::mutex p2p_lock_;  // P2PLock

  mutable std::mutex state_mutex_;
  char init_string_[kP2PInitStringMaxLength + 1] = {};
  P2PServerNames server_names_;
  sockaddr_in server_addresses_[kP2PServerCount] = {};
  uint32_t detect_time_ = 0;
  char lan_address_text_[16] = "0.0.0.0";
  char wan_address_text_[16] = "0.0.0.0";
  std::array<Slot, kP2PMaxSessions> slots_;
  int cursor_ = 0;  // the slot taken last; survives a restart
  bool publishing_ = false;  // cleared when a stop begins

  mutable std::mutex listener_mutex_;
  std::shared_ptr<P2PDeviceListener> listener_;
};

// The engine of the flat P2P_ functions.
P2PEngine& P2PDefaultEngine();

// Whether a datagram's source is one of the rendezvous servers (by address;
// servers with address 0 are unresolved and match nothing).
bool p2p_is_server_address(const sockaddr_in& source, const sockaddr_in servers[kP2PServerCount]);

// A DID as typed by a user or given by a client: normalised, checked and cut
// into its parts. 0, or -4 (kP2PInvalidDID) for a null text, a text that
// does not normalise into 64 characters, fails the check, or has a part out
// of range.
int p2p_did_from_input(const char* text, P2PWireDID* did);
