/*
 * Implements a synchronous observer registry. Entries live in a vector under one mutex; Post
 * copies out the matching entries and calls each handler with the mutex released. Remove unlinks
 * entries and then waits until no other thread is inside their handlers. Each entry records which
 * threads are in its handler, pushing and popping around every call, and call_ended_ is notified
 * whenever a call ends.
 */
#include "platform/core/notification_center.h"

#include <algorithm>
#include <thread>

namespace qvt {

struct NotificationCenter::Entry {
  const void* observer;
  std::string name;
  const void* object;
  // Shared so Post keeps the handler alive while it runs, even after Remove has dropped the entry.
  std::shared_ptr<const Handler> handler;
  // Guarded by the centre's mutex.
  bool removed = false;
  // A list because the same handler may be running on several threads, or recursively on one.
  std::vector<std::thread::id> calling;  // threads inside the handler now
};

NotificationCenter& NotificationCenter::Default() {
  static NotificationCenter center;
  return center;
}

void NotificationCenter::AddObserver(const void* observer, std::string name, Handler handler,
                                     const void* object) {
  auto entry = std::make_shared<Entry>();
  entry->observer = observer;
  entry->name = std::move(name);
  entry->object = object;
  entry->handler = std::make_shared<const Handler>(std::move(handler));
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.push_back(std::move(entry));
}

void NotificationCenter::RemoveObserver(const void* observer) { Remove(observer, nullptr); }

void NotificationCenter::RemoveObserver(const void* observer, std::string_view name) {
  Remove(observer, &name);
}

void NotificationCenter::Remove(const void* observer, const std::string_view* name) {
  std::vector<std::shared_ptr<Entry>> removed;
  std::unique_lock<std::mutex> lock(mutex_);
  std::erase_if(entries_, [&](const std::shared_ptr<Entry>& e) {
    if (e->observer != observer || (name && e->name != *name)) return false;
    e->removed = true;
    removed.push_back(e);
    return true;
  });
  const auto self = std::this_thread::get_id();
  // Calls running on the removing thread itself are ignored, so a handler may remove its own
  // observer without deadlocking.
  call_ended_.wait(lock, [&] {
    return std::all_of(removed.begin(), removed.end(), [&](const std::shared_ptr<Entry>& e) {
      return std::all_of(e->calling.begin(), e->calling.end(),
                         [&](std::thread::id t) { return t == self; });
    });
  });
  // Handlers (and what they capture) are released outside the lock.
  lock.unlock();
}

void NotificationCenter::Post(std::string_view name, const void* object, UserInfo user_info) {
  std::vector<std::shared_ptr<Entry>> targets;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& e : entries_) {
      // An empty name matches every name, and a null object matches every object.
      if ((e->name.empty() || e->name == name) && (!e->object || e->object == object)) {
        targets.push_back(e);
      }
    }
  }
  if (targets.empty()) return;
  const Notification note{std::string(name), object, std::move(user_info)};
  const auto self = std::this_thread::get_id();
  for (const auto& e : targets) {
    std::shared_ptr<const Handler> handler;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Checked under the lock just before each call, so an observer removed by an earlier handler
      // in this post is skipped.
      if (e->removed) continue;
      e->calling.push_back(self);
      handler = e->handler;
    }
    struct EndCall {
      NotificationCenter& center;
      Entry& entry;
      std::thread::id self;
      // Runs even when the handler throws, and erases a single occurrence of this thread so nested
      // calls unwind one at a time.
      ~EndCall() {
        std::lock_guard<std::mutex> lock(center.mutex_);
        auto it = std::find(entry.calling.begin(), entry.calling.end(), self);
        if (it != entry.calling.end()) entry.calling.erase(it);
        center.call_ended_.notify_all();
      }
    } end{*this, *e, self};
    (*handler)(note);
  }
}

size_t NotificationCenter::ObserverCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

}  // namespace qvt
