// The scenes of a WVR channel and the accessories a scene can be bound to,
// read from the WVR's records, and the one record that saves or deletes a
// scene.
//
// An accessory's place: zone 0 holds four remote controls of four keys
// (entries 4r to 4r + 3 are remote r's keys) and a scene names a remote by
// r; in zones 1-7 the place is the entry index.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "device/params.h"

namespace qvt {

// One shown scene.
struct QVTWVRSceneModel {
  int32_t Index = 0;  // slot 0-31
  int32_t Used = 1;
  int32_t Bound = 0;
  int32_t AlertorType = 0;
  int32_t AlertorSit = 0;
  std::string Name;
  int32_t Scenetype = 0;
};
using WVRSceneList = std::vector<QVTWVRSceneModel>;

// One accessory offered for a scene.
struct QVTWVRBoundModel {
  int32_t Zone = 0;
  int32_t Sit = 0;
  std::string Name;
};
using WVRBoundList = std::vector<QVTWVRBoundModel>;

// The scene pictures by scene type, and the add tile's.
inline constexpr std::array<const char*, 8> SceneTypePictureTable = {"院门", "院子", "走廊", "大厅",
                                                                     "窗户", "阳台", "卧室", "厨房"};
inline constexpr const char* kAddScenePicture = "添加";
// The picture of a scene type; null outside 0-7.
const char* ScenePicture(int32_t scene_type);

inline constexpr int32_t kSceneSave = 0;
inline constexpr int32_t kSceneDelete = 1;

// The used slots of the list, in slot order.
WVRSceneList ScenesOf(const tagSTRU_WVR_CHANNEL_SCENE_LIST& list);
// The lowest slot no listed scene uses; -1 when all 32 are.
int32_t LowestFreeScene(const WVRSceneList& scenes);

// The entry that stands for an accessory: entry 4r of zone 0 for remote r,
// else entry `sit` of its zone. Null when the place is out of range.
const tagSTRU_WVR_ALARM_DEVICE_CODE_STATUS* AccessoryEntry(const tagSTRU_WVR_ALARM_DEVICE_LIST& codes,
                                                           int32_t zone, int32_t sit);
// The name of a scene's bound accessory ("" when there is none).
std::string BoundAccessoryName(const tagSTRU_WVR_ALARM_DEVICE_LIST& codes, int32_t zone, int32_t sit);

// The save record: the name cut to 31 bytes on a character boundary; an
// unbound scene saves zone and place 0.
NasChannelSceneParam SceneSaveRecord(int32_t slot, int32_t channel, bool bound, int32_t zone, int32_t sit,
                                     const std::string& name, int32_t scene_type);
// The delete record, with the accessory's bound flag and alias as the WVR
// lists them.
NasChannelSceneParam SceneDeleteRecord(const tagSTRU_WVR_ALARM_DEVICE_LIST& codes, int32_t slot, int32_t channel,
                                       int32_t zone, int32_t sit, int32_t scene_type);

// The learned accessories, split by whether a scene holds them: a remote by
// its first learned key, then zones 1-7 by entry.
void SplitAccessories(const tagSTRU_WVR_ALARM_DEVICE_LIST& codes, WVRBoundList* unbound, WVRBoundList* bound);

}  // namespace qvt
