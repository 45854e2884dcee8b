// The camera's clock: the time it reported, its zone, network time on or
// off and the time server, or the camera's clock set from the phone in one
// tap. The time shown is the one the camera reported and does not advance.
//
// Done writes the record as edited, with the time the page has been open
// added to `now`: the record carries the camera's clock, and writing back
// the time as read would set the camera's clock back by that much.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/kit/settings_form.h"
#include "device/params.h"

namespace qvt {

class QVTDeviceClockController : public QVTSettingsForm {
 public:
  // The phone's offset from GMT in seconds east, with daylight saving as it
  // applies at the instant given.
  using ZoneOffset = std::function<int32_t(std::chrono::system_clock::time_point)>;

  QVTDeviceClockController(const AppServices& services, int32_t ClockRow);

  int32_t ClockRow() const { return index(); }
  const tag_STRU_DATETIME_PARAMS& Time() const { return Time_; }
  // The phone's zone (the machine's by default).
  void SetZoneOffset(ZoneOffset offset) { zone_ = std::move(offset); }

  // Row 0's text: the instant `now` - `tz` as a UTC "yyyy-MM-dd HH:mm:ss".
  static std::string DeviceTimeText(int32_t now, int32_t tz);
  // The zone's label (a key), empty for an offset no row of the table has.
  static std::string GetTimeZone(int32_t tz);
  // "Sun" to "Sat" for a Gregorian date, empty for a date that is none.
  static std::string calculateWeek(int32_t year, int32_t month, int32_t day);
  // "Jan" to "Dec" for 1 to 12, empty otherwise.
  static std::string judgmentMonth(int32_t month);

  // The phone-sync button: the phone's time and zone, NTP on, no daylight
  // saving and the server shown, written at once; the page leaves.
  void TimeButtonClick();

 protected:
  bool BeforeWrites() override;

 private:
  tag_STRU_DATETIME_PARAMS Time_{};
  ZoneOffset zone_;
  // When the record arrived, on the services' clock.
  std::optional<Clock::TimePoint> answered_at_;
};

// The machine's offset from GMT at `t`, in seconds east.
int32_t MachineZoneOffset(std::chrono::system_clock::time_point t);

}  // namespace qvt
