// Named notifications between parts of the app, delivered synchronously on
// the posting thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qvt {

// User info of a notification: a JSON object (or null for none).
using UserInfo = nlohmann::json;

struct Notification {
  std::string name;
  const void* object = nullptr;  // the poster's object, compared by address only
  UserInfo user_info;
};

class NotificationCenter {
 public:
  using Handler = std::function<void(const Notification&)>;

  NotificationCenter() = default;
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  static NotificationCenter& Default();

  // Calls `handler` for every notification named `name` (every name when
  // empty) whose object is `object` (any object when null). `observer` keys
  // removal; one observer may observe many names. Observers added while a
  // post is being delivered do not receive that post.
  void AddObserver(const void* observer, std::string name, Handler handler,
                   const void* object = nullptr);
  // Removes every observation of `observer` (with `name`: of that name only).
  // When one of its handlers is running on another thread, waits until that
  // call has returned, so the observer may be freed right after; a handler
  // may remove itself. After the call no handler of the observer starts.
  void RemoveObserver(const void* observer);
  void RemoveObserver(const void* observer, std::string_view name);

  // Calls the matching handlers on this thread, in the order they were
  // added, and returns when all have returned.
  void Post(std::string_view name, const void* object = nullptr, UserInfo user_info = nullptr);

  size_t ObserverCount() const;

 private:
  struct Entry;
  void Remove(const void* observer, const std::string_view* name);

  mutable std::mutex mutex_;
  std::condition_variable call_ended_;
  std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace qvt
