// What a WVR has bound, as the accessory screens hold it: the cameras on its
// four channels and the wireless accessories it has learned, read from its
// channel table and its accessory list, and the records that change them.
//
// Accessory list layout: zone 0 holds up to four remote controls, key j of
// remote k at entry 4k + j (keys 0 arm, 1 disarm, 2 doorbell, 3 emergency
// call); zones 1 to 4 hold door contacts, motion sensors, smoke and gas
// detectors in entries 0-3. An entry is coded when its alarmCam is 2.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/wvr/nas_records.h"

namespace qvt {

// One camera on a channel, or one that the WVR found. An empty CamMac is an
// unset one: it never equals another camera's.
struct QVTWVRCameraModel {
  int32_t CamIndex = 0;  // the channel, 0-3
  std::string CamName;
  std::string CamID;
  std::string CamMac;
  std::string CamIP;
  std::string CamUser;
  std::string CamPassword;
  int32_t CamPort = 0;
  int32_t CamDhcp = 0;
  int32_t CamStreamid = 0;

  bool operator==(const QVTWVRCameraModel&) const = default;
};
using WVRCameraList = std::vector<QVTWVRCameraModel>;

// One remote control (Coded = its number 0-3, the arrays hold its four
// keys' alarmCam and alarmKey in key order) or one other accessory (Coded =
// its slot 0-3).
struct QVTWVRCodeStatusModel {
  int32_t Coded = 0;
  int32_t AlarmKey = 0;
  int32_t AlarmPtz = 0;
  int32_t LinkChannel = 0;
  int32_t AlarmCam = 0;
  std::string Alias;
  std::vector<int32_t> AlarmCamArr;
  std::vector<int32_t> AlarmKeyArr;

  bool operator==(const QVTWVRCodeStatusModel&) const = default;
};
using WVRCodeStatusList = std::vector<QVTWVRCodeStatusModel>;

// The six groups of the accessories screen, by table section; zone =
// group - 1 for the accessory groups.
enum WVRPartsGroup : int {
  kWVRCameraGroup = 0,
  kWVRRemoteGroup,
  kWVRDoorContactGroup,
  kWVRMotionGroup,
  kWVRSmokeGroup,
  kWVRGasGroup,
  kWVRGroupCount,
};
inline constexpr int kWVRGroupCapacity = 4;  // entries a group holds at most
inline constexpr int kWVRRemoteKeys = 4;
inline constexpr int32_t kAlarmEntryCoded = 2;
inline constexpr int ZoneOfGroup(int group) { return group - 1; }

// Missing or nothing but white space.
bool IsBlankText(std::string_view text);

// The bound channels, in channel order: one model per entry whose MacAddr
// is not blank.
WVRCameraList BoundCameras(const tagNasCameraParam& param);
// A found camera as a model (CamIndex 0).
QVTWVRCameraModel CameraModelOf(const tag_STRU_NAS_SEARCH_CAMERA_ITEM& item);
// The message key of a camera login that does not fit a channel entry
// whole ("loc_UserNameTooLong" or "loc_PasswordTooLong": more than 31
// bytes), or null when it fits.
const char* CameraLoginTooLong(const QVTWVRCameraModel& model);
// Fills a channel entry from a model. A user name or password is never cut
// (the camera would refuse the cut login without a word): false, and the
// entry as it was, when CameraLoginTooLong. Other texts are cut to 31 bytes
// on a UTF-8 character boundary.
bool FillCameraEntry(const QVTWVRCameraModel& model, __NasCamera& entry);

// The remote controls with at least one coded key, in number order; a
// remote's alias is the first non-empty one of its keys, its key, PTZ and
// link channel those of its first coded key.
WVRCodeStatusList RemoteControls(const tagSTRU_WVR_ALARM_DEVICE_LIST& list);
// The coded accessories of zone 1-4, slots 0-3 in order.
WVRCodeStatusList ZoneAccessories(const tagSTRU_WVR_ALARM_DEVICE_LIST& list, int zone);
// The smallest of 0-3 that no entry's Coded names; 0 when all are used.
int LowestFreeSlot(const WVRCodeStatusList& entries);

// The set_alarm_value records that delete (clear) or rename a remote
// control: one per coded key, at sit 4 x Coded + key, in key order. The
// alias is cut to 31 bytes on a UTF-8 character boundary.
std::vector<NasAlarmValueParam> RemoteRecords(const QVTWVRCodeStatusModel& remote, bool clear,
                                              std::string_view alias);
// The one record that deletes or renames an accessory of `zone`.
NasAlarmValueParam AccessoryRecord(const QVTWVRCodeStatusModel& accessory, int zone, bool clear,
                                   std::string_view alias);

// What Done of the found-camera list makes of the bound cameras and the
// ticked ones: the channel table to send, and the bound list as it becomes.
//
// Nothing bound: the ticked cameras fill channels 0, 1, 2... in the order
// ticked. Else a bound camera keeps its channel while it is ticked and
// leaves it when not (nothing ticked unbinds every camera), and each newly
// ticked camera takes the lowest free channel, in the order ticked.
struct CameraBinding {
  tagNasCameraParam record{};
  WVRCameraList bound;
  // A bound camera's login does not fit its entry (CameraLoginTooLong's
  // key): the record is not to be sent.
  const char* too_long = nullptr;
};
CameraBinding BindTickedCameras(const WVRCameraList& bound, const WVRCameraList& ticked);

// What the screens that the accessories screen opens tell it when they are
// done. Every method is optional.
class SearchCameraDelegate {
 public:
  virtual ~SearchCameraDelegate() = default;
  // The channel table was written.
  virtual void UpdateCameraList() {}
};
class RemoteCodeDelegate {
 public:
  virtual ~RemoteCodeDelegate() = default;
  // A remote control's keys were coded.
  virtual void UpdateRemoteCodeParam() {}
};
class WVRCodingDelegate {
 public:
  virtual ~WVRCodingDelegate() = default;
  // An accessory or a key was learned.
  virtual void UpdateCodeStatus() {}
};

}  // namespace qvt
