/*
 * Converts between the WVR's raw records and the models the accessory screens hold. It turns the
 * channel table into camera models, a found camera into a model, and the accessory list into
 * remote and zone entries. In the other direction it turns models back into channel entries and
 * set_alarm_value records. BindTickedCameras merges the bound and ticked lists into a new channel
 * table, filling each entry through FillCameraEntry, which refuses any login that
 * CameraLoginTooLong flags. Every function is stateless and shares only the header's layout
 * constants.
 */
#include "app/wvr/wvr_parts_models.h"

#include <algorithm>
#include <cctype>

#include "app/settings/form_text.h"

namespace qvt {

bool IsBlankText(std::string_view text) {
  // An empty text counts as blank, since all_of over an empty range is true; the cast keeps
  // isspace away from negative char values.
  return std::all_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

WVRCameraList BoundCameras(const tagNasCameraParam& param) {
  WVRCameraList cameras;
  for (int i = 0; i < kNasChannelCount; ++i) {
    const __NasCamera& e = param.cameras[i];
    // A blank MAC marks a free channel; bound ones keep their channel number, so with channels 0
    // and 2 bound the list holds CamIndex 0 and 2.
    if (IsBlankText(FieldText(e.MacAddr))) continue;
    QVTWVRCameraModel m;
    m.CamIndex = i;
    m.CamName = FieldText(e.alias);
    m.CamID = FieldText(e.deviceid);
    m.CamMac = FieldText(e.MacAddr);
    m.CamIP = FieldText(e.host);
    m.CamUser = FieldText(e.username);
    m.CamPassword = FieldText(e.password);
    m.CamPort = e.port;
    m.CamDhcp = e.dhcp_enable;
    m.CamStreamid = e.streamid;
    cameras.push_back(std::move(m));
  }
  return cameras;
}

QVTWVRCameraModel CameraModelOf(const tag_STRU_NAS_SEARCH_CAMERA_ITEM& item) {
  QVTWVRCameraModel m;
  m.CamName = FieldText(item.alias);
  m.CamIP = FieldText(item.ipaddr);
  m.CamID = FieldText(item.deviceid);
  m.CamMac = FieldText(item.mac);
  m.CamUser = FieldText(item.username);
  m.CamPassword = FieldText(item.password);
  m.CamPort = item.port;
  m.CamStreamid = item.streamid;
  m.CamDhcp = item.dhcp_enable;
  return m;
}

const char* CameraLoginTooLong(const QVTWVRCameraModel& model) {
  // One byte of each field is kept for the terminator, so the allowed length is the field size
  // minus one.
  if (model.CamUser.size() > sizeof(__NasCamera::username) - 1) return "loc_UserNameTooLong";
  if (model.CamPassword.size() > sizeof(__NasCamera::password) - 1) return "loc_PasswordTooLong";
  return nullptr;
}

bool FillCameraEntry(const QVTWVRCameraModel& model, __NasCamera& entry) {
  // Checked before the entry is cleared, so a refused model leaves the entry untouched.
  if (CameraLoginTooLong(model)) return false;
  entry = {};
  StoreText(model.CamName, entry.alias);
  StoreText(model.CamID, entry.deviceid);
  StoreText(model.CamMac, entry.MacAddr);
  StoreText(model.CamUser, entry.username);
  StoreText(model.CamPassword, entry.password);
  StoreText(model.CamIP, entry.host);
  entry.port = model.CamPort;
  entry.dhcp_enable = model.CamDhcp;
  entry.streamid = model.CamStreamid;
  return true;
}

WVRCodeStatusList RemoteControls(const tagSTRU_WVR_ALARM_DEVICE_LIST& list) {
  WVRCodeStatusList remotes;
  for (int k = 0; k < kWVRGroupCapacity; ++k) {
    // The four consecutive entries of remote k in zone 0; for k = 2 they start at entry 8.
    const tagSTRU_WVR_ALARM_DEVICE_CODE_STATUS* keys = &list.list[0][kWVRRemoteKeys * k];
    const auto first_coded =
        std::find_if(keys, keys + kWVRRemoteKeys, [](const auto& e) { return e.alarmCam == kAlarmEntryCoded; });
    // A remote with no coded key is skipped, so the Coded values in the result can have gaps.
    if (first_coded == keys + kWVRRemoteKeys) continue;
    QVTWVRCodeStatusModel m;
    m.Coded = k;
    for (int j = 0; j < kWVRRemoteKeys; ++j) {
      // All four keys go into the arrays, coded or not, so that RemoteRecords can index them by
      // key number.
      if (m.Alias.empty()) m.Alias = FieldText(keys[j].alias);
      m.AlarmCamArr.push_back(keys[j].alarmCam);
      m.AlarmKeyArr.push_back(keys[j].alarmKey);
    }
    m.AlarmKey = first_coded->alarmKey;
    m.AlarmPtz = first_coded->alarmPtz;
    m.LinkChannel = first_coded->link_channel;
    m.AlarmCam = first_coded->alarmCam;
    remotes.push_back(std::move(m));
  }
  return remotes;
}

WVRCodeStatusList ZoneAccessories(const tagSTRU_WVR_ALARM_DEVICE_LIST& list, int zone) {
  WVRCodeStatusList accessories;
  // Zone 0 belongs to the remotes and is read by RemoteControls instead, so here it gives an empty
  // list, as does any zone out of range.
  if (zone < 1 || zone >= kNasAlarmZones) return accessories;
  for (int e = 0; e < kWVRGroupCapacity; ++e) {
    const tagSTRU_WVR_ALARM_DEVICE_CODE_STATUS& entry = list.list[zone][e];
    if (entry.alarmCam != kAlarmEntryCoded) continue;
    QVTWVRCodeStatusModel m;
    m.Coded = e;
    m.Alias = FieldText(entry.alias);
    m.AlarmKey = entry.alarmKey;
    m.AlarmPtz = entry.alarmPtz;
    m.LinkChannel = entry.link_channel;
    m.AlarmCam = entry.alarmCam;
    accessories.push_back(std::move(m));
  }
  return accessories;
}

int LowestFreeSlot(const WVRCodeStatusList& entries) {
  for (int n = 0; n < kWVRGroupCapacity; ++n) {
    // For entries coded 0, 1 and 3 this returns 2.
    if (std::none_of(entries.begin(), entries.end(), [n](const auto& e) { return e.Coded == n; })) return n;
  }
  return 0;
}

std::vector<NasAlarmValueParam> RemoteRecords(const QVTWVRCodeStatusModel& remote, bool clear,
                                              std::string_view alias) {
  std::vector<NasAlarmValueParam> records;
  // Bounded by the array length as well, so a model with fewer than four keys yields records only
  // for the keys it has.
  for (int j = 0; j < kWVRRemoteKeys && j < static_cast<int>(remote.AlarmCamArr.size()); ++j) {
    if (remote.AlarmCamArr[j] != kAlarmEntryCoded) continue;
    NasAlarmValueParam r{};
    r.zone = 0;
    r.clear = clear ? 1 : 0;
    // Remote 1, key 2 gives sit 6.
    r.sit = kWVRRemoteKeys * remote.Coded + j;
    r.modulevalue = j < static_cast<int>(remote.AlarmKeyArr.size()) ? remote.AlarmKeyArr[j] : 0;
    StoreText(alias, r.modulealias);
    records.push_back(r);
  }
  return records;
}

NasAlarmValueParam AccessoryRecord(const QVTWVRCodeStatusModel& accessory, int zone, bool clear,
                                   std::string_view alias) {
  NasAlarmValueParam r{};
  r.zone = zone;
  r.sit = accessory.Coded;
  r.modulevalue = accessory.AlarmKey;
  r.clear = clear ? 1 : 0;
  StoreText(alias, r.modulealias);
  return r;
}

CameraBinding BindTickedCameras(const WVRCameraList& bound, const WVRCameraList& ticked) {
  CameraBinding out;
  // The ticked cameras take channels in the order given; any beyond the channel count get no
  // channel.
  if (bound.empty()) {
    int channel = 0;
    for (const QVTWVRCameraModel& t : ticked) {
      if (channel >= kNasChannelCount) break;
      QVTWVRCameraModel m = t;
      m.CamIndex = channel++;
      out.bound.push_back(std::move(m));
    }
  } else {
    WVRCameraList list = bound;
    // Every unused channel gets a placeholder with an empty MAC, and the sort that follows puts
    // the lowest free channel first.
    for (int ch = 0; ch < kNasChannelCount; ++ch) {
      if (std::none_of(list.begin(), list.end(), [ch](const auto& m) { return m.CamIndex == ch; })) {
        QVTWVRCameraModel free;
        free.CamIndex = ch;
        list.push_back(std::move(free));
      }
    }
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.CamIndex < b.CamIndex; });
    auto same_mac = [](const std::string& mac) {
      return [&mac](const QVTWVRCameraModel& m) { return !mac.empty() && m.CamMac == mac; };
    };
    // An unticked camera leaves its channel.
    for (QVTWVRCameraModel& m : list) {
      // Clearing the MAC frees this camera's channel for the loop below to fill.
      if (std::none_of(ticked.begin(), ticked.end(), same_mac(m.CamMac))) m.CamMac.clear();
    }
    // A newly ticked camera takes the lowest free channel.
    for (const QVTWVRCameraModel& t : ticked) {
      if (t.CamMac.empty() || std::any_of(list.begin(), list.end(), same_mac(t.CamMac))) continue;
      const auto free = std::find_if(list.begin(), list.end(), [](const auto& m) { return m.CamMac.empty(); });
      // Once every channel is taken, the remaining ticked cameras stay unbound.
      if (free == list.end()) break;
      const int32_t channel = free->CamIndex;
      *free = t;
      // The ticked model is copied whole, then given back the channel of the slot it fills.
      free->CamIndex = channel;
    }
    std::erase_if(list, [](const auto& m) { return m.CamMac.empty(); });
    out.bound = std::move(list);
  }
  for (const QVTWVRCameraModel& m : out.bound) {
    if (m.CamIndex < 0 || m.CamIndex >= kNasChannelCount) continue;
    // An entry whose login is too long stays zeroed from record{}, and only the first such key is
    // kept in too_long.
    if (!FillCameraEntry(m, out.record.cameras[m.CamIndex]) && !out.too_long) out.too_long = CameraLoginTooLong(m);
  }
  return out;
}

}  // namespace qvt
