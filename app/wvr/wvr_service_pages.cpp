/*
 * Builds five WVR settings forms on QVTWVRSettingsForm with one pattern. Each constructor takes a
 * reference to its record member and registers Read with the get code, sometimes with a callback
 * run after the read. It then declares sectioned rows whose getters and setters capture that
 * reference, and registers Write with the set code. BeforeWrites overrides reshape what goes out
 * and return true. The clock button and the format alert send their own records at once through
 * SendOrSay. Schedule words are only ever tested or filled whole, as all ones or all zero.
 */
#include "app/wvr/wvr_service_pages.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "app/settings/form_text.h"
#include "app/settings/option_tables.h"
#include "app/settings/settings_cells.h"
#include "app/wvr/wvr_cells.h"
#include "platform/clock/clock.h"
#include "platform/ui/application.h"
#include "platform/ui/localization.h"
#include "sdk/wvr/nas_command.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// All bits set, which as a signed word is -1. A schedule word with this value selects every slot
// it holds, and 0 selects none.
constexpr int32_t kAllSlots = static_cast<int32_t>(0xFFFFFFFFu);

const char* const kInfo = QVTWVRInfoCell::kNibName;
const char* const kField = QVTMailFieldCell::kNibName;
const char* const kZone = QVTTimeZoneCell::kNibName;

// With kAllSlots this means every slot of every word. A single word holding a partial pattern
// makes it false.
bool AllWords(const int32_t (&words)[kNasScheduleWords], int32_t value) {
  return std::all_of(std::begin(words), std::end(words), [value](int32_t w) { return w == value; });
}

// Turning a schedule on fills every word with kAllSlots; turning it off zeroes every word. A mix
// is never produced here.
void SetWords(int32_t (&words)[kNasScheduleWords], bool all) { std::fill(std::begin(words), std::end(words), all ? kAllSlots : 0); }

// The label of a table's row, localised; empty for a value outside it.
std::string ChoiceText(OptionTable table, int32_t value) { return OptionLabel(table, value); }

// A prefix test on the model name: "iPad Air" matches, "iPhone" does not.
bool IsTablet() { return ui::Device::Current().model().rfind("iPad", 0) == 0; }

}  // namespace

// ---------------------------------------------------------------- access point

QVTWVRAPSetController::QVTWVRAPSetController(const AppServices& services, int32_t APIndex)
    : QVTWVRSettingsForm(services, APIndex, Options::Titled("loc_APParameters").Saving().TitleSize(120)) {
  // a refers to ap_ itself, so each row and lambda that captures &a edits the member in place for
  // the controller's lifetime.
  tag_STRU_NAS_APWIFI_PARAM& a = ap_;
  Read(kNasGetApWifi, a);
  // This lambda reads ap_.enable on each call, so the rows after the switch hide or show as soon
  // as the switch flips.
  const auto on = [this] { return ap_.enable != 0; };
  FormSection& rows = Section();
  rows.Switch("loc_RouteMode", a.enable).Colon(false);
  rows.Text("SSID", a.ssid).Cell(kField).Tag(1).Keyboard(KeyboardType::kAsciiCapable).Colon(false).VisibleIf(on);
  rows.Value("loc_Channel", [&a] { return std::to_string(a.channel); }).Cell(kInfo).Colon(false).VisibleIf(on);
  rows.Value("loc_NetworkType", [&a] { return ChoiceText(NetworkTypeOptionTable, a.mode); })
      .Cell(kInfo)
      .Colon(false)
      .Opens("Network", [&a](int32_t v) { a.mode = v; })
      .VisibleIf(on);
  rows.Value("loc_AuthenticationMode", [&a] { return ChoiceText(ApAuthOptionTable, a.encrypt); })
      .Cell(kInfo)
      .Colon(false)
      .Opens("Authentication", [&a](int32_t v) { a.encrypt = v; })
      .VisibleIf(on);
  rows.Text("loc_ShareKey", a.psk).Cell(kField).Tag(5).Secure().Colon(false).VisibleIf(on);
  // Tags 6-9 follow the share key's tag 5.
  const struct {
    const char* key;
    char* field;
    int tag;
  } addresses[] = {{"loc_RouteAddress", a.ipaddr, 6},
                   {"loc_RouteStartAddress", a.startip, 7},
                   {"loc_RouteEndAddress", a.endip, 8},
                   {"loc_RouteMask", a.mask, 9}};
  for (const auto& address : addresses) {
    // All four fields are bounded by ipaddr's size.
    rows.Text(address.key, address.field, sizeof(a.ipaddr))
        .Cell(kField)
        .Tag(address.tag)
        .Keyboard(KeyboardType::kAsciiCapable)
        .Colon(false)
        .VisibleIf(on);
  }
  // The client restarts the WVR after this write.
  Write(kNasSetApWifi, a);
}

