/*
 * Runs a connected session on two threads that share its protocol under the engine's P2PLock. The
 * receive thread polls the socket every 40 ms, drops datagrams that are not from peerAddress, and
 * feeds the rest to Input. The send thread sleeps until the protocol's next update, capped at 100
 * ms, then calls Update. After each step, p2p_sync_session_end copies the end reason into the
 * session flags and stops both loops. p2p_reset_channels clears channelStop and installs the
 * output that sends on the session socket.
 */
#include "p2p/session_threads.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "base/log.h"
#include "p2p/engine.h"

namespace {

constexpr int kReceivePollMs = 40;
constexpr size_t kReceiveRoom = 1600;  // more than any datagram: an over-long one is seen as such
constexpr auto kErrorPause = std::chrono::milliseconds(10);
constexpr auto kMaxSendWait = std::chrono::milliseconds(100);
// A send tick may put eight bursts of up to 111 packets on the wire at once;
// the kernel's default receive buffer holds far fewer.
constexpr int kSocketBuffer = 4 << 20;

// A client whose punch-ready answer was lost punches on; the device side
// answers again from the session's own socket.
void AnswerPunch(P2PSession& s, const uint8_t* datagram, size_t size) {
  uint8_t type = 0;
  uint16_t length = 0;
  uint8_t body[kP2PMaxBody];
  P2PWireDID did;
  // Only a well-formed punch that carries this session's own DID is answered; anything else is
  // dropped without a reply.
  if (p2p_check_datagram(datagram, size, &type, &length, body, sizeof(body)) == kP2PRecvOk &&
      p2p_parse_did_body(body, length, &did) && p2p_did_equal(did, s.did)) {
    const P2PDatagram ready = p2p_build_did_message(kP2PPunchReady, s.did);
    p2p_send_to(ready.bytes, ready.size, s.socket.load(), s.peerAddress, s.engine->Addressing());
  }
}

void EnlargeBuffers(int fd) {
  // setsockopt results are ignored: the kernel may cap the size, and the session runs with
  // whatever it grants.
  for (int option : {SO_RCVBUF, SO_SNDBUF}) setsockopt(fd, SOL_SOCKET, option, &kSocketBuffer, sizeof(kSocketBuffer));
}

}  // namespace

void p2p_sync_session_end(P2PSession& s) {
  switch (s.protocol.end()) {
    case P2PSessionEnd::kNone:
      return;
    case P2PSessionEnd::kClosedByPeer:
      s.closedByPeer.store(true);
      break;
    case P2PSessionEnd::kTimedOut:
      // exchange logs the time-out only once, even when both threads see the end.
      if (!s.timedOut.exchange(true)) {
        DebugPrint("p2p: session %s: peer %s stopped answering", s.didText, p2p_endpoint_text(s.peerAddress).c_str());
      }
      break;
    case P2PSessionEnd::kFailed:
      s.failed.store(true);
      break;
  }
  // Every ended state stops both loops and wakes readers, who then find the flag just set.
  s.channelStop.store(true);
  s.readable.notify_all();
}

void p2p_receive_thread(void* arg) {
  P2PSession& s = *static_cast<P2PSession*>(arg);
  P2PEngine& engine = *s.engine;
  qvt::Clock& clock = engine.clock();
  uint8_t datagram[kReceiveRoom];
  while (!s.channelStop.load()) {
    sockaddr_in from{};
    const int n = p2p_recv_from(s.socket.load(), datagram, sizeof(datagram), &from, kReceivePollMs, &clock);
    // Rechecked after the blocking receive, so a stop that arrives during the wait is not followed
    // by one more Input.
    if (s.channelStop.load()) break;
    if (n < 0) {
      // A short pause after a receive error keeps a failing socket from spinning the loop.
      clock.SleepFor(kErrorPause);
      continue;
    }
    if (n == 0) continue;  // nothing in time; the timers run on the send thread
    if (!p2p_same_endpoint(from, s.peerAddress)) {
      DebugPrint("p2p: session %s: ignored a datagram from %s, not the peer %s", s.didText,
                 p2p_endpoint_text(from).c_str(), p2p_endpoint_text(s.peerAddress).c_str());
      continue;
    }
    // The lock is taken only for datagrams from the peer, so the socket wait and the address
    // filter run unlocked.
    std::lock_guard<std::mutex> lock(engine.P2PLock());
    // n >= 2 guards the read of datagram[1]. On the device side a repeated punch is answered
    // instead of going to Input.
    if (s.role == kP2PRoleDevice && n >= 2 && datagram[1] == kP2PPunch) {
      AnswerPunch(s, datagram, static_cast<size_t>(n));
      continue;
    }
    s.protocol.Input(datagram, static_cast<size_t>(n), clock.Now());
    p2p_sync_session_end(s);
    s.readable.notify_all();
  }
}

void p2p_send_thread(void* arg) {
  P2PSession& s = *static_cast<P2PSession*>(arg);
  P2PEngine& engine = *s.engine;
  qvt::Clock& clock = engine.clock();
  std::mutex wait_mutex;
  // Nobody signals this condition variable, so each wait ends at next or when WaitUntil finds
  // channelStop set. Because next is at most 100 ms away, a stop goes unseen for no longer than
  // that.
  std::condition_variable never_notified;
  while (!s.channelStop.load()) {
    qvt::Clock::TimePoint next;
    {
      std::lock_guard<std::mutex> lock(engine.P2PLock());
      next = std::min(s.protocol.NextUpdate(), clock.Now() + kMaxSendWait);
    }
    {
      std::unique_lock<std::mutex> wait(wait_mutex);
      clock.WaitUntil(wait, never_notified, next, [&] { return s.channelStop.load(); });
    }
    if (s.channelStop.load()) break;
    std::lock_guard<std::mutex> lock(engine.P2PLock());
    s.protocol.Update(clock.Now());
    p2p_sync_session_end(s);
  }
}

void p2p_reset_channels(P2PSession& s) {
  P2PSession* session = &s;
  std::lock_guard<std::mutex> lock(s.engine->P2PLock());
  s.channelStop.store(false);
  // The output captures the session pointer and reads socket and peerAddress at each send, so a
  // later change to either takes effect.
  s.protocol.Start(s.engine->clock().Now(), [session](const uint8_t* datagram, size_t size) {
    p2p_send_to(datagram, size, session->socket.load(), session->peerAddress, session->engine->Addressing());
  });
}

int p2p_start_session_threads(P2PSession& s) {
  EnlargeBuffers(s.socket.load());
  if (s.receiveThread.Start(p2p_receive_thread, &s, "p2p-sess-recv") < 0 ||
      s.sendThread.Start(p2p_send_thread, &s, "p2p-sess-send") < 0) {
    DebugPrint("p2p: session %s: cannot start its threads", s.didText);
    s.failed.store(true);
    // On failure, whichever thread did start is stopped and joined before -20 is returned.
    p2p_stop_session_threads(s);
    return kP2PSessionFailed;
  }
  return kP2PSuccess;
}

void p2p_stop_session_threads(P2PSession& s) {
  {
    std::lock_guard<std::mutex> lock(s.engine->P2PLock());
    // channelStop is set under P2PLock, so a reader between its check and its wait on readable
    // cannot miss this notify.
    s.channelStop.store(true);
    s.readable.notify_all();
  }
  // p2p_wake_waiters unblocks the receive thread's socket wait, so Join need not wait out a poll.
  p2p_wake_waiters(s.socket.load());
  s.receiveThread.Join();
  s.sendThread.Join();
}
