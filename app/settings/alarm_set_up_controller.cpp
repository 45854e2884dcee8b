/*
 * Builds the camera's alarm form and its load, answer and save steps. The constructor reads the
 * alarm record into `AlarmParams_` and binds each row to one of its fields. It then registers two
 * writes, the alarm record and then `areaAlarm_`. `SendFirstRequests` adds a request for the
 * motion areas on top of the form's own read, and `Answered` takes that answer away from the form.
 * `BeforeWrites` sets the schedule and adjusts the areas just before the registered writes go out.
 */
#include "app/settings/alarm_set_up_controller.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "app/kit/option_tables.h"
#include "app/settings/alarm_cells.h"
#include "app/settings/cloth_picture_controller.h"
#include "device/app_keys.h"
#include "device/params.h"
#include "platform/ui/gestures.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// The schedule's 21 words lie one after the other.
constexpr size_t kScheduleWords = 21;
// The `memset` in `BeforeWrites` clears `kScheduleWords` words starting at `schedule_sun_0`, so
// this check makes sure they lie next to each other. From `schedule_sun_0` to `schedule_sat_2` is
// 20 words (80 bytes), and the `memset` covers 84 bytes, which ends exactly at the end of
// `schedule_sat_2`.
static_assert(offsetof(tag_STRU_ALARM_PARAMS, schedule_sat_2) - offsetof(tag_STRU_ALARM_PARAMS, schedule_sun_0) ==
              (kScheduleWords - 1) * sizeof(int32_t));

// The label of the row at `position` (not the row with that value); a
// value beyond the list shows nothing.
std::string LabelAt(OptionTable table, int32_t position) {
  // The field value is used as a row index. For example, with a three-row table, position 3 or -1
  // gives an empty label rather than reading past the table.
  if (position < 0 || static_cast<size_t>(position) >= table.size()) return {};
  const char* label = table[static_cast<size_t>(position)].label;
  return label ? Localized(label) : std::string();
}

// Icon rows: the icon of the row; switch rows hide their area label.
std::function<void(TableViewCell&)> IconRow(const char* icon) {
  return [icon](TableViewCell& cell) {
    // Which cell this is comes from its runtime type. A cell of any other type is left as it is.
    if (auto* c = dynamic_cast<QVTSwitchSetUpCell*>(&cell)) {
      c->SetUpImageView->SetImageNamed(icon);
      c->areaLabel->SetHidden(true);
    } else if (auto* l = dynamic_cast<QVTLabelSetUpCell*>(&cell)) {
      l->LabelImageView->SetImageNamed(icon);
    }
  };
}

}  // namespace

tagAreaAlarmSwitch QVTAlarmSetUpController::AllAreas() {
  tagAreaAlarmSwitch all{};
  std::fill(std::begin(all.alarmswitch), std::end(all.alarmswitch), 1);
  return all;
}

