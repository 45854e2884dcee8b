#include "base/thread.h"

#include <system_error>

CThread::~CThread() { Join(); }

int CThread::Start(Function function, void* argument) {
  CAutoLock lock(mutex_);
  if (state_ != -1) return 1;
  function_ = function;
  argument_ = argument;
  try {
    thread_ = std::thread([function, argument] {
      if (function && argument) function(argument);
    });
  } catch (const std::system_error&) {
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
