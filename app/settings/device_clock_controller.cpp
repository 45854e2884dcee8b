/*
 * Builds the camera clock page as a settings form. The constructor reads the date-time record into
 * Time_, binds each row to a field of it, and registers the same record to be written on Done.
 * Before that write, BeforeWrites advances `now` by the whole seconds since the read arrived,
 * timed on the services' clock. The sync button builds a fresh record from the phone's wall time
 * and zone and sends it at once. The static helpers turn record values into text.
 */
#include "app/settings/device_clock_controller.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "app/settings/form_text.h"
#include "app/settings/option_tables.h"
#include "app/settings/settings_cells.h"
#include "platform/ui/localization.h"
#include "sdk/camera/camera_commands.h"

namespace qvt {

using namespace std::chrono;
using ui::Localized;

// tm_gmtoff is the offset in seconds east of UTC, daylight saving included, so it is 3600 for
// UTC+1 in winter. A failed localtime_r gives 0.
int32_t MachineZoneOffset(system_clock::time_point t) {
  const std::time_t tt = system_clock::to_time_t(t);
  std::tm tm{};
  if (!localtime_r(&tt, &tm)) return 0;
  return static_cast<int32_t>(tm.tm_gmtoff);
}

// zone_ starts as MachineZoneOffset until SetZoneOffset replaces it. The row lambdas capture t,
// which is Time_, by reference, so they read and edit the member directly.
QVTDeviceClockController::QVTDeviceClockController(const AppServices& services, int32_t ClockRow)
    : QVTSettingsForm(services, ClockRow, Options::Titled("loc_TimeSetup").Saving()), zone_(MachineZoneOffset) {
  tag_STRU_DATETIME_PARAMS& t = Time_;
  // answered_at_ is stamped only when the services carry a clock. Without it, BeforeWrites leaves
  // `now` as read.
  Read(CGI_GET_PARAMS_DATETIME, t, [this] {
    if (this->services().clock) answered_at_ = this->services().clock->Now();
  });
  const char* cell = QVTTimeZoneCell::kNibName;
  FormSection& rows = Section();
  rows.Value("loc_DeviceTime", [&t] { return DeviceTimeText(t.now, t.tz); }).Cell(cell).Colon(false);
  rows.Value("loc_TimeZone", [&t] {
        const std::string key = GetTimeZone(t.tz);
        // An offset missing from the table gives an empty key, which is shown as is rather than
        // looked up.
        return key.empty() ? key : Localized(key);
      })
      .Cell(cell)
      .Colon(false)
      .Opens("TimeZone", [&t](int32_t v) { t.tz = v; });
  rows.Switch("loc_AutoTiming", t.ntp_enable).Colon(false);
  rows.Value("loc_NTPServer", [&t] { return FieldText(t.ntp_svr); })
      .Cell(cell)
      .Colon(false)
      .Opens("NTPServer", [&t](int32_t v) {
        // The server's host name; a value no row has leaves it.
        if (const OptionItem* row = FindOption(NtpServerOptionTable, v); row && row->label) {
          StoreText(row->label, t.ntp_svr);
        }
      });
  rows.Button("loc_LocalTiming", [this] { TimeButtonClick(); }).Dress(QVTTimeButtonCell::Rounded);
  // Done writes Time_ under CGI_SET_DATETIME, carrying every edit the rows made to it.
  Write(CGI_SET_DATETIME, t);
}

std::string QVTDeviceClockController::DeviceTimeText(int32_t now, int32_t tz) {
  // tz is subtracted because it holds the zone negated (see TimeButtonClick). For a phone at
  // UTC+8, tz is -28800, so the time shown is `now` + 28800 printed as UTC, the local wall time.
  const std::time_t shown = static_cast<std::time_t>(static_cast<int64_t>(now) - tz);
  std::tm tm{};
  // A time gmtime_r cannot convert gives empty text. The 19-character result fits the 32-byte
  // buffer.
  if (!gmtime_r(&shown, &tm)) return {};
  char text[32];
  const size_t n = std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &tm);
  return std::string(text, n);
}

std::string QVTDeviceClockController::GetTimeZone(int32_t tz) {
  const OptionItem* row = FindOption(TimeZoneOptionTable, tz);
  return row && row->label ? row->label : "";
}

std::string QVTDeviceClockController::calculateWeek(int32_t year, int32_t month, int32_t day) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  // Month and day are range-checked before the unsigned chrono casts. date.ok() then rejects dates
  // such as 2023-02-30. c_encoding gives 0 for Sunday, which matches kDays; 2024-01-01 gives
  // "Mon".
  if (month < 1 || month > 12 || day < 1 || day > 31) return {};
  const year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                            std::chrono::day(static_cast<unsigned>(day))};
  if (!date.ok()) return {};
  return kDays[weekday(sys_days(date)).c_encoding()];
}

std::string QVTDeviceClockController::judgmentMonth(int32_t month) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (month < 1 || month > 12) return {};
  return kMonths[month - 1];
}

bool QVTDeviceClockController::BeforeWrites() {
  // The camera's clock went on while the page was open.
  if (answered_at_ && services().clock) {
    // Elapsed time is floored to whole seconds, and answered_at_ moves by the same amount. A
    // second Done therefore adds only the new time, and the leftover fraction carries over. Read
    // at T and Done at T+90.7 s: `now` gains 90 and answered_at_ becomes T+90.
    const auto elapsed = floor<seconds>(services().clock->Now() - *answered_at_);
    // The sum is clamped so a `now` near the int32 limit cannot wrap.
    const int64_t now = std::clamp<int64_t>(int64_t{Time_.now} + elapsed.count(), INT32_MIN, INT32_MAX);
    Time_.now = static_cast<int32_t>(now);
    *answered_at_ += elapsed;
  }
  return true;
}

void QVTDeviceClockController::TimeButtonClick() {
  // Ignored while a request is still pending.
  if (IsWaiting()) return;
  const system_clock::time_point wall = services().clock ? services().clock->WallNow() : system_clock::now();
  tag_STRU_DATETIME_PARAMS sync{};
  const int64_t now = floor<seconds>(wall.time_since_epoch()).count();
  sync.now = static_cast<int32_t>(std::clamp<int64_t>(now, INT32_MIN, INT32_MAX));
  // The phone's offset is stored negated: UTC+8 gives 28800, so tz is -28800. With no zone
  // function, tz is 0.
  sync.tz = zone_ ? -zone_(wall) : 0;
  sync.ntp_enable = 1;
  // The server currently on the page is kept. Its last byte is forced to NUL so a full buffer
  // stays terminated.
  std::memcpy(sync.ntp_svr, Time_.ntp_svr, sizeof(sync.ntp_svr));
  sync.ntp_svr[sizeof(sync.ntp_svr) - 1] = '\0';
  sync.dst_enable = 0;
  sync.dst_time = 0;
  // When SendOrSay returns false, the page stays open.
  if (!SendOrSay(CGI_SET_DATETIME, sync)) return;
  LeaveScreen();
}

}  // namespace qvt