QVTAlarmSetUpController::QVTAlarmSetUpController(const AppServices& services, int32_t AlarmRow)
    : QVTSettingsForm(services, AlarmRow, Options::Titled("loc_AlarmSetup").Saving().TitleSize(150)),
      areaAlarm_(AllAreas()) {
  Read(CGI_GET_PARAMS_ALARM, AlarmParams_);
  tag_STRU_ALARM_PARAMS& a = AlarmParams_;

  // Binds a switch to an `int32_t` field of the record and puts it in the switch nib with the
  // given icon.
  auto on_off = [](FormSection& s, const char* icon, const char* key, int32_t& field, int tag) -> FormRow& {
    return s.Switch(key, field).Tag(tag).Colon(false).Cell(QVTSwitchSetUpCell::kNibName).Dress(IconRow(icon));
  };
  auto choice = [](FormSection& s, const char* icon, const char* key, const char* page, int32_t& field,
                   std::function<std::string()> shown) -> FormRow& {
    // The value that is picked is written straight into the field through this pointer. The field
    // is a member of `AlarmParams_`, so it lives as long as the page does.
    int32_t* value = &field;
    return s.Value(key, std::move(shown))
        .Opens(page, [value](int32_t picked) { *value = picked; })
        .Colon(false)
        .Cell(QVTLabelSetUpCell::kNibName)
        .Dress(IconRow(icon));
  };

  FormSection& detection = Section().HeaderHeight(25);
  FormRow& motion = on_off(detection, "alarm_move", "loc_MotionDetection", a.motion_armed, 1);
  // The area label of the motion row would open the picker; it is hidden
  // like every row's.
  motion.Dress([this, icon = IconRow("alarm_move")](TableViewCell& cell) {
    icon(cell);
    auto* c = dynamic_cast<QVTSwitchSetUpCell*>(&cell);
    // A reused cell is dressed again, so the tap is only added when the label has no recognizer
    // yet. Without this check the picker would open once for each time the cell was dressed.
    if (!c || !c->areaLabel->gesture_recognizers().empty()) return;
    c->areaLabel->SetUserInteractionEnabled(true);
    auto tap = std::make_shared<TapGestureRecognizer>();
    tap->AddTarget(this, [this](GestureRecognizer& g) {
      // Only a tap that is recognized opens the picker.
      if (g.state() == kGestureRecognized) areaTap();
    });
    c->areaLabel->AddGestureRecognizer(tap);
  });
  // The sensitivity is shown as its plain number, with no table lookup.
  choice(detection, "alarm_move_step", "loc_DetectionSensitivity", "Motion_sensitivity", a.motion_sensitivity,
         [this] { const tag_STRU_ALARM_PARAMS& a = AlarmParams_; return std::to_string(a.motion_sensitivity); });
  on_off(detection, "alarm_jion", "loc_AlarmJoin", a.input_armed, 2);
  choice(detection, "alarm_Level", "loc_TriggerLevel", "Ioin_level", a.ioin_level,
         [this] { const tag_STRU_ALARM_PARAMS& a = AlarmParams_; return LabelAt(InputLevelOptionTable, a.ioin_level); });
  // Any non-zero `alarm_audio` shows the switch as on. Turning it on stores 1 and turning it off
  // stores 0, which drops any sensitivity that was chosen before.
  detection.Switch("loc_SoundDetection", [this] { const tag_STRU_ALARM_PARAMS& a = AlarmParams_; return a.alarm_audio != 0; }, [this](bool on) { AlarmParams_.alarm_audio = on ? 1 : 0; })
      .Tag(3)
      .Colon(false)
      .Cell(QVTSwitchSetUpCell::kNibName)
      .Dress(IconRow("alarm_io_u1"));
  // This row writes the same field as the sound switch. The label is found by value with
  // `OptionLabel`, whereas `LabelAt` finds it by position.
  choice(detection, "alarm_io_u2", "loc_Sensitivity", "sound_sensitivity", a.alarm_audio,
         [this] { const tag_STRU_ALARM_PARAMS& a = AlarmParams_; return OptionLabel(SensitivityOptionTable, a.alarm_audio); });

  FormSection& triggers = Section("loc_AlarmTriggerEvent").HeaderHeight(25);
  // The preset value is used as a row position in the table, not looked up as a value.
  choice(triggers, "alarm_uni", "loc_PresetLinkage", "alarm_presetsit", a.alarmpresetsit,
         [this] { const tag_STRU_ALARM_PARAMS& a = AlarmParams_; return LabelAt(PresetLinkageOptionTable, a.alarmpresetsit); });
  on_off(triggers, "alarm_io_uni", "loc_IOLinkage", a.iolinkage, 4);
  choice(triggers, "alarm_Level_e", "loc_OutputLevel", "Ioout_level", a.iolinkage_level,
         [this] { const tag_STRU_ALARM_PARAMS& a = AlarmParams_; return LabelAt(OutputLevelOptionTable, a.iolinkage_level); });
  on_off(triggers, "camera_set_email", "loc_MailNotification", a.mail, 5);
  choice(triggers, "alarm_photocount", "loc_PictureCount", "upload_interval", a.upload_interval,
         [this] { const tag_STRU_ALARM_PARAMS& a = AlarmParams_; return LabelAt(PictureCountOptionTable, a.upload_interval); });
  on_off(triggers, "alarm_moive", "loc_AlarmVideo", a.record, 6);
  // The PIR row reuses the video row's icon.
  on_off(triggers, "alarm_moive", "loc_PIRDetection", a.pirenable, 7);

  // Writes go out in the order they are registered here: first the alarm record, then the areas.
  Write(CGI_SET_ALARM, AlarmParams_);
  Write(CGI_SET_AREA_ALARM_SWITCH, areaAlarm_);
}

