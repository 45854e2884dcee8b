// The new administrator login of a WVR users write, held from the write to
// the WVR's answer. A WVR takes new accounts at the restart its client asks
// for once it accepted the write: the device model stores an accepted login
// for the device when the answer comes, whether or not the screen that
// wrote it is still there to hear it (the app may have gone to the
// background meanwhile). Else the app would be locked out once the WVR is
// back.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "device/device_codes.h"

namespace qvt {

class QVTDevice;

class PendingLoginWrite {
 public:
  // The users record the WVR reported (the administrator it has now).
  void Read(const void* record, int32_t len);
  // Before a write goes out: a users write that changes the administrator
  // login is held (a later one replaces it). It changes it when it differs
  // from the one the WVR last reported, or from the device's stored login
  // while no report was heard.
  void Sending(const QVTDevice& device, DeviceParamType type, const void* record, int32_t len);
  // The write did not go out.
  void NotSent(DeviceParamType type);
  // A set result, on the client's thread. The answer to a held users write
  // ends the hold; an acceptance (1) stores the login for the device
  // through the device manager, which connects with it once the WVR is
  // back.
  void Answered(QVTDevice& device, DeviceParamType type, int32_t result);
  // A new connection: what the old one sent will not be answered.
  void Forget();
  bool Holds() const;

 private:
  using Login = std::pair<std::string, std::string>;  // user, password
  mutable std::mutex mutex_;
  std::optional<Login> reported_;
  std::optional<Login> login_;
};

}  // namespace qvt
