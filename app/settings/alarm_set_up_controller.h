// The alarm page of a mains-powered camera: the alarm record (motion,
// alarm input, sound and PIR detection, and what an alarm triggers) and the
// sixteen motion areas, both read when the page loads and written with one
// Done.
//
// The areas start all on. The camera's area answer is taken on the main
// thread, where Done reads them: a camera that reports no watched area
// before this app ever saved areas (the "area" user default) is taken to
// watch them all. Done watches every day and hour, sends all areas on when
// motion detection is off, sends the alarm record and then the areas, notes
// that areas were saved and leaves without waiting for the results.
//
// The sound switch and the sound sensitivity share `alarm_audio`: 0 off, 1
// to 3 high to low, so switching sound on picks high.
#pragma once

#include <cstdint>

#include "app/kit/settings_form.h"
#include "device/params.h"

namespace qvt {

class QVTAlarmSetUpController : public QVTSettingsForm {
 public:
  QVTAlarmSetUpController(const AppServices& services, int32_t AlarmRow);

  int32_t AlarmRow() const { return index(); }
  const tag_STRU_ALARM_PARAMS& AlarmParams() const { return AlarmParams_; }
  const tagAreaAlarmSwitch& areaAlarm() const { return areaAlarm_; }

  // Opens the motion-area picker with the areas as they are; its sure
  // control hands the chosen areas back. (The motion row's area label that
  // would call it is hidden.)
  void areaTap();

  static tagAreaAlarmSwitch AllAreas();

 protected:
  void SetUpTable(ui::TableView& table) override;
  void SendFirstRequests() override;
  void Answered(const DeviceAnswer& answer) override;
  bool BeforeWrites() override;

 private:
  void TakeAreas(const tagAreaAlarmSwitch& answer);
  bool AreasSaved() const;

  tag_STRU_ALARM_PARAMS AlarmParams_{};
  tagAreaAlarmSwitch areaAlarm_{};
};

}  // namespace qvt
