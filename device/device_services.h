// What a device object runs on: the notification centre it hears the app's
// "EnterBackground" on and tells its own news on, and the main loop that
// news goes through. Client callbacks arrive on client threads; the news
// they bring is posted from the main loop, so listeners hear a device where
// the screens run and no client thread waits for the main thread.
//
// The device manager hands its own to every device it makes; a device made
// alone (device tests, tools) takes the process's.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/core/main_loop.h"
#include "platform/core/notification_center.h"

namespace qvt {

struct DeviceServices {
  NotificationCenter* notifications = nullptr;
  MainLoop* main_loop = nullptr;

  // The same with every null member set to the process's own.
  DeviceServices Completed() const {
    return {notifications ? notifications : &NotificationCenter::Default(),
            main_loop ? main_loop : &MainLoop::Main()};
  }

  // Queues the post on the main loop and returns at once (from any
  // thread). The job holds only the centre and what is posted, so it may
  // run after the device has gone; `object` is compared by address only.
  void PostOnMainLoop(std::string_view name, const void* object = nullptr, UserInfo user_info = nullptr) const {
    main_loop->RunAsync([center = notifications, name = std::string(name), object,
                         info = std::move(user_info)]() mutable { center->Post(name, object, std::move(info)); });
  }
};

}  // namespace qvt