void QVTWVRAPSetController::ViewDidLoad() {
  QVTWVRSettingsForm::ViewDidLoad();
  // Keeps the fourth number of the notification's frame array as the keyboard height. A note with
  // any other shape leaves the old value.
  Observe(SystemNotification::kKeyboardWillShow, [this](const Notification& n) {
    const UserInfo& info = n.user_info;
    if (info.is_object() && info.contains("frame") && info["frame"].is_array() && info["frame"].size() == 4 &&
        info["frame"][3].is_number()) {
      keyboard_height_ = info["frame"][3].get<double>();
    }
  });
}

double QVTWVRAPSetController::KeyboardHeight() const {
  // Uses the last height seen. Before any keyboard has shown, it uses a fixed height by device
  // kind, 264 on a tablet.
  if (keyboard_height_ > 0) return keyboard_height_;
  return IsTablet() ? kTabletKeyboard : kPhoneKeyboard;
}

// ---------------------------------------------------------------- clock

QVTWVRDeviceClockController::QVTWVRDeviceClockController(const AppServices& services, int32_t WVRClockIndex)
    : QVTWVRSettingsForm(services, WVRClockIndex, Options::Titled("loc_TimeSetup").Saving().TitleSize(100)) {
  tag_STRU_NAS_DATETIME_PARAM& c = clock_;
  Read(kNasGetDatetime, c);
  FormSection& rows = Section();
  // Shows now and tz as they were read, so the shown time does not run on.
  rows.Status("loc_DeviceTime", [&c] { return DeviceTimeText(c.now, c.tz); }).Cell(kZone);
  rows.Value("loc_TimeZone", [&c] { return Localized(GetTimeZone(c.tz)); })
      .Cell(kZone)
      .Colon(false)
      .Opens("TimeZone", [&c](int32_t v) { c.tz = v; });
  rows.Switch("loc_AutoTiming", c.ntp_enable).Colon(false);
  rows.Value("loc_NTPServer", [&c] { return FieldText(c.ntp_svr); })
      .Cell(kZone)
      .Colon(false)
      .Opens("NTPServer", [&c](int32_t v) {
        const OptionItem* row = FindOption(NtpServerOptionTable, v);
        // Stores the chosen row's label as the server name. A value with no row or no label leaves
        // ntp_svr as it was.
        if (row && row->label) StoreText(row->label, c.ntp_svr);
      });
  rows.Button("loc_LocalTiming", [this] { WVRTimeButtonClick(); }).Dress([](TableViewCell& cell) {
    // The button is styled only when the cell really is a QVTTimeButtonCell.
    if (auto* c = dynamic_cast<QVTTimeButtonCell*>(&cell)) {
      c->TimeButton->SetCornerRadius(10);
      c->TimeButton->SetBorderWidth(1);
      c->TimeButton->SetBorderColor(Color::Blue());
    }
  });
  // A zero `now` leaves the WVR's clock as it runs.
  Write(kNasSetDatetime, out_);
}

std::string QVTWVRDeviceClockController::GetTimeZone(int32_t tz) {
  const OptionItem* row = FindOption(TimeZoneOptionTable, tz);
  return row && row->label ? row->label : "";
}

