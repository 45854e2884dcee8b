#include "sdk/common/p2p_device_session.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "base/little_endian.h"
#include "base/log.h"
#include "sdk/common/link_status.h"
#include "sdk/common/media_frame.h"

namespace {

constexpr auto kBreakRecheck = std::chrono::milliseconds(5);

}  // namespace

P2pDeviceSession::P2pDeviceSession(LinkConnection& link, P2pLinkCalls& p2p, P2pSessionOwner& owner,
                                   const P2pSessionRules& rules)
    : link_(link), p2p_(p2p), owner_(owner), rules_(rules) {}

// --- Start and stop ----------------------------------------------------------------

int P2pDeviceSession::Start() {
  std::unique_lock<std::mutex> lock(link_.StartStopLock().native(), std::defer_lock);
  if (link_.OnOwnThread()) {
    // A stop elsewhere may hold the lock while it joins this very thread.
    if (!lock.try_lock()) {
      DebugPrint("P2P link: started from its own thread while it is being started or stopped; not started");
      return 0;
    }
  } else {
    lock.lock();
  }
  link_.Unmute();
  link_.StartWorker(rules_.send_worker);
  return 1;
}

void P2pDeviceSession::Shutdown() {
  link_.RequestStop(rules_.send_worker);
  owner_.P2PClose();
  BreakConnects();
  link_.StopWorker(rules_.send_worker);
  // A connect that ended with a session just as the stop began left it open.
  owner_.P2PClose();
  owner_.StopWorkerThread();
  SetLinkUp(false);
}

void P2pDeviceSession::ShutdownFromOwnThread() {
  link_.RequestStop(rules_.send_worker);
  owner_.P2PClose();
  SetLinkUp(false);
}

// --- The session -------------------------------------------------------------------

void P2pDeviceSession::Adopt(int handle) {
  CAutoLock lock(session_lock_);
  handle_.store(handle);
}

void P2pDeviceSession::Close() {
  CAutoLock lock(session_lock_);
  p2p_.ConnectBreak();
  const int handle = handle_.exchange(-1);
  if (handle >= 0) p2p_.Close(handle);
}

int P2pDeviceSession::Connect(const char* did, P2PConnectFlags flags, const char* init_string,
                              const std::function<bool()>& go) {
  {
    std::lock_guard<std::mutex> lock(connects_mutex_);
    ++connects_;
  }
  // Asked after counting: a stop that says no first either sees this
  // connect in progress or is seen here.
  int result = kP2PConnectAborted;
  if (go()) {
    result = init_string ? p2p_.ConnectByServer(did, flags, 0, init_string) : p2p_.Connect(did, flags, 0);
  }
  {
    std::lock_guard<std::mutex> lock(connects_mutex_);
    --connects_;
  }
  connects_done_.notify_all();
  return result;
}

void P2pDeviceSession::BreakConnects() {
  std::unique_lock<std::mutex> lock(connects_mutex_);
  while (connects_ > 0) {
    lock.unlock();
    p2p_.ConnectBreak();
    lock.lock();
    connects_done_.wait_for(lock, kBreakRecheck, [&] { return connects_ == 0; });
  }
}

// --- The connection thread -----------------------------------------------------------

void P2pDeviceSession::RunConnectionThread() {
  const int send = rules_.send_worker;
  std::vector<uint8_t> buffer(static_cast<size_t>(rules_.element_max));
  // A run after a stop from one of the link's own threads first clears what
  // that run left.
  bool reinit = handle_.load() >= 0 || owner_.WorkersLeftBehind();
  bool wait = false;
  int failures = 0;
  while (link_.Running(send)) {
    if (reinit) {
      DebugPrint("bReInitThread=%d", 1);
      owner_.P2PClose();
      owner_.StopWorkerThread();
      reinit = false;
      if (!owner_.ReconnectAfterLoss()) {
        DebugPrint("Disconnect, not reconnect again!");
        break;
      }
    }
    if (wait) {
      // Only a stop ends the wait early.
      link_.WaitWhileRunning(send, rules_.retry_wait);
      wait = false;
      continue;
    }
    link_.ReportLinkStatus(kLinkStatusConnecting);
    const int handle = owner_.ConnectToDevice(*this);
    if (handle >= 0) {
      Adopt(handle);
      if (!link_.Running(send)) {
        owner_.P2PClose();  // stopped while connecting
        break;
      }
      P2PSessionInfo info{};
      if (const int checked = p2p_.Check(handle, &info); checked != 0) {
        if (!link_.Running(send)) break;  // a stop closed it
        if (checked != kP2PClosedLocally) owner_.P2PClose();
        link_.ReportLinkStatus(kLinkStatusDisconnected);
        wait = reinit = true;
        continue;
      }
      link_.ReportLinkMode(info.mode == 0 ? kLinkModeDirect : kLinkModeRelayed);
      failures = 0;
      SetLinkUp(true);
      owner_.StartWorkerThread();
      const LoopEnd end = SendingLoop(handle, buffer.data());
      // A stop closing the session under the loop is no loss to report.
      if (end.call == LoopEnd::kNone || !link_.Running(send)) break;
      if (end.result != kP2PClosedLocally) {
        switch (end.call) {
          case LoopEnd::kCheck: DebugPrint("P2P_Check ret=%d", end.result); break;
          case LoopEnd::kCheckBuffer: DebugPrint("P2P_Check_Buffer res=%d", end.result); break;
          default: DebugPrint("P2P_Write res=%d", end.result); break;
        }
        owner_.P2PClose();
      }
      wait = reinit = true;
      if (!rules_.queue_while_reconnecting) SetLinkUp(false);
      link_.ReportLinkStatus(kLinkStatusDisconnected);
      continue;
    }
    const int status = LinkStatusOfConnectResult(handle);
    if (status != kConnectRetry) {
      link_.ReportLinkStatus(status);
      break;  // the connection stays stopped until the next start
    }
    if (handle == kP2PConnectAborted) {  // a close elsewhere in the library
      if (!link_.Running(send)) break;
      if (rules_.break_retries_at_once) continue;
    }
    wait = true;
    if (++failures >= rules_.connects_allowed) {
      link_.ReportLinkStatus(kLinkStatusTimeout);
      break;
    }
  }
}