void QVTAlarmSetUpController::SetUpTable(TableView& table) {
  // The nib recipes must exist before the nibs are registered. Each nib is registered under its
  // own name, and the rows' `Cell` calls ask for that same name.
  RegisterAlarmCellNibs();
  for (const char* nib : {QVTSwitchSetUpCell::kNibName, QVTLabelSetUpCell::kNibName}) {
    table.RegisterNib(Nib::Named(nib), nib);
  }
  QVTSettingsForm::SetUpTable(table);
}

void QVTAlarmSetUpController::SendFirstRequests() {
  // The form's own requests go first, and then the areas are asked for.
  QVTSettingsForm::SendFirstRequests();
  Ask(CGI_GET_AREA_ALARM_SWITCH);
}

void QVTAlarmSetUpController::Answered(const DeviceAnswer& answer) {
  // The areas show nothing: the table waits for the alarm record alone.
  if (answer.code == CGI_GET_AREA_ALARM_SWITCH) {
    // A record shorter than `tagAreaAlarmSwitch` is ignored, and the areas stay as they were.
    if (!answer.record.empty() && answer.record.size() >= sizeof(tagAreaAlarmSwitch)) {
      tagAreaAlarmSwitch areas;
      // The answer's bytes are copied into the struct as they arrived.
      std::memcpy(&areas, answer.record.data(), sizeof(areas));
      TakeAreas(areas);
    }
    return;
  }
  QVTSettingsForm::Answered(answer);
}

void QVTAlarmSetUpController::TakeAreas(const tagAreaAlarmSwitch& answer) {
  // Only a value of exactly 1 counts as an area being watched.
  const bool any = std::find(std::begin(answer.alarmswitch), std::end(answer.alarmswitch), 1) !=
                   std::end(answer.alarmswitch);
  // Example: an answer of all zeros when areas were never saved gives all sixteen areas on. The
  // same answer after a save keeps them all off.
  areaAlarm_ = any || AreasSaved() ? answer : AllAreas();
}

bool QVTAlarmSetUpController::AreasSaved() const {
  // If there is no defaults service, this counts as never saved.
  return services().defaults && services().defaults->GetBool(UserDefaultKey::kArea);
}

bool QVTAlarmSetUpController::BeforeWrites() {
  AlarmParams_.schedule_enable = 1;
  // Every bit of all 21 schedule words is set, so the alarm watches every day and hour. Any
  // schedule that was read from the camera is overwritten.
  std::memset(reinterpret_cast<unsigned char*>(&AlarmParams_) + offsetof(tag_STRU_ALARM_PARAMS, schedule_sun_0), 0xFF,
              kScheduleWords * sizeof(int32_t));
  // With motion detection off, all areas go out as on, whatever the picker held.
  if (AlarmParams_.motion_armed == 0) areaAlarm_ = AllAreas();
  // One flag for the whole app, kept with the save.
  if (UserDefaults* defaults = services().defaults) {
    defaults->SetBool(UserDefaultKey::kArea, true);
    defaults->Synchronize();
  }
  return true;
}

void QVTAlarmSetUpController::areaTap() {
  NavigationController* nav = navigation_controller();
  if (!nav) return;
  // The picker starts from a copy of the current areas.
  auto picker = std::make_shared<ClothPictureController>(services(), AlarmRow(), areaAlarm_);
  // The picker's block holds only a weak reference to the page. If the page is gone when sure is
  // pressed, the areas are dropped.
  std::weak_ptr<ViewController> self = weak_from_this();
  picker->setAreaAlramBlock([self](const tagAreaAlarmSwitch& chosen) {
    if (auto page = std::dynamic_pointer_cast<QVTAlarmSetUpController>(self.lock())) page->areaAlarm_ = chosen;
  });
  // Setting the areas again also redraws the picker's area buttons if its view has already loaded.
  picker->setAreaAlarm(areaAlarm_);
  nav->PushViewController(picker, true);
}

}  // namespace qvt