std::string QVTWVRDeviceClockController::DeviceTimeText(int32_t now, int32_t tz) {
  // tz counts seconds west, so now - tz is the WVR's wall time read as UTC. For example, now 3600
  // with tz -28800 (8 h east) gives 32400, shown as 1970-01-01 09:00:00.
  const std::time_t local = static_cast<std::time_t>(static_cast<int64_t>(now) - tz);
  std::tm tm{};
  // If the conversion fails, the text is empty.
  if (!gmtime_r(&local, &tm)) return {};
  char text[64];
  std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

bool QVTWVRDeviceClockController::BeforeWrites() {
  // out_ is rebuilt from zero on each Done, so only the zone, the network-time switch and the
  // server come over from clock_.
  out_ = {};
  out_.tz = clock_.tz;
  out_.ntp_enable = clock_.ntp_enable;
  std::memcpy(out_.ntp_svr, clock_.ntp_svr, sizeof(out_.ntp_svr));
  return true;
}

void QVTWVRDeviceClockController::WVRTimeButtonClick() {
  // A tap while a request is pending is ignored.
  if (IsWaiting()) return;
  const Clock& clock = services().clock ? *services().clock : DefaultClock();
  const auto wall = clock.WallNow();
  std::chrono::seconds east{0};
  if (zone_) {
    // zone_ lets a test fix the offset. Otherwise tm_gmtoff gives the local seconds east; if
    // localtime_r fails, east stays 0 and the phone is taken as GMT.
    east = zone_(wall);
  } else {
    const std::time_t t = std::chrono::system_clock::to_time_t(wall);
    std::tm tm{};
    if (localtime_r(&t, &tm)) east = std::chrono::seconds(tm.tm_gmtoff);
  }
  tag_STRU_NAS_DATETIME_PARAM phone{};
  phone.now = static_cast<int32_t>(std::chrono::duration_cast<std::chrono::seconds>(wall.time_since_epoch()).count());
  // The WVR counts west, so the sign flips. A phone at +8 h has east 28800 and sends tz -28800.
  phone.tz = static_cast<int32_t>(-east.count());
  phone.ntp_enable = 1;
  std::memcpy(phone.ntp_svr, clock_.ntp_svr, sizeof(phone.ntp_svr));
  // If the send fails, the page stays open; only a successful send pops it.
  if (!SendOrSay(kNasSetDatetime, phone)) return;
  LeaveScreen();
}

// ---------------------------------------------------------------- mail

QVTWVRMailSetController::QVTWVRMailSetController(const AppServices& services, int32_t WVRMailIndex)
    : QVTWVRSettingsForm(services, WVRMailIndex, Options::Titled("loc_EmailSetup").Saving().TitleSize(150)) {
  tag_STRU_NAS_MAIL_PARAM& m = mail_;
  // The login switch starts on when the read record holds a non-empty user name.
  Read(kNasGetMail, m, [this] { isAuth_ = mail_.username[0] != '\0'; });
  const auto login = [this] { return isAuth_; };
  const auto ascii = KeyboardType::kAsciiCapable;

  FormSection& sender = Section("loc_Sender").HeaderHeight(25);
  sender.Text("loc_Sender", m.sender).Cell(kField).Tag(1).Keyboard(ascii);
  sender.Value("loc_SMTPServer", [&m] { return FieldText(m.server); }).Opens("smtp_server", [&m](int32_t v) {
    // A preset gives the host and its port; the SSL mode stays.
    const OptionItem* row = FindOption(SmtpServerOptionTable, v);
    if (!row) return;
    StoreText(row->text, m.server);
    // A preset's aux1 is its port.
    m.port = row->aux1;
  });
  sender.Number("loc_SMTPPort", m.port).Cell(kField).Tag(2).Keyboard(ascii);
  // The switch edits isAuth_, not the record; BeforeWrites turns it into an empty or kept login.
  sender.Switch("loc_Verification", login, [this](bool on) { isAuth_ = on; }).Tag(kSwitchTag);
  sender.Value("SSL", [&m] { return OptionText(SslOptionTable, m.ssl); })
      .Opens("ssl", [&m](int32_t v) { m.ssl = v; });
  sender.Text("loc_SMTPUser", m.username).Whole("loc_UserNameTooLong").Cell(kField).Tag(3).Keyboard(ascii).VisibleIf(login);
  sender.Text("loc_SMTPPassWord", m.password).Cell(kField).Tag(4).Secure().VisibleIf(login);

  FormSection& to = Section("loc_Addressee").HeaderHeight(25);
  // Each receiver is bounded by receiver1's size. Tags run 5-8, and titles read as the localised
  // word plus 1-4.
  char* receivers[] = {m.receiver1, m.receiver2, m.receiver3, m.receiver4};
  for (int i = 0; i < 4; ++i) {
    to.Text("loc_Addressee", receivers[i], sizeof(m.receiver1))
        .Cell(kField)
        .Tag(i + 5)
        .Keyboard(ascii)
        .Title([i] { return Localized("loc_Addressee") + std::to_string(i + 1); });
  }
  Write(kNasSetMail, m);
}

bool QVTWVRMailSetController::BeforeWrites() {
  // The switch decides whether the server gets a login: off sends none, so
  // the page shows the same when it is opened again.
  if (!isAuth_) {
    // Both buffers are zeroed in full, so no part of an old login goes out.
    std::memset(mail_.username, 0, sizeof(mail_.username));
    std::memset(mail_.password, 0, sizeof(mail_.password));
  }
  return true;
}

// ---------------------------------------------------------------- recording plan

QVTWVRVideoProgramController::QVTWVRVideoProgramController(const AppServices& services, int32_t VideoIndex)
    : QVTWVRSettingsForm(services, VideoIndex, Options::Titled("loc_VideoPlan").Saving().TitleSize(120)) {
  tag_STRU_NAS_STATUS_PARAM& s = status_;
  tag_STRU_NAS_RECORDSCH_PARAM& p = plan_;
  Read(kNasGetStatus, s);
  Read(kNasGetRecordSchedule, p);

  // The button is made once here. The dress for the state row puts it into whichever cell shows
  // that row.
  format_ = std::make_shared<Button>(ButtonType::kCustom, Rect(0, 0, 80, 40));
  format_->SetTitle(Localized("loc_Format"));
  format_->SetTitleColor(Color::Blue());
  format_->SetCornerRadius(10);
  format_->SetBorderWidth(1);
  format_->SetBorderColor(Color::Blue());
  format_->SetTag(kFormatButtonTag);
  format_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { FormatClick(); });

  FormSection& rows = Section();
  // Both info rows share a cell kind, so each dresses it its own way: the
  // state row has the format button, and a narrower title leaves its text
  // room beside it.
  const auto dress = [this](bool with_button) {
    return [this, with_button](TableViewCell& cell) {
      // Each cell is dressed with its title at 95 wide with the button and 130 without, and the
      // value label starts 10 points after the title. With the title at x 15, the value starts at
      // 120 with the button and 155 without. A null accessory removes a button a reused cell may
      // carry.
      auto* info = dynamic_cast<QVTWVRInfoCell*>(&cell);
      if (!info) return;
      cell.SetAccessoryView(with_button ? format_ : nullptr);
      const double title = with_button ? 95 : 130;
      Rect t = info->QVTWVRTitleLabel->frame();
      t.size.width = title;
      info->QVTWVRTitleLabel->SetFrame(t);
      Rect v = info->QVTWVRInfoLabel->frame();
      v.origin.x = t.MinX() + title + 10;
      info->QVTWVRInfoLabel->SetFrame(v);
      cell.SetNeedsLayout();
    };
  };
  rows.Status("loc_HardDiskCapacity", [&s] { return std::to_string(s.sdtotal) + " G"; }).Cell(kInfo).Dress(dress(false));
  // Only the first disk's state is shown. A code without text shows an empty localised string.
  rows.Status("loc_HardDiskStatus", [&s] { return Localized(HardDiskStatusText(s.harddiskstatus_n[0])); })
      .Cell(kInfo)
      .Dress(dress(true));
  rows.Switch("loc_VideoOverlap", p.cover_enable).Colon(false).Tag(2);
  rows.Switch("loc_SoundRecording", p.audio_record_enable).Colon(false).Tag(3);
  const char* cameras[] = {"loc_FirstCamera", "loc_SecondCamera", "loc_ThirdCamera", "loc_FourthCamera"};
  for (int i = 0; i < kNasChannelCount; ++i) {
    // Tags continue from 4, one per camera.
    rows.Switch(cameras[i], p.camera_record_enable[i]).Colon(false).Tag(4 + i);
  }
  rows.Switch(
          "loc_TimingVideo", [&p] { return p.time_record_enable != 0; },
          [&p](bool on) { p.time_record_enable = p.time_schedule_enable = on ? 1 : 0; })
      .Colon(false)
      .Tag(8);
  rows.Switch(
          "loc_AllSelect", [this] { return JudgeWhetherAllSelected(); }, [&p](bool on) { SetWords(p.schedule, on); })
      .Colon(false)
      .Tag(9)
      .VisibleIf([&p] { return p.time_record_enable != 0; });
  Write(kNasSetRecordSchedule, p);
}

