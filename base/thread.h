// A joinable worker thread owned by value. Threads are ended by their owners
// (clearing a run flag or closing a socket) and then joined; none is
// cancelled or detached.
#pragma once

#include <thread>

#include "base/sync.h"

// Names the calling thread (first 15 bytes); nothing for a null or empty name.
void NameThisThread(const char* name);

class CThread {
 public:
  using Function = void (*)(void*);

  CThread() = default;
  ~CThread();
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  // 1 when a thread is recorded after the call (a new one, or one that was
  // already running or ended but not joined); -1 when none could be created.
  // The function runs only when both it and the argument are non-null.
  // `name` (its first 15 bytes) names the thread for top -H, ps and core
  // dumps; without one it keeps the name of the thread that started it.
  int Start(Function function, void* argument, const char* name = nullptr);
  // Waits for the recorded thread, then records none. Returns at once when
  // there is none. Must not be called from the thread itself.
  void Join();
  bool HasThread();

 private:
  CMutex mutex_;  // orders Start and Join
  std::thread thread_;
  int state_ = -1;  // -1: no thread recorded
  Function function_ = nullptr;
  void* argument_ = nullptr;
};
