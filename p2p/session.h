// The record of one P2P session: what the connect worker, the channel
// threads and the session calls share. A fresh record is made each time a
// slot is taken, so every flag and queue starts zeroed.
//
// Locking: the channel protocol (queues, buffers, ack lists and windows)
// belongs to the engine's P2PLock. The flags are atomics polled without it;
// the worker writes peerAddress and mode before it sets connected
// (release), so a thread that sees connected (acquire) sees them too.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "base/thread.h"
#include "p2p/did.h"
#include "p2p/init_string.h"
#include "p2p/session_protocol.h"
#include "p2p/types.h"
#include "p2p/wire.h"

// P2PRelayState values.
enum P2PRelayState : uint8_t {
  kP2PRelayConnected = 1,
  kP2PRelayAskList = 251,
  kP2PRelayListReceived = 252,
  kP2PRelayServerAnswered = 253,
  kP2PRelayPortKnown = 254,
  kP2PRelayRequestAccepted = 255,
};

class P2PEngine;

struct P2PSession {
  P2PEngine* engine = nullptr;  // the engine whose table holds the record
  std::atomic<int> socket{-1};  // the session's UDP socket, -1 when none
  // Where channel traffic goes: the device (or the client, on the device
  // side), or the relay server when relayed. Written before `connected`.
  sockaddr_in peerAddress{};
  // During a connect the worker rewrites these on a server's hello answer
  // while the connect thread sends them: both under connectMutex.
  sockaddr_in lanAddress{};
  sockaddr_in wanAddress{};
  std::atomic<uint32_t> connectTime{0};  // wall-clock seconds
  char didText[kP2PDidTextSize] = {};
  uint8_t role = kP2PRoleClient;  // kP2PRoleDevice for sessions a listener accepted
  std::atomic<uint8_t> mode{0};   // 0 direct, 1 relayed

  std::atomic<bool> workerStop{false};   // tells the connect worker to end
  std::atomic<bool> channelStop{false};  // tells the receive and send threads to end
  std::atomic<bool> connected{false};
  std::atomic<bool> timedOut{false};      // -13
  std::atomic<bool> closedByPeer{false};  // -12
  std::atomic<bool> closedLocally{false};  // -14
  std::atomic<bool> failed{false};        // -20
  std::atomic<int8_t> relayListCounter{0};
  std::atomic<bool> checkOnly{false};
  // Set by the first close of the session, so it is torn down once.
  std::atomic<bool> closing{false};

  CThread worker;
  CThread receiveThread;
  CThread sendThread;

  sockaddr_in servers[kP2PServerCount] = {};
  sockaddr_in relayAddress{};  // under connectMutex during a connect
  std::atomic<uint8_t> serverStatus{kP2PServerNoAnswer};
  std::atomic<uint8_t> relayState{0};
  P2PWireDID did;        // prefix, serial and suffix of the connect call
  uint32_t relayId = 0;  // under connectMutex during a connect
  std::mutex connectMutex;

  // The channels, keep-alives and time-out; under P2PLock.
  P2PSessionProtocol protocol;
  // Notified (under P2PLock) when a channel may have become readable or the
  // session ended: readers wait on it.
  std::condition_variable readable;
};
