// The session calls on channels: P2P_Write, P2P_Read and P2P_Check_Buffer.
#include <chrono>
#include <mutex>

#include "p2p/engine.h"
#include "p2p/session_threads.h"

namespace {

constexpr uint32_t kPollMs = 10;  // a read with less time still waits this long for more

bool ValidChannel(int channel) { return channel >= 0 && channel < kP2PChannelCount; }

}  // namespace

int P2PEngine::Write(int handle, int channel, const void* data, int size) {
  if (!Started()) return kP2PNotStarted;
  if (!ValidChannel(channel) || !data || size < 1 || static_cast<size_t>(size) > kP2PMaxWrite) {
    return kP2PInvalidArgument;
  }
  std::shared_ptr<P2PSession> s;
  if (const int r = LookUpSession(handle, &s); r != 0) return r;
  if (const int r = SessionState(*s); r != 0) return r;
  std::lock_guard<std::mutex> lock(p2p_lock_);
  const int r = s->protocol.Write(channel, static_cast<const uint8_t*>(data), static_cast<size_t>(size));
  p2p_sync_session_end(*s);
  return r;
}

int P2PEngine::CheckBuffer(int handle, int channel, uint32_t* write_size, uint32_t* read_size) {
  if (!Started()) return kP2PNotStarted;
  if (!ValidChannel(channel)) return kP2PInvalidArgument;
  std::shared_ptr<P2PSession> s;
  if (const int r = LookUpSession(handle, &s); r != 0) return r;
  if (const int r = SessionState(*s); r != 0) return r;
  std::lock_guard<std::mutex> lock(p2p_lock_);
  const P2PChannel& c = s->protocol.channel(channel);
  if (write_size) *write_size = c.PendingWrite();
  if (read_size) *read_size = c.PendingRead();
  return kP2PSuccess;
}

int P2PEngine::Read(int handle, int channel, void* buffer, int* size, uint32_t timeout_ms) {
  if (!Started()) return kP2PNotStarted;
  if (!ValidChannel(channel) || !buffer || !size || *size <= 0) return kP2PInvalidArgument;
  std::shared_ptr<P2PSession> session;
  if (const int r = LookUpSession(handle, &session); r != 0) {
    *size = 0;
    return r;
  }
  P2PSession& s = *session;
  // A session that timed out reports so at once, unlike one the peer closed.
  if (const int r = SessionState(s); r != 0 && r != kP2PClosedByPeer) {
    *size = 0;
    return r;
  }
  uint8_t* out = static_cast<uint8_t*>(buffer);
  const size_t wanted = static_cast<size_t>(*size);
  std::unique_lock<std::mutex> lock(p2p_lock_);
  P2PChannel& c = s.protocol.channel(channel);
  // What arrived before the peer closed is read first. Packets behind a gap
  // can no longer be completed, so they do not hold the close back.
  if (s.closedByPeer.load() && c.Exhausted()) {
    *size = 0;
    return kP2PClosedByPeer;
  }
  if (c.Buffered() >= wanted) {
    // Served from the packet being read. A time-out shorter than one poll
    // reports -3 even then, as callers have always seen it; they take the
    // size either way.
    *size = static_cast<int>(c.ReadBuffered(out, wanted));
    return timeout_ms < kPollMs ? kP2PTimeOut : kP2PSuccess;
  }
  const auto ended = [&s] {
    return s.closedLocally.load() || s.failed.load() || s.timedOut.load() || s.closedByPeer.load();
  };
  const auto deadline = clock_.Now() + std::chrono::milliseconds(timeout_ms < kPollMs ? kPollMs : timeout_ms);
  size_t delivered = 0;
  bool time_up = false;
  for (;;) {
    delivered += c.Read(out + delivered, wanted - delivered);
    if (delivered == wanted || s.closedLocally.load() || s.failed.load()) break;
    if ((s.timedOut.load() || s.closedByPeer.load()) && c.Exhausted()) break;
    if (clock_.Now() >= deadline) {
      time_up = true;
      break;
    }
    clock_.WaitUntil(lock, s.readable, deadline, [&] { return c.NextReady() || ended(); });
  }
  *size = static_cast<int>(delivered);
  if (time_up) return kP2PTimeOut;
  if (delivered == 0 && c.Exhausted()) {
    if (s.timedOut.load()) return kP2PSessionTimedOut;
    if (s.closedByPeer.load()) return kP2PClosedByPeer;
  }
  if (s.closedLocally.load()) {
    *size = 0;
    return kP2PClosedLocally;
  }
  return s.failed.load() ? kP2PSessionFailed : kP2PSuccess;
}
