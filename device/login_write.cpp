#include "device/login_write.h"

#include <cstring>
#include <string_view>

#include "base/log.h"
#include "device/device.h"
#include "device/message_source.h"
#include "device/record_text.h"
#include "sdk/wvr/nas_command.h"
#include "sdk/wvr/nas_records.h"

namespace qvt {

namespace {
// The administrator of a users record; nothing for another record.
std::optional<std::pair<std::string, std::string>> Administrator(const void* record, int32_t len) {
  if (!record || len != static_cast<int32_t>(sizeof(tag_STRU_NAS_USER_INFO))) return std::nullopt;
  tag_STRU_NAS_USER_INFO users;
  std::memcpy(&users, record, sizeof(users));
  return std::make_pair(RecordText(users.user3), RecordText(users.pwd3));
}
}  // namespace

void PendingLoginWrite::Read(const void* record, int32_t len) {
  std::optional<Login> admin = Administrator(record, len);
  if (!admin) return;
  std::lock_guard<std::mutex> lock(mutex_);
  reported_ = std::move(admin);
}

void PendingLoginWrite::Sending(const QVTDevice& device, DeviceParamType type, const void* record,
                                int32_t len) {
  if (type != kNasSetUsers) return;
  std::optional<Login> admin = Administrator(record, len);
  if (!admin) return;
  const Login stored{device.Username(), device.Password()};
  std::lock_guard<std::mutex> lock(mutex_);
  if (*admin == reported_.value_or(stored)) {
    login_.reset();
    return;
  }
  login_ = std::move(admin);
}

void PendingLoginWrite::NotSent(DeviceParamType type) {
  if (type != kNasSetUsers) return;
  std::lock_guard<std::mutex> lock(mutex_);
  login_.reset();
}

void PendingLoginWrite::Answered(QVTDevice& device, DeviceParamType type, int32_t result) {
  if (type != kNasSetUsers) return;
  std::optional<std::pair<std::string, std::string>> login;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    login.swap(login_);
  }
  if (!login || result != 1) return;
  {
    // The WVR's administrator from now on.
    std::lock_guard<std::mutex> lock(mutex_);
    reported_ = login;
  }
  DeviceMessageSource* source = DeviceMessageSource::Shared();
  if (!source || !source->StoreAcceptedLogin(device, login->first, login->second)) {
    DebugPrint("device %d: the login it accepted was not stored", device.ID());
  }
}

void PendingLoginWrite::Forget() {
  std::lock_guard<std::mutex> lock(mutex_);
  login_.reset();
  reported_.reset();
}

bool PendingLoginWrite::Holds() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return login_.has_value();
}

}  // namespace qvt
