// A device's push registration, run each time it reports that it came
// online: the phone's push token goes to the device (the older token is
// withdrawn first when the phone's token changed), and a camera is asked for
// the MD5 of its push certificate; a camera whose certificate is not the
// bundle's current one gets the bundle's "ck.pem" uploaded, and the upload
// is confirmed once the camera found its MD5 right.
//
// Everything here runs on the client thread that reported the status or
// the answer: the device list puts the two taps below in its slots. The object keeps no state of its own between calls
// (the user defaults hold the tokens), so devices reporting at once on
// different threads need no lock here.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "device/device.h"
#include "device/device_manager.h"
#include "device/main_thread_delegates.h"
#include "device/params.h"
#include "platform/core/bundle.h"
#include "platform/core/main_loop.h"
#include "platform/core/user_defaults.h"

namespace qvt {

class DevicePushRegistration {
 public:
  // The upload request's file type and the file's name on the camera.
  static constexpr int32_t kCertFileType = 3;
  static constexpr std::string_view kCertDeviceName = "ck";
  // The bundle's certificate and its MD5 list ("Cert1".."CertN", oldest
  // first; the last is the MD5 of "ck.pem").
  static constexpr std::string_view kCertName = "ck";
  static constexpr std::string_view kCertType = "pem";
  static constexpr std::string_view kMd5ListName = "PUSH_MD5";
  static constexpr std::string_view kMd5ListType = "plist";
  // The token text's room in the 104-byte record (the rest stays zero).
  static constexpr size_t kTokenTextLimit = 96;
  // The transfer's final state that asks for the confirmation.
  static constexpr int32_t kTransferMd5Matched = 9;

  // The certificate and its list come from `bundle`.
  DevicePushRegistration(UserDefaults& defaults, QVTDeviceManager& manager, const Bundle& bundle);

  // A status report of a device: when it is online and the report is a
  // status change, the token step and the certificate query run (pushes
  // wanted, not a battery device). True when it reported the device online.
  bool StatusReported(int32_t deviceId, bool isStatus);
  // The token commands for one device; moves "OldDeviceToken" to a newer
  // token.
  void UploadDevcieToken(QVTDevice& device);
  // The camera's answer to GetFileMD5 (empty: no usable answer).
  void PushCert(const std::string& md5, int32_t deviceId);
  // Fills the upload request and starts the camera's transfer.
  void UpdatePushCert(QVTDevice& device);
  // The transfer's results: confirms a transfer whose MD5 matched.
  void SetParamReturn(int32_t command, int32_t result, int32_t deviceId);

  static int64_t fileSizeAtPath(const std::filesystem::path& path);
  // The MD5 of the bundle's current certificate (the list's last entry);
  // nothing when the list is missing, empty or malformed.
  std::optional<std::string> CurrentCertMD5() const;
  // The upload request as UpdatePushCert sends it.
  tagSTRU_TRANSMIT_FILE UploadRequest() const;

  // Sends one token command (`code` 10001/10002 for the camera client,
  // 8218/8219 for the WVR client) with the 104-byte record of `token`.
  static bool SendToken(QVTDevice& device, int32_t code, std::string_view token);
  // Device types by the client their token commands go to.
  static bool IsCameraKind(int32_t type);
  static bool IsRecorderKind(int32_t type);

 private:
  const Bundle& bundle() const;

  UserDefaults& defaults_;
  QVTDeviceManager& manager_;
  const Bundle& bundle_;
};

// The device list's status receiver for one device: the registration runs
// on the reporting thread, then the call goes on to the list's main-thread
// adapter.
class PushRegistrationNotifyTap final : public QVTDeviceNotify {
 public:
  PushRegistrationNotifyTap(DevicePushRegistration& registration, MainLoop& loop, QVTDeviceNotify* list)
      : registration_(registration), list_(loop, list) {}
  void UpdateNotify(int32_t deviceId, bool isStatus) override;
  void AlarmMessage(int32_t deviceId, int32_t alarmType, int32_t channel) override;
  void UpdateAlarmArming(bool armed, int32_t deviceId) override;
  void ChannelEvent(int32_t channel, int32_t status) override;

  // For a device found online when the list takes its slot: true once if
  // no online report came through here since its last other status (the
  // device came online while nobody, or another screen, held the slot), so
  // the list runs the registration it missed.
  bool ClaimMissedOnline() { return !heard_online_.exchange(true); }

 private:
  DevicePushRegistration& registration_;
  MainThreadNotify list_;
  std::atomic<bool> heard_online_{false};
};

// The registration's camera-parameter answers (the certificate's MD5 and
// the transfer's results), handled on the client thread that brings them.
// The list hears the answers it reads itself through its own listener.
class PushRegistrationParamTap final : public QVTIpcParamDelegate {
 public:
  explicit PushRegistrationParamTap(DevicePushRegistration& registration) : registration_(registration) {}
  void SetParamReturn(int32_t command, int32_t result, int32_t deviceId) override;
  void PushCert(const std::string& md5, int32_t deviceId) override;

 private:
  DevicePushRegistration& registration_;
};

}  // namespace qvt
