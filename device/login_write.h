// The new administrator login of a users write, held from the write to the
// device's answer. A camera or WVR takes new accounts at the restart its
// client asks for once it accepted the write: the device model stores an
// accepted login for the device when the answer comes, whether or not the
// screen that wrote it is still there to hear it (the app may have gone to
// the background meanwhile, the page been closed). Else the app would be
// locked out once the device is back.
//
// A camera's accounts page also moves the camera to a new port by a network
// write sent before the accounts; the camera restarts on it with the new
// accounts, so a port it accepted is stored with the login.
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
  // Whose writes these are: the codes differ, the users record does not.
  enum class Kind { kCamera, kRecorder };
  explicit PendingLoginWrite(Kind kind);

  // The users record the device reported (the administrator it has now).
  void Read(const void* record, int32_t len);
  // Before a write goes out: a users write that changes the administrator
  // login is held (a later one replaces it). It changes it when it differs
  // from the one the device last reported, or from the device's stored
  // login while no report was heard. A camera's network write holds its
  // port.
  void Sending(const QVTDevice& device, DeviceParamType type, const void* record, int32_t len);
  // The write did not go out.
  void NotSent(DeviceParamType type);
  // A set result, on the client's thread. The answer to a held users write
  // ends the hold; an acceptance (1) stores the login, and the port the
  // camera accepted before it, for the device through the device manager,
  // which connects with them once the device is back.
  void Answered(QVTDevice& device, DeviceParamType type, int32_t result);
  // A new connection: what the old one sent will not be answered.
  void Forget();
  bool Holds() const;

 private:
  using Login = std::pair<std::string, std::string>;  // user, password
  const DeviceParamType users_code_;
  const std::optional<DeviceParamType> network_code_;
  mutable std::mutex mutex_;
  std::optional<Login> reported_;
  bool users_out_ = false;        // a users write awaits its answer
  std::optional<Login> login_;    // its new administrator login
  std::optional<int32_t> port_sent_;   // a network write's port, awaiting its answer
  std::optional<int32_t> port_taken_;  // the port the camera accepted, not stored yet
};

}  // namespace qvt
