/*
 * Wraps std::thread with a state flag under a CMutex, so Start and Join are ordered against each
 * other. Destruction joins.
 */
#include "base/thread.h"

#include <pthread.h>

#include <string>
#include <system_error>

CThread::~CThread() { Join(); }

void NameThisThread(const char* name) {
  if (!name || !*name) return;
  // The kernel keeps 15 bytes and a terminator.
  const std::string cut = std::string(name).substr(0, 15);
  pthread_setname_np(pthread_self(), cut.c_str());
}

int CThread::Start(Function function, void* argument, const char* name) {
  CAutoLock lock(mutex_);
  // A recorded thread, running or finished but not joined, keeps its place; no second one starts.
  if (state_ != -1) return 1;
  function_ = function;
  argument_ = argument;
  try {
    // The name is copied into the lambda, so the caller's string need not outlive Start.
    thread_ = std::thread([function, argument, label = std::string(name ? name : "")] {
      NameThisThread(label.c_str());
      if (function && argument) function(argument);
    });
  } catch (const std::system_error&) {
    // state_ stays -1, so HasThread still reports none.
    return -1;
  }
  state_ = 0;
  return 1;
}

void CThread::Join() {
  CAutoLock lock(mutex_);
  if (state_ == -1) return;
  if (thread_.joinable()) thread_.join();
  thread_ = std::thread();
  state_ = -1;
}

bool CThread::HasThread() {
  CAutoLock lock(mutex_);
  return state_ != -1;
}
