#include "p2p/session_threads.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "p2p/engine.h"
#include "sdk/common/util.h"

namespace {

constexpr int kReceivePollMs = 40;
constexpr size_t kReceiveRoom = 1600;  // more than any datagram: nothing is cut
constexpr uint16_t kIdlePollsPerProbe = 25;
constexpr int kUnansweredProbeLimit = 7;
constexpr auto kSendTick = std::chrono::milliseconds(10);
constexpr uint16_t kTicksPerKeepAlive = 100;

void SendEmpty(P2PSession& s, P2PMessageType type) {
  const P2PDatagram d = p2p_build_empty(type);
  p2p_send_to(d.bytes, d.size, s.socket.load(), s.peerAddress, s.engine->Addressing());
}

// Probe counters of the receive thread.
struct Liveness {
  uint16_t idle = 0;
  int unanswered = 0;
};

// One message from the peer, with P2PLock held.
void HandleFromPeer(P2PSession& s, uint8_t type, const uint8_t* body, uint16_t length, Liveness* live) {
  switch (type) {
    case kP2PKeepAlive:
      SendEmpty(s, kP2PKeepAliveAnswer);
      live->unanswered = 0;
      break;
    case kP2PKeepAliveAnswer:
      live->unanswered = 0;
      break;
    case kP2PClose:
      s.closedByPeer.store(true);
      s.channelStop.store(true);
      break;
    case kP2PData:
    case kP2PAck:
    case kP2PUnackedData:
      live->idle = 0;
      live->unanswered = 0;
      break;
    case kP2PPunch: {
      // A client whose punch-ready answer was lost punches on; the device
      // side answers again from the session's own socket.
      P2PWireDID did;
      if (s.role == kP2PRoleDevice && p2p_parse_did_body(body, length, &did) && p2p_did_equal(did, s.did)) {
        const P2PDatagram ready = p2p_build_did_message(kP2PPunchReady, s.did);
        p2p_send_to(ready.bytes, ready.size, s.socket.load(), s.peerAddress, s.engine->Addressing());
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

void p2p_receive_thread(void* arg) {
  P2PSession& s = *static_cast<P2PSession*>(arg);
  P2PEngine& engine = *s.engine;
  if (s.channelStop.load()) return;
  Liveness live;
  uint8_t body[kReceiveRoom];
  while (!s.channelStop.load()) {
    sockaddr_in from{};
    uint8_t type = 0;
    uint16_t length = 0;
    const int r = p2p_receive_message(s.socket.load(), &from, kReceivePollMs, &type, &length, body, sizeof(body),
                                      &engine.clock());
    if (s.channelStop.load()) break;
    std::lock_guard<std::mutex> lock(engine.P2PLock());
    if (r == kP2PRecvTimeout || r == kP2PRecvSocketError) {
      if (live.idle % kIdlePollsPerProbe == 0) {
        SendEmpty(s, kP2PKeepAlive);
        if (++live.unanswered >= kUnansweredProbeLimit) {
          DebugPrint("p2p: session %s: peer %s stopped answering", s.didText, p2p_endpoint_text(s.peerAddress).c_str());
          s.timedOut.store(true);
          s.channelStop.store(true);
        }
      }
      ++live.idle;
    } else if (r == kP2PRecvOk) {
      if (!p2p_same_endpoint(from, s.peerAddress)) {
        DebugPrint("p2p: session %s: ignored 0x%02X from %s, not the peer %s", s.didText, type,
                   p2p_endpoint_text(from).c_str(), p2p_endpoint_text(s.peerAddress).c_str());
      } else {
        HandleFromPeer(s, type, body, length, &live);
      }
    }
  }
}

void p2p_send_thread(void* arg) {
  P2PSession& s = *static_cast<P2PSession*>(arg);
  P2PEngine& engine = *s.engine;
  if (s.channelStop.load()) return;
  std::mutex tick_mutex;
  std::condition_variable never_notified;
  uint16_t tick = 0;
  for (;;) {
    {
      // The stop is seen within the tick rather than after it.
      std::unique_lock<std::mutex> wait(tick_mutex);
      engine.clock().WaitFor(wait, never_notified, kSendTick, [&] { return s.channelStop.load(); });
    }
    if (s.channelStop.load()) break;
    std::lock_guard<std::mutex> lock(engine.P2PLock());
    if (tick % kTicksPerKeepAlive == 0) SendEmpty(s, kP2PKeepAlive);
    ++tick;
  }
}

void p2p_reset_channels(P2PSession& s) {
  std::lock_guard<std::mutex> lock(s.engine->P2PLock());
  s.channelStop.store(false);
  for (P2PChannelState& channel : s.channels) channel.ResetQueues(kP2PIndexModulus);
}

int p2p_start_session_threads(P2PSession& s) {
  if (s.receiveThread.Start(p2p_receive_thread, &s) < 0 || s.sendThread.Start(p2p_send_thread, &s) < 0) {
    DebugPrint("p2p: session %s: cannot start its threads", s.didText);
    s.failed.store(true);
    p2p_stop_session_threads(s);
    return kP2PSessionFailed;
  }
  return kP2PSuccess;
}

void p2p_stop_session_threads(P2PSession& s) {
  {
    std::lock_guard<std::mutex> lock(s.engine->P2PLock());
    s.channelStop.store(true);
  }
  p2p_wake_waiters(s.socket.load());
  s.receiveThread.Join();
  s.sendThread.Join();
}
