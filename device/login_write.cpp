/*
 * Tracks a device's administrator login across one users write. Read keeps the login the device
 * reported. Sending holds the outgoing login only when it differs from that, or from the device's
 * stored login. NotSent and Answered end the hold, and an accepted answer hands the login to the
 * shared message source. For cameras, a network write's port is held until its answer, kept once
 * accepted, and stored with the next accepted users write. All fields sit behind one mutex, and
 * the store call in Answered runs after the lock is released.
 */
#include "device/login_write.h"

#include <cstddef>
#include <cstring>
#include <string_view>

#include "base/log.h"
#include "base/util.h"
#include "device/device.h"
#include "device/message_source.h"
#include "sdk/camera/camera_commands.h"
#include "sdk/camera/camera_records.h"
#include "sdk/wvr/nas_command.h"
#include "sdk/wvr/nas_records.h"

namespace qvt {

namespace {
// The camera's and the WVR's users records are laid out alike.
static_assert(sizeof(tag_STRU_USER_INFO) == sizeof(tag_STRU_NAS_USER_INFO));
// These checks let a WVR users record be read through the camera's struct, with the same user3 and
// pwd3 fields.
static_assert(offsetof(tag_STRU_USER_INFO, user3) == offsetof(tag_STRU_NAS_USER_INFO, user3));
static_assert(offsetof(tag_STRU_USER_INFO, pwd3) == offsetof(tag_STRU_NAS_USER_INFO, pwd3));

// The administrator of a users record; nothing for another record.
std::optional<std::pair<std::string, std::string>> Administrator(const void* record, int32_t len) {
  // A record of any other length gives nothing, so Read and Sending ignore it rather than misread
  // its bytes.
  if (!record || len != static_cast<int32_t>(sizeof(tag_STRU_USER_INFO))) return std::nullopt;
  tag_STRU_USER_INFO users;
  // Copying into a local avoids reading fields through a pointer of unknown alignment.
  std::memcpy(&users, record, sizeof(users));
  return std::make_pair(RecordText(users.user3), RecordText(users.pwd3));
}

// The same length check and copy for a network record: only its port is taken.
std::optional<int32_t> Port(const void* record, int32_t len) {
  if (!record || len != static_cast<int32_t>(sizeof(tag_STRU_NETWORK_PARAMS))) return std::nullopt;
  tag_STRU_NETWORK_PARAMS network;
  std::memcpy(&network, record, sizeof(network));
  return network.port;
}
}  // namespace

PendingLoginWrite::PendingLoginWrite(Kind kind)
    : users_code_(kind == Kind::kCamera ? DeviceParamType{CGI_SET_USERS} : DeviceParamType{kNasSetUsers}),
      network_code_(kind == Kind::kCamera ? std::optional<DeviceParamType>(CGI_SET_NETWORK) : std::nullopt) {}

void PendingLoginWrite::Read(const void* record, int32_t len) {
  std::optional<Login> admin = Administrator(record, len);
  if (!admin) return;
  std::lock_guard<std::mutex> lock(mutex_);
  reported_ = std::move(admin);
}

void PendingLoginWrite::Sending(const QVTDevice& device, DeviceParamType type, const void* record,
                                int32_t len) {
  // A recorder has no network code, so its writes always fall through to the users check.
  if (network_code_ && type == *network_code_) {
    const std::optional<int32_t> port = Port(record, len);
    std::lock_guard<std::mutex> lock(mutex_);
    port_sent_ = port;
    return;
  }
  if (type != users_code_) return;
  std::optional<Login> admin = Administrator(record, len);
  if (!admin) return;
  // The stored login is only the fallback used while no report has been heard.
  const Login stored{device.Username(), device.Password()};
  std::lock_guard<std::mutex> lock(mutex_);
  users_out_ = true;
  // Example: the device reported admin/123. Writing admin/123 again drops any held login, but
  // users_out_ stays set so the answer still ends the hold. Writing admin/456 holds admin/456.
  if (*admin == reported_.value_or(stored)) {
    login_.reset();
  } else {
    login_ = std::move(admin);
  }
}

void PendingLoginWrite::NotSent(DeviceParamType type) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (network_code_ && type == *network_code_) port_sent_.reset();
  if (type != users_code_) return;
  users_out_ = false;
  login_.reset();
}

void PendingLoginWrite::Answered(QVTDevice& device, DeviceParamType type, int32_t result) {
  if (network_code_ && type == *network_code_) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A refused port leaves the camera on the one it had (or took before).
    if (result == 1 && port_sent_) port_taken_ = port_sent_;
    // Any answer, accepted or not, ends the wait for this port.
    port_sent_.reset();
    return;
  }
  if (type != users_code_) return;
  std::optional<Login> login;
  std::optional<int32_t> port;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the first answer consumes the hold: a second answer finds users_out_ false and returns
    // before storing anything.
    const bool held = std::exchange(users_out_, false);
    // The swap empties login_ whatever the result, so a refused write leaves nothing held.
    login.swap(login_);
    if (!held || result != 1) return;
    // The device's administrator and port from its restart on.
    if (login) reported_ = login;
    // A port taken earlier is stored only with an accepted users write; otherwise it stays for the
    // next one.
    port.swap(port_taken_);
  }
  // An accepted write that changed neither login nor port has nothing to store.
  if (!login && !port) return;
  const std::string user = login ? login->first : device.Username();
  const std::string password = login ? login->second : device.Password();
  DeviceMessageSource* source = DeviceMessageSource::Shared();
  // Without an accepted port the device's current port is stored, and a missing source counts as a
  // failed store.
  if (!source || !source->StoreAcceptedLogin(device, user, password, port.value_or(device.port()))) {
    DebugPrint("device %d: the login it accepted was not stored", device.ID());
  }
}

void PendingLoginWrite::Forget() {
  std::lock_guard<std::mutex> lock(mutex_);
  users_out_ = false;
  login_.reset();
  reported_.reset();
  port_sent_.reset();
  port_taken_.reset();
}

bool PendingLoginWrite::Holds() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return login_.has_value();
}

}  // namespace qvt
