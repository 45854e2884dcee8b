/*
 * Turns the WVR's raw scene and accessory-code records into lists for the scene screens, and
 * builds the single NasChannelSceneParam record that saves or deletes a scene. A scene read by
 * ScenesOf keeps its record slot as Index, so a later save or delete names the same slot.
 * Accessory places go through AccessoryEntry, which maps a zone-0 remote number to its first key's
 * entry. The name and delete-record helpers read entries through that mapping, and
 * SplitAccessories hands out places in the same form.
 */
#include "app/wvr/wvr_scene_models.h"

#include <cstring>

#include "app/kit/form_text.h"
#include "app/wvr/wvr_parts_models.h"

namespace qvt {

namespace {
constexpr int kRemoteKeys = 4;
// Remotes in zone 0, each owning kRemoteKeys consecutive entries.
constexpr int kRemotes = kNasAlarmPlaces / kRemoteKeys;
}  // namespace

const char* ScenePicture(int32_t scene_type) {
  if (scene_type < 0 || scene_type >= static_cast<int32_t>(SceneTypePictureTable.size())) return nullptr;
  return SceneTypePictureTable[static_cast<size_t>(scene_type)];
}

WVRSceneList ScenesOf(const tagSTRU_WVR_CHANNEL_SCENE_LIST& list) {
  WVRSceneList out;
  for (int32_t i = 0; i < kNasMaxScenes; ++i) {
    const tagSTRU_WVR_CHANNEL_SCENE_ITEM& item = list.items[i];
    // Only slots marked 1 are listed, and Index keeps the slot number, so gaps between scenes stay
    // visible to LowestFreeScene.
    if (item.used != 1) continue;
    QVTWVRSceneModel m;
    m.Index = i;
    m.Bound = item.bound;
    m.AlertorType = item.alertor_type;
    m.AlertorSit = item.alertor_sit;
    m.Name = FieldText(item.name);
    m.Scenetype = item.scene_type;
    out.push_back(std::move(m));
  }
  return out;
}

// Example: scenes in slots 0, 1 and 3 give 2. Indices outside 0 to kNasMaxScenes - 1 are skipped
// and mark nothing.
int32_t LowestFreeScene(const WVRSceneList& scenes) {
  std::array<bool, kNasMaxScenes> used{};
  for (const QVTWVRSceneModel& m : scenes) {
    if (m.Index >= 0 && m.Index < kNasMaxScenes) used[static_cast<size_t>(m.Index)] = true;
  }
  for (int32_t i = 0; i < kNasMaxScenes; ++i) {
    if (!used[static_cast<size_t>(i)]) return i;
  }
  return -1;
}

const tagSTRU_WVR_ALARM_DEVICE_CODE_STATUS* AccessoryEntry(const tagSTRU_WVR_ALARM_DEVICE_LIST& codes,
                                                           int32_t zone, int32_t sit) {
  if (zone < 0 || zone >= kNasAlarmZones) return nullptr;
  // Remote r of zone 0 stands as entry r * kRemoteKeys, so sit 2 gives entry 8; other zones use
  // sit as the entry.
  const int32_t entry = zone == 0 ? sit * kRemoteKeys : sit;
  if (sit < 0 || entry >= kNasAlarmPlaces) return nullptr;
  return &codes.list[zone][entry];
}

std::string BoundAccessoryName(const tagSTRU_WVR_ALARM_DEVICE_LIST& codes, int32_t zone, int32_t sit) {
  const auto* e = AccessoryEntry(codes, zone, sit);
  return e ? FieldText(e->alias) : std::string();
}

NasChannelSceneParam SceneSaveRecord(int32_t slot, int32_t channel, bool bound, int32_t zone, int32_t sit,
                                     const std::string& name, int32_t scene_type) {
  NasChannelSceneParam p{};
  p.clear = kSceneSave;
  p.number = slot;
  p.channel = channel;
  p.bound = bound ? 1 : 0;
  p.type = bound ? zone : 0;
  p.sit = bound ? sit : 0;
  StoreText(name, p.name);
  p.scenetype = scene_type;
  return p;
}

NasChannelSceneParam SceneDeleteRecord(const tagSTRU_WVR_ALARM_DEVICE_LIST& codes, int32_t slot, int32_t channel,
                                       int32_t zone, int32_t sit, int32_t scene_type) {
  NasChannelSceneParam p{};
  p.clear = kSceneDelete;
  p.number = slot;
  p.channel = channel;
  p.type = zone;
  p.sit = sit;
  // A remote stands as its first key's entry, as the tiles show it.
  if (const auto* e = AccessoryEntry(codes, zone, sit)) {
    p.bound = e->alarm_bound;
    std::memcpy(p.name, e->alias, sizeof(p.name));
    // The alias is copied whole and its last byte is then set to the terminator, so the name
    // always ends in one.
    p.name[sizeof(p.name) - 1] = '\0';
  }
  p.scenetype = scene_type;
  return p;
}

void SplitAccessories(const tagSTRU_WVR_ALARM_DEVICE_LIST& codes, WVRBoundList* unbound, WVRBoundList* bound) {
  unbound->clear();
  bound->clear();
  auto add = [&](const tagSTRU_WVR_ALARM_DEVICE_CODE_STATUS& e, int32_t zone, int32_t sit) {
    (e.alarm_bound != 0 ? bound : unbound)->push_back({zone, sit, FieldText(e.alias)});
  };
  // Each remote is listed once, as (0, r), with the bound flag and alias of its first coded key; a
  // remote with no coded key is left out.
  for (int32_t r = 0; r < kRemotes; ++r) {
    for (int k = 0; k < kRemoteKeys; ++k) {
      const auto& e = codes.list[0][r * kRemoteKeys + k];
      if (e.alarmCam != kAlarmEntryCoded) continue;
      add(e, 0, r);
      break;
    }
  }
  for (int32_t z = 1; z < kNasAlarmZones; ++z) {
    for (int32_t p = 0; p < kNasAlarmPlaces; ++p) {
      if (codes.list[z][p].alarmCam == kAlarmEntryCoded) add(codes.list[z][p], z, p);
    }
  }
}

}  // namespace qvt