std::string QVTWVRVideoProgramController::HardDiskStatusText(int32_t status) {
  // Only codes 0, 1, 2 and 10 have text; every other code gives "".
  switch (status) {
    case 0: return "loc_PartitionNoExist";
    case 1: return "loc_PartitionUnformatted";
    case 2: return "loc_DamageIndexTable";
    case 10: return "loc_Normal";
    default: return "";
  }
}

bool QVTWVRVideoProgramController::JudgeWhetherAllSelected() const { return AllWords(plan_.schedule, kAllSlots); }

bool QVTWVRVideoProgramController::BeforeWrites() {
  // With timed recording off, the schedule goes out empty whatever words the page left.
  if (plan_.time_record_enable == 0) SetWords(plan_.schedule, false);
  return true;
}

void QVTWVRVideoProgramController::FormatClick() {
  auto alert = std::make_shared<AlertView>("", Localized("loc_FormatHardDisk"), this, Localized("loc_Cancel"),
                                           std::vector<std::string>{Localized("loc_Determine")});
  alert->Show();
}

void QVTWVRVideoProgramController::ClickedButtonAtIndex(AlertView& /*alert*/, int index) {
  // Only button index 1 formats. Each confirmation sends one format command at once, separate from
  // Done.
  if (index != 1) return;
  NasFormatDiskParam format{};
  format.initialdisk = 1;
  SendOrSay(kNasSetFormatDisk, format);
}