P2pDeviceSession::LoopEnd P2pDeviceSession::SendingLoop(int handle, uint8_t* buffer) {
  const int send = rules_.send_worker;
  LinkCommandQueue& queue = link_.Commands();
  while (link_.Running(send)) {
    if (rules_.check_each_turn) {
      P2PSessionInfo info{};
      if (const int r = p2p_.Check(handle, &info); r != 0) return {LoopEnd::kCheck, r};
    }
    uint32_t unsent = 0;
    if (const int r = p2p_.CheckBuffer(handle, kP2pChannelCommand, &unsent, nullptr); r < 0) return {LoopEnd::kCheckBuffer, r};
    if (unsent >= rules_.backlog_limit) {
      link_.WaitWhileRunning(send, rules_.poll);
      continue;
    }
    LinkCommandQueue::Element element;
    const int n = queue.Read(&element, buffer, static_cast<size_t>(rules_.element_max));
    if (n == 0) {
      link_.WaitForCommand(send, rules_.poll);
      continue;
    }
    if (n < 0) continue;  // the queue was out of step and has been cleared
    if (const int r = p2p_.Write(handle, kP2pChannelCommand, buffer, n); r < 0) return {LoopEnd::kWrite, r};
    owner_.OnCommandSent(element.code);
  }
  return {};
}

// --- Readers -------------------------------------------------------------------------

int P2pDeviceSession::ReadExact(int channel, void* buffer, int count) {
  auto* out = static_cast<uint8_t*>(buffer);
  const int handle = reader_handle_.load();
  int done = 0;
  while (done < count) {
    // Only while the session read is still this link's: once it is closed
    // its slot may serve another session.
    if (handle != handle_.load()) return kP2PInvalidSession;
    const int want = std::min(count - done, kReadPiece);
    int piece = want;
    const int r = p2p_.Read(handle, channel, out + done, &piece, kReadWaitMs);
    // A time-out keeps what arrived and asks again.
    if (r < 0 && r != kP2PTimeOut) return r;
    done += std::clamp(piece, 0, want);
  }
  return 0;
}

int P2pDeviceSession::Skip(int channel, int64_t count) {
  std::vector<uint8_t> sink(static_cast<size_t>(std::min<int64_t>(count, kReadPiece)));
  while (count > 0) {
    const int piece = static_cast<int>(std::min<int64_t>(count, kReadPiece));
    if (const int r = ReadExact(channel, sink.data(), piece); r != 0) return r;
    count -= piece;
  }
  return 0;
}

void P2pDeviceSession::ReadFrames(int worker, int channel, uint32_t limit, const char* label,
                                  FrameSink deliver, void* context) {
  // One buffer for every frame of the session, grown to the largest frame
  // met (up to the limit), so a stream of small frames holds little.
  std::vector<uint8_t> frame(kMediaFrameHeaderSize);
  while (link_.Running(worker)) {
    uint8_t* head = frame.data();
    if (const int r = ReadExact(channel, head, kMediaFrameHeaderSize); r != 0) {
      DebugPrint("%s P2P_IndeedRead read head failed  return: %d", label, r);
      return;
    }
    // Only the length counts: the magic and the type are the media engine's.
    const uint32_t length = qvt::Le32(head + 16);
    if (length > limit) {
      DebugPrint("%s recv data is invalid!! MAX:%u len:%u", label, limit, length);
      // Read past it, so the next frame is found where it begins.
      if (Skip(channel, length) != 0) return;
      continue;
    }
    if (length == 0) continue;
    if (frame.size() < kMediaFrameHeaderSize + length) {
      frame.resize(kMediaFrameHeaderSize + length);
      head = frame.data();
    }
    if (const int r = ReadExact(channel, head + kMediaFrameHeaderSize, static_cast<int>(length)); r != 0) {
      DebugPrint("%s P2P_IndeedRead read data error: %d", label, r);
      return;
    }
    deliver(context, head, static_cast<int>(kMediaFrameHeaderSize + length));
  }
}
