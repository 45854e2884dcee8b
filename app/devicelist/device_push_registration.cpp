/*
 * Runs a device's push registration on the client thread that reports it. An online status sends
 * the phone's push token to camera and recorder kinds, withdrawing the stored older token first
 * when the token changed, then asks the device for its certificate MD5. That MD5 answer is
 * compared with the last digest in the bundle's list; a mismatch or an empty answer starts an
 * upload of the bundle certificate, and a transfer result saying the MD5 matched is confirmed with
 * a one-number record. The notify tap runs the registration and then passes each call on to the
 * list's main-thread adapter; the param tap hands answers straight to the registration.
 */
#include "app/devicelist/device_push_registration.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

#include "base/log.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "device/params.h"
#include "device/push_digests.h"

namespace qvt {

namespace {

// Both clients' token records share this size, so SendToken passes one size constant whichever
// record it fills.
constexpr int32_t kTokenRecordSize = 104;
static_assert(sizeof(CameraPushTokenParam) == kTokenRecordSize);
static_assert(sizeof(NasPushTokenParam) == kTokenRecordSize);

// The upload confirmation: the camera client's 36-byte record of one number
// (the same shape as the doorbell language record), confirm = 1.
static_assert(sizeof(tagSTRU_DOOR_BELL_VOICE_LANGUAGE) == kCameraNumberAndPadSize);

// Lengths must match before any byte is compared; tolower goes through unsigned char so bytes
// above 127 stay valid input.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Copies the smallest of text length, limit and field size and writes no terminator. A
// zero-initialised record supplies it whenever the copy is shorter than the field: a 120-byte
// token with limit 96 copies 96 bytes.
template <size_t N>
void CopyText(char (&field)[N], std::string_view text, size_t limit) {
  std::memcpy(field, text.data(), std::min({text.size(), limit, N}));
}

}  // namespace

DevicePushRegistration::DevicePushRegistration(UserDefaults& defaults, QVTDeviceManager& manager,
                                               const Bundle& bundle)
    : defaults_(defaults), manager_(manager), bundle_(bundle) {}

const Bundle& DevicePushRegistration::bundle() const { return bundle_; }

// Camera kinds get the CGI push codes; every other type gets the NAS codes in UploadDevcieToken,
// though only recorder kinds are sent anything.
bool DevicePushRegistration::IsCameraKind(int32_t type) {
  return type == kDeviceCamera || type == kDeviceAlarmCamera || type == kDeviceWiredDoorbell ||
         type == kDeviceBulletCamera || type == 7 || type == kDevicePanoramaCamera;
}

bool DevicePushRegistration::IsRecorderKind(int32_t type) {
  return type == kDeviceWVR || type == kDeviceSmartSwitch;
}

bool DevicePushRegistration::SendToken(QVTDevice& device, int32_t code, std::string_view token) {
  // Only the two NAS codes select the NAS record; every other code falls through to the camera
  // record.
  if (code == kNasSetPushParam || code == kNasSetPushStop) {
    NasPushTokenParam record{};
    CopyText(record.token, token, kTokenTextLimit);
    return device.SetParam(&record, code, kTokenRecordSize);
  }
  CameraPushTokenParam record{};
  CopyText(record.token, token, kTokenTextLimit);
  return device.SetParam(&record, code, kTokenRecordSize);
}

// True whenever the device is online, even with pushes off or for a battery device. The notify tap
// then counts it as heard online, and ClaimMissedOnline does not rerun the registration.
bool DevicePushRegistration::StatusReported(int32_t deviceId, bool isStatus) {
  if (!isStatus) return false;
  const DevicePtr device = manager_.GetDeviceByID(deviceId);
  if (!device || device->Status() != kStatusOnline) return false;
  if (!defaults_.GetBool(UserDefaultKey::kRemotePush, true)) return true;
  if (IsBatteryDeviceType(device->DeviceType())) return true;
  UploadDevcieToken(*device);
  device->GetFileMD5();
  return true;
}

void DevicePushRegistration::UploadDevcieToken(QVTDevice& device) {
  const std::optional<std::string> fresh = defaults_.FindString(UserDefaultKey::kNewDeviceToken);
  const std::optional<std::string> old = defaults_.FindString(UserDefaultKey::kOldDeviceToken);
  const int32_t type = device.DeviceType();
  const bool camera = IsCameraKind(type);
  const bool recorder = IsRecorderKind(type);
  const int32_t add = camera ? int32_t{CGI_SET_IOS_PUSHPARAM} : int32_t{kNasSetPushParam};
  const int32_t stop = camera ? int32_t{CGI_SET_IOS_PUSHSTOP} : int32_t{kNasSetPushStop};
  // Trace: stored "A", fresh "B" on a camera sends stop with A, then add with B, and stores B. The
  // next device sees equal tokens and gets only add B. A type of neither kind sends nothing, but
  // the stored token still moves.
  if (fresh) {
    const bool changed = !old || *old != *fresh;
    if (camera || recorder) {
      if (changed && old) SendToken(device, stop, *old);
      SendToken(device, add, *fresh);
    }
    if (changed) {
      // The next device that comes online sees equal tokens.
      defaults_.SetString(UserDefaultKey::kOldDeviceToken, *fresh);
      defaults_.Synchronize();
    }
  } else if (old && (camera || recorder)) {
    SendToken(device, add, *old);
  }
}

std::optional<std::string> DevicePushRegistration::CurrentCertMD5() const {
  const auto path = bundle().PathForResource(kMd5ListName, kMd5ListType);
  if (!path) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  const std::vector<std::string> digests = ParsePushDigests(text);
  // An empty last entry counts as no digest, so PushCert then uploads.
  if (digests.empty() || digests.back().empty()) return std::nullopt;
  return digests.back();
}

void DevicePushRegistration::PushCert(const std::string& md5, int32_t deviceId) {
  const DevicePtr device = manager_.GetDeviceByID(deviceId);
  if (!device) return;
  // An empty answer skips the comparison and always uploads. An unknown current MD5 also uploads.
  if (!md5.empty()) {
    const std::optional<std::string> current = CurrentCertMD5();
    if (current && EqualIgnoringCase(md5, *current)) return;
  }
  UpdatePushCert(*device);
}

int64_t DevicePushRegistration::fileSizeAtPath(const std::filesystem::path& path) {
  std::error_code error;
  // The error_code overloads keep this from throwing; missing, non-regular or unreadable files all
  // give 0.
  if (!std::filesystem::is_regular_file(path, error)) return 0;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<int64_t>(size);
}

tagSTRU_TRANSMIT_FILE DevicePushRegistration::UploadRequest() const {
  tagSTRU_TRANSMIT_FILE request{};
  const auto path = bundle().PathForResource(kCertName, kCertType);
  const std::string local = path ? path->string() : std::string();
  // Strictly less, so the zero byte after the path still fits in the field.
  if (local.size() < sizeof(request.localpath)) {
    CopyText(request.localpath, local, local.size());
  } else {
    // A cut path would name another file: leave it empty (the transfer
    // then reports a file it cannot open).
    DebugPrint("push certificate: bundle path too long (%zu bytes)", local.size());
  }
  CopyText(request.filename, kCertDeviceName, sizeof(request.filename) - 1);
  request.filetype = kCertFileType;
  const int64_t size = path ? fileSizeAtPath(*path) : 0;
  // Files past 2^31-1 bytes report that maximum rather than a wrapped negative size.
  request.filesize = static_cast<int32_t>(std::min<int64_t>(size, std::numeric_limits<int32_t>::max()));
  CopyText(request.filemd5, CurrentCertMD5().value_or(std::string()), sizeof(request.filemd5));
  request.forceflag = 1;
  return request;
}

void DevicePushRegistration::UpdatePushCert(QVTDevice& device) { device.SendPushCert(UploadRequest()); }

void DevicePushRegistration::SetParamReturn(int32_t command, int32_t result, int32_t deviceId) {
  // Only a firmware-upgrade result of 9 asks for the confirmation. The doorbell language record
  // carries its value 1 in the language field.
  if (command != CGI_P2P_UPGRADE_FIRMWARE || result != kTransferMd5Matched) return;
  const DevicePtr device = manager_.GetDeviceByID(deviceId);
  if (!device) return;
  tagSTRU_DOOR_BELL_VOICE_LANGUAGE confirm{};
  confirm.language = 1;
  device->SetParam(&confirm, CGI_P2P_UPGRADE_CONFIRM, kCameraNumberAndPadSize);
}

// ---------------------------------------------------------------- taps

void PushRegistrationNotifyTap::UpdateNotify(int32_t deviceId, bool isStatus) {
  // A status report that is not online stores false, so a later ClaimMissedOnline returns true.
  if (isStatus) heard_online_.store(registration_.StatusReported(deviceId, isStatus));
  list_.UpdateNotify(deviceId, isStatus);
}
void PushRegistrationNotifyTap::AlarmMessage(int32_t deviceId, int32_t alarmType, int32_t channel) {
  list_.AlarmMessage(deviceId, alarmType, channel);
}
void PushRegistrationNotifyTap::UpdateAlarmArming(bool armed, int32_t deviceId) {
  list_.UpdateAlarmArming(armed, deviceId);
}
void PushRegistrationNotifyTap::ChannelEvent(int32_t channel, int32_t status) { list_.ChannelEvent(channel, status); }

void PushRegistrationParamTap::SetParamReturn(int32_t command, int32_t result, int32_t deviceId) {
  registration_.SetParamReturn(command, result, deviceId);
}
void PushRegistrationParamTap::PushCert(const std::string& md5, int32_t deviceId) {
  registration_.PushCert(md5, deviceId);
}

}  // namespace qvt
