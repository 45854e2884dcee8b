// The small settings pages of doorbells and battery devices:
// - IndicatorSwitchController: a camera's indicator light, written at
//   every flip of its one switch (no Done; a refused write flips it back);
// - QVTLanguageSetController: a doorbell's voice-prompt language; Done
//   waits for the device's verdict on its own write and leaves on success;
// - QVTMessageSetController: a battery doorbell's leave-a-message function
//   and its length;
// - QVTBatAlarmSetController: the PIR and tamper alarm of a battery camera
//   (type 8) or doorbell (type 9), which has the tamper section first;
// - QVTLandscapeSetController: whether a battery doorbell's live view opens
//   in portrait or landscape, kept on the phone under the "Landscape"
//   user default (DID to 0 or 1) and not sent to the device.
// The message and battery-alarm pages read and write the same record, each
// changing only its own fields. The battery-device menu keeps the device
// awake while they are open.
#pragma once

#include <cstdint>

#include "app/settings/settings_form.h"
#include "sdk/camera/camera_records.h"

namespace qvt {

class IndicatorSwitchController : public QVTSettingsForm {
 public:
  IndicatorSwitchController(const AppServices& services, int32_t SwitchIndex);
  int32_t SwitchIndex() const { return index(); }
  const tag_STRU_PTZ_PARAMS& record() const { return record_; }

 private:
  tag_STRU_PTZ_PARAMS record_{};
  int32_t led_mode_ = 0;  // as last read or written
};

class QVTLanguageSetController : public QVTSettingsForm {
 public:
  // Rows 0 mute, 1 Chinese, 2 English: the row is the value.
  QVTLanguageSetController(const AppServices& services, int32_t LanguageIndex);
  int32_t LanguageIndex() const { return index(); }
  const tagSTRU_DOOR_BELL_VOICE_LANGUAGE& record() const { return record_; }

 private:
  tagSTRU_DOOR_BELL_VOICE_LANGUAGE record_{};
};

class QVTMessageSetController : public QVTSettingsForm {
 public:
  QVTMessageSetController(const AppServices& services, int32_t MsgIndex);
  int32_t MsgIndex() const { return index(); }
  const tagBatDoorStatus& record() const { return record_; }

 private:
  tagBatDoorStatus record_{};
};

class QVTBatAlarmSetController : public QVTSettingsForm {
 public:
  QVTBatAlarmSetController(const AppServices& services, int32_t BatAlarmIndex);
  int32_t BatAlarmIndex() const { return index(); }
  const tagBatDoorStatus& record() const { return record_; }

 protected:
  void SetUpTable(ui::TableView& table) override;

 private:
  tagBatDoorStatus record_{};
};

class QVTLandscapeSetController : public QVTSettingsForm {
 public:
  QVTLandscapeSetController(const AppServices& services, int32_t LandIndex);
  int32_t LandIndex() const { return index(); }
  // 0 portrait, 1 landscape.
  int32_t choice() const { return choice_; }

 protected:
  void SendFirstRequests() override;
  bool BeforeWrites() override;

 private:
  int32_t choice_ = 0;
};

}  // namespace qvt
