/*
 * Defines five small pages on QVTSettingsForm. Each constructor reads a device record, then binds
 * rows to its fields through getter and setter lambdas. The language, message and battery-alarm
 * pages also register that record to be written on Done. The indicator page instead sends on every
 * switch change and keeps the last accepted value to roll back to. The orientation page sends
 * nothing: it loads and stores its choice in a user-defaults dictionary keyed by device ID.
 */
#include "app/settings/doorbell_settings.h"

#include <string>

#include "app/settings/alarm_cells.h"
#include "app/shell/mytoast.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "platform/ui/localization.h"
#include "sdk/camera/camera_commands.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// The background shared by heading rows and switch rows.
const Color kHeadingGrey = Color::RGB(0xF0, 0xF0, 0xF0);

// Every row of these pages paints its cell: the cells are reused.
std::function<void(TableViewCell&)> Painted(Color colour, const char* icon = nullptr) {
  // The icon is applied only to QVTSwitchSetUpCell cells and only when given; other cells get just
  // the colour. The icon pointer is captured as is, so it must outlive the row, as the literals
  // used here do.
  return [colour, icon](TableViewCell& cell) {
    cell.SetBackgroundColor(colour);
    if (auto* c = dynamic_cast<QVTSwitchSetUpCell*>(&cell); c && icon) c->SetUpImageView->SetImageNamed(icon);
  };
}

// A plain row that only heads the rows below it.
FormRow& Heading(FormSection& section, const char* key) {
  // Its getter always returns false and it has no setter, so the row never shows as checked.
  return section.Check(key, [] { return false; }, nullptr).Dress(Painted(kHeadingGrey));
}

}  // namespace

// ---------------------------------------------------------------- indicator light

IndicatorSwitchController::IndicatorSwitchController(const AppServices& services, int32_t SwitchIndex)
    : QVTSettingsForm(services, SwitchIndex, Options::Titled("loc_IndicatorLightSwitch").TitleSize(200)) {
  // led_mode_ mirrors the value read, so a refused first write has a value to restore.
  Read(CGI_GET_MISC, record_, [this] { led_mode_ = record_.led_mode; });
  Section().Switch("loc_IndicatorLightSwitch", record_.led_mode).Colon(false).OnChange([this] {
    // A refused write leaves the light as it was: so does the switch.
    if (SendOrSay(CGI_SET_MISC, record_)) {
      led_mode_ = record_.led_mode;
    } else {
      record_.led_mode = led_mode_;
    }
  });
}

// ---------------------------------------------------------------- voice language

QVTLanguageSetController::QVTLanguageSetController(const AppServices& services, int32_t LanguageIndex)
    : QVTSettingsForm(services, LanguageIndex, Options::Titled("loc_SpeechLanguageSetting").Saving().TitleSize(150)) {
  // There is no completion: record_.language simply holds whatever the answer fills in.
  Read(CGI_DOOR_BELL_GET_LANGUAGE, record_);
  FormSection& rows = Section();
  const char* keys[] = {"loc_Mute", "loc_Chinese", "loc_English"};
  for (int32_t i = 0; i < 3; ++i) {
    // Each row's value is its index, and a row shows checked when record_.language equals it. A
    // language outside 0 to 2 leaves no row checked.
    rows.Check(keys[i], [this, i] { return record_.language == i; }, [this, i] { record_.language = i; }).Height(44);
  }
  Write(CGI_DOOR_BELL_SET_LANGUAGE, record_);
  // Only the verdict on this write counts; on failure the spinner turns on
  // and Done may be tapped again.
  ThenAwait(CGI_DOOR_BELL_SET_LANGUAGE, [this](int32_t result) {
    // A result of 1 is success; any other value counts as failure.
    if (result == 1) {
      mytoast::showWithText(Localized("loc_SettingSuccess"));
      LeaveScreen();
    } else {
      StartSpinner();
    }
  });
}

// ---------------------------------------------------------------- leave a message

QVTMessageSetController::QVTMessageSetController(const AppServices& services, int32_t MsgIndex)
    : QVTSettingsForm(services, MsgIndex, Options::Titled("loc_MessageSetPictures").Saving().TitleSize(150)) {
  Read(CGI_GET_BAT_DOORBELL_PARAM, record_);
  Section().HeaderHeight(5).FooterHeight(1).Switch("loc_MsgFunction", record_.messagerecord).Colon(false).Dress(
      Painted(kHeadingGrey));
  FormSection& length = Section().HeaderHeight(5).FooterHeight(1);
  Heading(length, "loc_MsgTime");
  const char* keys[] = {"loc_Sec20", "loc_Sec40", "loc_Sec60"};
  for (int32_t i = 0; i < 3; ++i) {
    // The row index is the stored value: 0, 1 and 2 for the 20, 40 and 60-second rows.
    length.Check(keys[i], [this, i] { return record_.messagerecord_times == i; }, [this, i] {
      record_.messagerecord_times = i;
    }).Dress(Painted(Color::White()));
  }
  // The whole record is sent, including the battery-alarm fields exactly as they were read.
  Write(CGI_SET_BAT_DOORBELL_PARAM, record_);
}

// ---------------------------------------------------------------- battery alarm

