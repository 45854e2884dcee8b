// One device reached by its DID over the P2P library, as both clients'
// P2P links keep it: the session, the connect in progress (so a stop can
// end it), the connection thread that connects, checks, sends the queued
// commands on channel 0 and reconnects after a loss, and the reading of
// whole frames and exact byte counts off the session's channels.
//
// The link owns the session and tells it, through P2pSessionOwner, how to
// connect and how to start and stop the workers that read a session (its
// answer, media and alarm readers and the login check); statuses and modes
// go out through the link's reports. The connection thread runs as the
// link's send worker.
//
// Locks, in the order taken: the link's start/stop lock, the session lock
// (Close), the link's worker lock (starting and stopping the readers).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "base/clock.h"
#include "base/sync.h"
#include "p2p/types.h"
#include "sdk/common/link_connection.h"
#include "sdk/common/p2p_channels.h"
#include "sdk/common/p2p_link_calls.h"

class P2pDeviceSession;

// What a link decides for its session.
class P2pSessionOwner {
 public:
  virtual ~P2pSessionOwner() = default;
  // Connects to the device through session.Connect: the session handle, or
  // the connect's P2PResult.
  virtual int ConnectToDevice(P2pDeviceSession& session) = 0;
  // Closes the session (P2pDeviceSession::Close and whatever the link adds).
  virtual void P2PClose() = 0;
  // The readers and the login check of a session, started once it is up
  // and stopped before the next connect (the session is closed by then, so
  // the readers' reads fail).
  virtual void StartWorkerThread() = 0;
  virtual void StopWorkerThread() = 0;
  // Whether a lost session is connected again (else the thread ends).
  virtual bool ReconnectAfterLoss() { return true; }
  // Whether the last run left readers behind (it was stopped from one of
  // the link's own threads, which cannot join them).
  virtual bool WorkersLeftBehind() { return false; }
  // A queued command went out on channel 0.
  virtual void OnCommandSent(uint32_t) {}
};

struct P2pSessionRules {
  int send_worker = 0;  // the link's worker the connection thread runs as
  // After a loss or a failed connect the next attempt waits this long; the
  // seventh failed connect in a row ends the thread with the time-out status.
  qvt::Duration retry_wait = std::chrono::seconds(3);
  int connects_allowed = 7;
  // A connect broken by a close elsewhere in the library is tried again at
  // once and not counted, rather than after the wait and counted.
  bool break_retries_at_once = false;
  // Commands are still queued while a lost session is being reconnected
  // (they go out after the reconnect), rather than refused.
  bool queue_while_reconnecting = false;
  // The sending loop checks the session on every turn, not only its buffer.
  bool check_each_turn = false;
  // The sending loop waits this long for a command, or for channel 0 to
  // drain below `backlog_limit` unsent bytes.
  qvt::Duration poll = std::chrono::milliseconds(100);
  uint32_t backlog_limit = 1u << 20;
  // The most bytes of one command element.
  int element_max = 8192;
};

class P2pDeviceSession {
 public:
  // Why the sending loop ended: its run flag, or a failing call's result.
  struct LoopEnd {
    enum Call { kNone, kCheck, kCheckBuffer, kWrite } call = kNone;
    int result = 0;
  };

  // Reads go in pieces of at most this size, each waiting at most kReadWaitMs.
  static constexpr int kReadPiece = 32768;
  static constexpr uint32_t kReadWaitMs = 100;

  P2pDeviceSession(LinkConnection& link, P2pLinkCalls& p2p, P2pSessionOwner& owner,
                   const P2pSessionRules& rules);
  P2pDeviceSession(const P2pDeviceSession&) = delete;
  P2pDeviceSession& operator=(const P2pDeviceSession&) = delete;

  P2pLinkCalls& Calls() { return p2p_; }
  const P2pSessionRules& Rules() const { return rules_; }

  // --- Start and stop ---
  // Unmutes the link and starts the connection thread (or has one that is
  // on its way out start over). From one of the link's own threads it does
  // not wait for the start/stop lock: 0 when another thread holds it.
  int Start();
  // With the start/stop lock held: ends the connection thread and every
  // connect in progress, closes the session and stops its workers.
  void Shutdown();
  // The part of Shutdown a link's own thread can do: its threads end by
  // themselves and the next Start or Shutdown joins them.
  void ShutdownFromOwnThread();

  // --- The session ---
  int Handle() const { return handle_.load(); }
  // Takes `handle` as the session (it is closed by the next Close).
  void Adopt(int handle);
  // Aborts every connect in progress in the library and closes the session.
  void Close();
  // One connect, counted so that a stop can end it: skipped (-19) unless
  // `go` still holds once counted. With an init string the device's own
  // servers are asked, else the library's.
  int Connect(const char* did, P2PConnectFlags flags, const char* init_string,
              const std::function<bool()>& go);
  // Breaks connects until none of this session's is in progress (each
  // connect clears the library's break when it begins, so one break can
  // miss a connect that had not begun yet).
  void BreakConnects();
  // Whether commands are queued now.
  bool LinkUp() const { return link_up_.load() != 0; }
  void SetLinkUp(bool up) { link_up_.store(up ? 1 : 0); }

  // --- The connection thread (the link's send worker) ---
  void RunConnectionThread();
  // Sends the queued commands on channel 0 of `handle` while the send
  // worker runs and the session works.
  LoopEnd SendingLoop(int handle, uint8_t* buffer);

  // --- Readers ---
  // The session the readers read: taken when they start, so that a reader
  // left from an earlier session never reads a later one.
  void PinReaderSession() { reader_handle_.store(handle_.load()); }
  // Reads exactly `count` bytes of a channel: 0, or the library's negative
  // result (a closed session ends it; no run flag does).
  int ReadExact(int channel, void* buffer, int count);
  // Reads past `count` bytes of a channel: 0 or the read's result.
  int Skip(int channel, int64_t count);
  // Hands each frame of `channel` (its 32-byte header and payload) to
  // `deliver` while `worker` runs, from one buffer; a frame announcing more
  // than `limit` payload bytes is read past, and the reader goes on with
  // the next. Ends when a read fails. `label` names the reader in its lines.
  using FrameSink = void (*)(void* context, const uint8_t* frame, int length);
  void ReadFrames(int worker, int channel, uint32_t limit, const char* label, FrameSink deliver,
                  void* context);

 private:
  LinkConnection& link_;
  P2pLinkCalls& p2p_;
  P2pSessionOwner& owner_;
  const P2pSessionRules rules_;

  std::atomic<int> handle_{-1};
  std::atomic<int> reader_handle_{-1};
  std::atomic<int> link_up_{0};
  CMutex session_lock_;  // Close

  std::mutex connects_mutex_;
  std::condition_variable connects_done_;
  int connects_ = 0;  // connects of this session in progress
};