// ---------------------------------------------------------------- alarm service

QVTWVRAlarmServiceController::QVTWVRAlarmServiceController(const AppServices& services, int32_t ServiceIndex)
    : QVTWVRSettingsForm(services, ServiceIndex, Options::Titled("loc_AlarmService").Saving().TitleSize(100)) {
  tag_STRU_NAS_ALARM_PARAM& a = alarm_;
  // After the read, the schedule switch starts from the words and the armed state is worked out
  // again.
  Read(kNasGetAlarm, a, [this] {
    scheduled_ = JudgeScheduleWhetherOpen();
    UpdateArmed();
  });
  const auto armed = [this] { return armed_; };
  // Makes a setter that stores a chosen value into the given field of alarm_.
  const auto level = [](int32_t& field) {
    return [&field](int32_t v) { field = v; };
  };

  FormSection& arm = Section().HeaderHeight(20);
  for (int i = 0; i < kNasChannelCount; ++i) {
    // Each switch keeps a pointer to its own channel word in alarm_ and works out the armed state
    // again on every change.
    int32_t* channel = &a.cameraenable[i];
    arm.Switch(
           "loc_AllowAlarm" + std::to_string(i), [channel] { return *channel != 0; },
           [this, channel](bool on) {
             *channel = on ? 1 : 0;
             UpdateArmed();
           })
        .Colon(false);
  }
  arm.Switch(
         "loc_AlarmJoin", [&a] { return a.input_armed != 0; },
         [this, &a](bool on) {
           a.input_armed = on ? 1 : 0;
           UpdateArmed();
         })
      .Colon(false);
  arm.Value("loc_TriggerLevel", [&a] { return ChoiceText(InputLevelOptionTable, a.input_level); })
      .Cell(kInfo)
      .Colon(false)
      .Opens("Ioin_level", level(a.input_level))
      .VisibleIf(armed);

  FormSection& event = Section("loc_AlarmTriggerEvent").HeaderHeight(20);
  event.Switch("loc_IOLinkage", a.linkage_enable).Colon(false);
  event.Value("loc_OutputLevel", [&a] { return ChoiceText(OutputLevelOptionTable, a.output_level); })
      .Cell(kInfo)
      .Colon(false)
      .Opens("Ioout_level", level(a.output_level));
  event.Switch("loc_MailNotification", a.mail_enable).Colon(false);

  FormSection& when = Section("loc_DeploymentTime").HeaderHeight(20);
  // scheduled_ belongs to the page alone. Turning it off hides the select-all row but leaves the
  // words, so they are sent as they are.
  when.Switch("loc_Schedule", [this] { return scheduled_; }, [this](bool on) { scheduled_ = on; }).Colon(false);
  when.Switch("loc_AllSelect", [this] { return JudgeWhetherAllSelected(); }, [&a](bool on) { SetWords(a.schedule, on); })
      .Colon(false)
      .VisibleIf([this] { return scheduled_; });
  Write(kNasSetAlarm, a);
}

void QVTWVRAlarmServiceController::UpdateArmed() {
  const auto& c = alarm_.cameraenable;
  // The page counts as armed when the input is armed or any channel word is non-zero.
  armed_ = alarm_.input_armed != 0 || std::any_of(std::begin(c), std::end(c), [](int32_t v) { return v != 0; });
}

bool QVTWVRAlarmServiceController::JudgeWhetherAllSelected() const { return AllWords(alarm_.schedule, kAllSlots); }

bool QVTWVRAlarmServiceController::JudgeScheduleWhetherOpen() const {
  const auto& w = alarm_.schedule;
  // A word counts only when it is full: a partial word such as 0x0000FFFF does not open the
  // schedule.
  return std::any_of(std::begin(w), std::end(w), [](int32_t v) { return v == kAllSlots; });
}

int QVTWVRAlarmServiceController::NumberOfSections(TableView& table) {
  // While unarmed, only the first section shows, which hides the event and schedule sections.
  return armed_ ? QVTWVRSettingsForm::NumberOfSections(table) : 1;
}

}  // namespace qvt