QVTBatAlarmSetController::QVTBatAlarmSetController(const AppServices& services, int32_t BatAlarmIndex)
    : QVTSettingsForm(services, BatAlarmIndex, Options::Titled("loc_AlarmSetup").Saving().TitleSize(150)) {
  Read(CGI_GET_BAT_DOORBELL_PARAM, record_);
  // Makes a switch row in a QVTSwitchSetUpCell on grey with its icon. It returns the row so
  // callers can chain VisibleIf.
  auto on_off = [](FormSection& s, const char* icon, const char* key, int tag, std::function<bool()> on,
                   std::function<void(bool)> set) -> FormRow& {
    return s.Switch(key, std::move(on), std::move(set))
        .Tag(tag)
        .Colon(false)
        .Cell(QVTSwitchSetUpCell::kNibName)
        .Dress(Painted(kHeadingGrey, icon));
  };
  // Each call opens a new section with a 5-point header and a 1-point footer.
  auto section = [this]() -> FormSection& { return Section().HeaderHeight(5).FooterHeight(1); };
  // This test controls whether the sensitivity and recording rows show, so they hide while PIR
  // arming is off.
  auto armed = [this] { return record_.pir_enable != 0; };

  // A battery camera has no tamper alarm.
  if (device() && device()->DeviceType() == kDeviceBatteryDoorbell) {
    on_off(section(), "bat_fc_icon", "loc_TamperAlarm", 1, [this] { return record_.broenable != 0; },
           [this](bool on) { record_.broenable = on ? 1 : 0; });
  }
  on_off(section(), "alarm_jion", "loc_PIRAlarmArming", 2, armed, [this](bool on) {
    record_.pir_enable = on ? 1 : 0;
    // Clearing pir_alarm_record also hides the recording switch's on state and every duration row.
    if (!on) record_.pir_alarm_record = 0;
  });

  FormSection& sensitivity = section();
  Heading(sensitivity, "loc_PIRSensitivity").VisibleIf(armed);
  const struct {
    const char* key;
    int32_t count;
  } steps[] = {{"loc_HighSensitivity", 2}, {"loc_MiddleSensitivity", 1}, {"loc_LowSensitivity", 0}};
  for (const auto& step : steps) {
    const int32_t count = step.count;
    sensitivity.Check(step.key, [this, count] { return record_.pir_alarm_count == count; }, [this, count] {
      record_.pir_alarm_count = count;
    }).VisibleIf(armed).Dress(Painted(Color::White()));
  }

  // The switch reads as on for any value of at least 1, since values 1 to 3 also pick a duration.
  // Turning it on stores 1, which selects the first duration row.
  on_off(section(), "alarm_moive", "loc_Record_Pir", 3, [this] { return record_.pir_alarm_record >= 1; },
         [this](bool on) { record_.pir_alarm_record = on ? 1 : 0; })
      .VisibleIf(armed);

  FormSection& times = section();
  const char* keys[] = {"loc_Pir_Sec20", "loc_Pir_Sec30", "loc_Pir_Sec40"};
  for (int32_t i = 0; i < 3; ++i) {
    // The duration rows store 1 to 3, with 0 meaning off. They show only while the value is
    // non-zero, so they also hide when arming is turned off.
    const int32_t value = i + 1;
    times.Check(keys[i], [this, value] { return record_.pir_alarm_record == value; }, [this, value] {
      record_.pir_alarm_record = value;
    }).VisibleIf([this] { return record_.pir_alarm_record != 0; }).Dress(Painted(Color::White()));
  }
  Write(CGI_SET_BAT_DOORBELL_PARAM, record_);
}

void QVTBatAlarmSetController::SetUpTable(TableView& table) {
  // The alarm and switch cell nibs are registered before the base class sets up the table.
  RegisterAlarmCellNibs();
  table.RegisterNib(Nib::Named(QVTSwitchSetUpCell::kNibName), QVTSwitchSetUpCell::kNibName);
  QVTSettingsForm::SetUpTable(table);
}

// ---------------------------------------------------------------- orientation

QVTLandscapeSetController::QVTLandscapeSetController(const AppServices& services, int32_t LandIndex)
    : QVTSettingsForm(services, LandIndex, Options::Titled("loc_LandscapeSettings").Saving().TitleSize(150)) {
  // This page has no Read and no Write: no record goes to the device.
  FormSection& rows = Section("loc_DefaultInterface").HeaderHeight(30);
  const char* keys[] = {"loc_VerticalScreen", "loc_HorizontalScreen"};
  for (int32_t i = 0; i < 2; ++i) {
    rows.Check(keys[i], [this, i] { return choice_ == i; }, [this, i] { choice_ = i; });
  }
}

// Nothing to ask: the choice is the phone's own.
void QVTLandscapeSetController::SendFirstRequests() {
  if (device() && services().defaults) {
    const nlohmann::json all = services().defaults->GetDictionary(UserDefaultKey::kLandscape);
    const auto entry = all.find(device()->DeviceID());
    // A stored 1 gives landscape and any other integer gives portrait. A missing or non-integer
    // entry leaves choice_ at 0.
    if (entry != all.end() && entry->is_number_integer()) choice_ = entry->get<int32_t>() == 1 ? 1 : 0;
  }
  // The table is shown straight away, since there is no answer to wait for.
  ShowTable();
}

bool QVTLandscapeSetController::BeforeWrites() {
  if (device() && services().defaults) {
    UserDefaults& defaults = *services().defaults;
    // The whole dictionary is read, changed and stored back, so other devices' entries survive.
    // Synchronize then flushes the defaults.
    nlohmann::json all = defaults.GetDictionary(UserDefaultKey::kLandscape);
    all[device()->DeviceID()] = choice_;
    defaults.SetDictionary(UserDefaultKey::kLandscape, all);
    defaults.Synchronize();
  }
  // Always returns true, including when there is no device or no defaults and so nothing is
  // stored.
  return true;
}

}  // namespace qvt
