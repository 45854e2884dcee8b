// The WVR's access-point, clock, mail, recording-plan and alarm-service
// pages with a fake recorder: which rows show for which record, what the
// option pages and switches change, and what Done (and the clock's
// phone-time button, the format alert) sends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/kit/form_text.h"
#include "app/kit/option_tables.h"
#include "app/kit/settings_cells.h"
#include "app/kit/settings_form.h"
#include "app/shell/shared_cells.h"
#include "app/shell/vep_hud.h"
#include "app/wvr/wvr_option_page.h"
#include "app/wvr/wvr_service_pages.h"
#include "device/device_codes.h"
#include "platform/ui/alert.h"
#include "platform/ui/driver.h"
#include "platform/ui/localization.h"
#include "sdk/wvr/nas_command.h"
#include "testing/fakes/record_of.h"
#include "tests/app/wvr/wvr_test_util.h"

namespace {

using namespace qvt;
using namespace std::chrono_literals;
using screen_world::ScreenWorld;
using settings_test::Stack;
using ui::Localized;

// All 32 bits set, held as an int32_t, which makes it -1.
constexpr int32_t kAll = static_cast<int32_t>(0xFFFFFFFFu);

using fakes::RecordOf;

// Pushes one settings page at a time onto the fixture's stack and reads and drives its table rows.
class WVRPages : public wvr_test::FakeWVRPages {
 protected:
  template <class Page>
  std::shared_ptr<Page> Open() {
    // Builds the page from the world's services. page_ is the raw pointer the helpers below act
    // on, and the returned shared pointer lets a test call the page's own methods.
    auto page = std::make_shared<Page>(world_.services(), 0);
    stack_.Push(page);
    page_ = page.get();
    return page;
  }
  ui::TableView& Table() { return *page_->table(); }
  // The row count of each section, in order.
  std::vector<int> Rows() {
    std::vector<int> rows;
    for (int s = 0; s < Table().NumberOfSections(); ++s) rows.push_back(Table().NumberOfRows(s));
    return rows;
  }
  template <class Cell>
  Cell* CellAt(ui::IndexPath path) {
    // Scrolls to the row and lays out first, so the cell has been made before it is fetched. The
    // dynamic_cast gives null for a cell of another type.
    Table().ScrollToRow(path, ui::TableViewScrollPosition::kNone, false);
    Table().LayoutIfNeeded();
    return dynamic_cast<Cell*>(Table().CellForRow(path));
  }
  std::string Value(ui::IndexPath path) { return wvr_test::ValueRow(Table(), path).second; }
  bool SwitchOn(ui::IndexPath path) {
    // False when the row is not a switch cell, so a missing switch reads as off.
    auto* cell = CellAt<QVTMailSwitchCell>(path);
    return cell && cell->MailSwitch->on();
  }
  void Toggle(ui::IndexPath path) {
    auto* cell = CellAt<QVTMailSwitchCell>(path);
    ASSERT_NE(cell, nullptr) << path.section << "," << path.row;
    world_.driver().Tap(*cell->MailSwitch);
    world_.driver().RunUntilIdle();
  }
  // Opens the option page of a row and picks one of its rows.
  void Pick(ui::IndexPath path, int option_row) {
    Table().ScrollToRow(path, ui::TableViewScrollPosition::kNone, false);
    world_.driver().SelectRow(Table(), path.section, path.row);
    world_.driver().FinishAnimations();
    auto* options = dynamic_cast<QVTWVROptionController*>(stack_.Top());
    // The row must open an option page, and picking an option must return to the page.
    ASSERT_NE(options, nullptr);
    world_.driver().SelectRow(*options->OptionTable(), 0, option_row);
    world_.driver().FinishAnimations();
    ASSERT_EQ(stack_.Top(), page_);
  }
  // Scrolls the row of a field into sight.
  void ShowField(int tag) {
    auto* form = dynamic_cast<QVTSettingsForm*>(page_);
    FormRow* row = form ? form->RowTagged(tag) : nullptr;
    const auto path = row ? form->PathOf(*row) : std::nullopt;
    // Does nothing when the page is not a form or has no row with that tag.
    if (!path) return;
    Table().ScrollToRow(*path, ui::TableViewScrollPosition::kNone, false);
    Table().LayoutIfNeeded();
  }
  void Retype(int tag, const std::string& text) {
    ShowField(tag);
    ui::TextField& field = world_.driver().Get<ui::TextField>("TableView/TextField#" + std::to_string(tag));
    world_.driver().Tap(field);
    while (!field.text().empty()) field.DeleteBackward();
    world_.driver().Type(field, text);
    world_.driver().PressReturn();
    world_.driver().FinishAnimations();
  }
  std::string FieldShown(int tag) {
    ShowField(tag);
    return world_.driver().Get<ui::TextField>("TableView/TextField#" + std::to_string(tag)).text();
  }
  template <class R>
  R Sent(const std::string& call) {
    // Expects exactly one SetParam call, with this text, since the calls were cleared. It decodes
    // the last sent record, or returns a zeroed R when nothing was sent.
    EXPECT_EQ(wvr_->CallsOf("SetParam"), std::vector<std::string>{call});
    if (wvr_->SetRecords().empty()) return R{};
    return RecordOf<R>(wvr_->SetRecords().back());
  }
  void Picture(const std::string& name) {
    // Scrolls to the top before saving the picture, so each picture starts at the first row.
    Table().SetContentOffset({0, 0});
    world_.driver().SavePicture(wvr_test::PictureDir() / (name + ".png"));
  }

  QVTSettingsPage* page_ = nullptr;
};

// ---------------------------------------------------------------- access point

tag_STRU_NAS_APWIFI_PARAM ApRecord(int32_t enable) {
  // An access-point record with the given enable flag and fixed values for every other field.
  tag_STRU_NAS_APWIFI_PARAM a{};
  a.enable = enable;
  a.encrypt = 2;
  std::strcpy(a.ssid, "WVR_AP");
  std::strcpy(a.psk, "ap-key");
  a.channel = 6;
  std::strcpy(a.ipaddr, "127.0.8.1");
  std::strcpy(a.mask, "255.255.255.0");
  a.mode = 1;
  std::strcpy(a.startip, "127.0.8.100");
  std::strcpy(a.endip, "127.0.8.200");
  return a;
}

TEST_F(WVRPages, AccessPointRowsFollowTheSwitchAndDoneSendsTheRecord) {
  Open<QVTWVRAPSetController>();
  EXPECT_EQ(wvr_->CallsOf("GetParam"), std::vector<std::string>{"GetParam 8461"});
  // Done before the record has arrived sends nothing and leaves the page on the stack.
  Done();
  EXPECT_TRUE(wvr_->CallsOf("SetParam").empty()) << "Done before the answer does nothing";
  EXPECT_EQ(stack_.Top(), page_);
  Answer(&QVTWVRParamDelegate::WVRApParam, ApRecord(0));
  // With the access point off, only the switch row shows. Turning it on shows all ten rows.
  EXPECT_EQ(Rows(), std::vector<int>{1});
  EXPECT_FALSE(SwitchOn({0, 0}));
  Toggle({0, 0});
  ASSERT_EQ(Rows(), std::vector<int>{10});
  EXPECT_EQ(FieldShown(1), "WVR_AP");
  EXPECT_EQ(Value({0, 2}), "6");
  // mode 1 shows as Adhoc, and encrypt 2 shows as WPA-PSK AES.
  EXPECT_EQ(Value({0, 3}), "Adhoc");
  EXPECT_EQ(Value({0, 4}), "WPA-PSK AES");
  EXPECT_EQ(FieldShown(5), "ap-key");
  EXPECT_TRUE(world_.driver().Get<ui::TextField>("TableView/TextField#5").secure_text_entry());
  EXPECT_EQ(FieldShown(7), "127.0.8.100");
  Picture("ap");

  // Option row 4 gives WPA2-PSK AES, sent as encrypt 4. Option row 0 gives Infra, sent as mode 0.
  Pick({0, 4}, 4);
  EXPECT_EQ(Value({0, 4}), "WPA2-PSK AES");
  Pick({0, 3}, 0);
  EXPECT_EQ(Value({0, 3}), "Infra");
  Retype(1, "Loop AP");
  EXPECT_GT(static_cast<QVTWVRAPSetController*>(page_)->KeptKeyboardHeight(), 0) << "the keyboard shown was kept";
  Retype(9, "255.255.0.0");
  // Typed and not ended: Done ends the editing and keeps the text.
  ShowField(5);
  ui::TextField& key = world_.driver().Get<ui::TextField>("TableView/TextField#5");
  world_.driver().Tap(key);
  while (!key.text().empty()) key.DeleteBackward();
  world_.driver().Type(key, "new key");
  Done();
  // A successful Done pops the page, leaving a stack depth of 1.
  EXPECT_EQ(stack_.Depth(), 1u);
  const auto sent = Sent<tag_STRU_NAS_APWIFI_PARAM>("SetParam 8201 272");
  EXPECT_EQ(sent.enable, 1);
  EXPECT_EQ(sent.encrypt, 4);
  EXPECT_EQ(sent.mode, 0);
  EXPECT_EQ(FieldText(sent.ssid), "Loop AP");
  EXPECT_EQ(FieldText(sent.psk), "new key");
  EXPECT_EQ(FieldText(sent.mask), "255.255.0.0");
  // Fields the test did not touch go out as they were read.
  EXPECT_EQ(FieldText(sent.ipaddr), "127.0.8.1");
  EXPECT_EQ(sent.channel, 6);
}

TEST_F(WVRPages, AccessPointOffKeepsTheOtherFields) {
  Open<QVTWVRAPSetController>();
  Answer(&QVTWVRParamDelegate::WVRApParam, ApRecord(1));
  ASSERT_EQ(Rows(), std::vector<int>{10});
  Toggle({0, 0});
  // Turning the access point off hides its rows, but Done still sends their values as read, with
  // only enable changed to 0.
  EXPECT_EQ(Rows(), std::vector<int>{1});
  Done();
  const auto sent = Sent<tag_STRU_NAS_APWIFI_PARAM>("SetParam 8201 272");
  EXPECT_EQ(sent.enable, 0);
  EXPECT_EQ(FieldText(sent.ssid), "WVR_AP");
  EXPECT_EQ(FieldText(sent.endip), "127.0.8.200");
}

// ---------------------------------------------------------------- clock

tag_STRU_NAS_DATETIME_PARAM ClockRecord(int32_t now, int32_t tz) {
  tag_STRU_NAS_DATETIME_PARAM c{};
  c.now = now;
  c.tz = tz;
  c.ntp_enable = 0;
  std::strcpy(c.ntp_svr, "time.loopback.test");
  c.ntp_interval = 24;
  return c;
}

TEST_F(WVRPages, ClockShowsTheWVRsLocalTimeAndZone) {
  EXPECT_EQ(QVTWVRDeviceClockController::GetTimeZone(-28800), "loc_BeijingSingaporeTaipei");
  // A zone offset missing from the table gives an empty key.
  EXPECT_EQ(QVTWVRDeviceClockController::GetTimeZone(12345), "");
  Open<QVTWVRDeviceClockController>();
  EXPECT_EQ(wvr_->CallsOf("GetParam"), std::vector<std::string>{"GetParam 8452"});
  // 2024-03-09 22:13:20 UTC, eight hours east of GMT.
  Answer(&QVTWVRParamDelegate::WVRDateParam, ClockRecord(1710022400, -28800));
  ASSERT_EQ(Rows(), std::vector<int>{5});
  // The shown time is now minus tz, so tz -28800 moves the time 28800 seconds later, and the zone
  // row names that offset.
  EXPECT_EQ(Value({0, 0}), "2024-03-10 06:13:20");
  EXPECT_EQ(Value({0, 1}), Localized("loc_BeijingSingaporeTaipei"));
  EXPECT_FALSE(SwitchOn({0, 2}));
  EXPECT_EQ(Value({0, 3}), "time.loopback.test");
  EXPECT_TRUE(world_.driver().Exists("TableView/Button[loc_LocalTiming]"));
  Picture("clock");
  world_.driver().Advance(90s);
  // The time is not advanced on the page: 90 seconds later it still shows the value read.
  EXPECT_EQ(Value({0, 0}), "2024-03-10 06:13:20") << "the time read stays";
  // Epoch 0 with tz 3600 shows one hour before the epoch, which confirms that tz is subtracted.
  EXPECT_EQ(QVTWVRDeviceClockController::DeviceTimeText(0, 3600), "1969-12-31 23:00:00");
}

TEST_F(WVRPages, ClockDoneSendsTheZoneAndServerWithoutATime) {
  Open<QVTWVRDeviceClockController>();
  Answer(&QVTWVRParamDelegate::WVRDateParam, ClockRecord(1710022400, -28800));
  Pick({0, 1}, 0);
  EXPECT_EQ(Value({0, 1}), Localized(TimeZoneOptionTable[0].label));
  Pick({0, 3}, 1);
  EXPECT_EQ(Value({0, 3}), NtpServerOptionTable[1].label);
  Toggle({0, 2});
  Done();
  EXPECT_EQ(stack_.Depth(), 1u);
  const auto sent = Sent<tag_STRU_NAS_DATETIME_PARAM>("SetParam 8198 84");
  // Done sends no time (now 0), the picked zone value, the switched-on NTP flag and the picked
  // server's label. The interval goes as 0, not as the 24 read.
  EXPECT_EQ(sent.now, 0);
  EXPECT_EQ(sent.tz, TimeZoneOptionTable[0].value);
  EXPECT_EQ(sent.ntp_enable, 1);
  EXPECT_EQ(FieldText(sent.ntp_svr), NtpServerOptionTable[1].label);
  EXPECT_EQ(sent.ntp_interval, 0);
}

TEST_F(WVRPages, ThePhoneTimeButtonSendsThePhonesTimeAndZone) {
  auto page = Open<QVTWVRDeviceClockController>();
  // Stubs the phone's zone offset to +3600. The sent tz is its negation, -3600, in the same sign
  // as the record.
  page->SetZoneOffset([](std::chrono::system_clock::time_point) { return std::chrono::seconds(3600); });
  Answer(&QVTWVRParamDelegate::WVRDateParam, ClockRecord(1710022400, -28800));
  world_.driver().Tap("TableView/Button[loc_LocalTiming]");
  world_.driver().FinishAnimations();
  EXPECT_EQ(stack_.Depth(), 1u);
  const auto sent = Sent<tag_STRU_NAS_DATETIME_PARAM>("SetParam 8198 84");
  const auto wall = world_.clock().WallNow().time_since_epoch();
  // The sent time is the fake wall clock in whole seconds, and the page pops after the send.
  EXPECT_EQ(sent.now, std::chrono::duration_cast<std::chrono::seconds>(wall).count());
  EXPECT_EQ(sent.tz, -3600);
  EXPECT_EQ(sent.ntp_enable, 1);
  EXPECT_EQ(FieldText(sent.ntp_svr), "time.loopback.test");
}

// ---------------------------------------------------------------- mail

tag_STRU_NAS_MAIL_PARAM MailRecord(const char* user) {
  // A password is set only when the user name is not empty, so MailRecord("") describes a record
  // with login off.
  tag_STRU_NAS_MAIL_PARAM m{};
  std::strcpy(m.server, "smtp.loopback.test");
  m.port = 587;
  std::strcpy(m.username, user);
  std::strcpy(m.password, *user ? "mail pw" : "");
  m.ssl = 2;
  std::strcpy(m.sender, "wvr@loopback.test");
  std::strcpy(m.receiver2, "me@loopback.test");
  return m;
}

TEST_F(WVRPages, MailLoginRowsFollowTheAnswerAndTheSwitch) {
  auto page = Open<QVTWVRMailSetController>();
  EXPECT_EQ(wvr_->CallsOf("GetParam"), std::vector<std::string>{"GetParam 8458"});
  Done();
  EXPECT_TRUE(wvr_->CallsOf("SetParam").empty()) << "Done before the answer does nothing";
  Answer(&QVTWVRParamDelegate::WVREmailParam, MailRecord(""));
  // An empty user name leaves login off: 5 and 4 rows. A user name turns login on and adds two
  // rows to the first section, 7 and 4.
  EXPECT_EQ(Rows(), (std::vector<int>{5, 4}));
  EXPECT_FALSE(page->isAuth());
  EXPECT_FALSE(SwitchOn({0, 3}));
  stack_.Pop();
  page = Open<QVTWVRMailSetController>();
  Answer(&QVTWVRParamDelegate::WVREmailParam, MailRecord("wvr"));
  EXPECT_EQ(Rows(), (std::vector<int>{7, 4}));
  EXPECT_TRUE(SwitchOn({0, 3}));
  EXPECT_EQ(Value({0, 1}), "smtp.loopback.test");
  // ssl 2 shows as TLS, in the row labelled "SSL:".
  EXPECT_EQ(Value({0, 4}), "TLS");
  EXPECT_EQ(FieldShown(6), "me@loopback.test");
  EXPECT_EQ(wvr_test::ValueRow(Table(), {0, 4}).first, "SSL:");
  Picture("mail");
}

TEST_F(WVRPages, MailPresetPortAndLoginOff) {
  Open<QVTWVRMailSetController>();
  Answer(&QVTWVRParamDelegate::WVREmailParam, MailRecord("wvr"));
  Pick({0, 1}, 0);
  EXPECT_EQ(Value({0, 1}), SmtpServerOptionTable[0].text);
  // The preset server fills port 465 but leaves the SSL mode as read.
  EXPECT_EQ(FieldShown(2), "465");
  EXPECT_EQ(Value({0, 4}), "TLS") << "the preset leaves the SSL mode";
  const struct {
    const char* text;
    int32_t port;
  } ports[] = {{"25abc", 25}, {"abc", 0}, {"2525", 2525}};
  for (const auto& p : ports) {
    Retype(2, p.text);
    EXPECT_EQ(static_cast<QVTWVRMailSetController*>(page_)->MailParam().port, p.port) << p.text;
  }
  Toggle({0, 3});
  // Switching login off drops the two login rows, and the send then clears the user name and
  // password that were read.
  EXPECT_EQ(Rows(), (std::vector<int>{5, 4}));
  Retype(8, "you@loopback.test");
  Done();
  EXPECT_EQ(stack_.Depth(), 1u);
  const auto sent = Sent<tag_STRU_NAS_MAIL_PARAM>("SetParam 8196 520");
  EXPECT_EQ(FieldText(sent.server), SmtpServerOptionTable[0].text);
  EXPECT_EQ(sent.port, 2525);
  EXPECT_EQ(sent.ssl, 2);
  EXPECT_EQ(FieldText(sent.username), "") << "login off sends no login";
  EXPECT_EQ(FieldText(sent.password), "");
  // Field tag 8 is the receiver that is sent as receiver4.
  EXPECT_EQ(FieldText(sent.receiver4), "you@loopback.test");
  EXPECT_EQ(FieldText(sent.sender), "wvr@loopback.test");
}

// ---------------------------------------------------------------- recording plan

tag_STRU_NAS_RECORDSCH_PARAM PlanRecord(int32_t timed, int32_t word) {
  // A recording-plan record with every schedule word set to the given value.
  tag_STRU_NAS_RECORDSCH_PARAM p{};
  p.cover_enable = 1;
  p.time_record_enable = timed;
  p.camera_record_enable[2] = 1;
  p.motion_record_enable = 7;
  p.gpio_record_enable = 3;
  for (int32_t& w : p.schedule) w = word;
  return p;
}

tag_STRU_NAS_STATUS_PARAM DiskRecord(int32_t total, int32_t state) {
  tag_STRU_NAS_STATUS_PARAM s{};
  s.sdtotal = total;
  s.harddiskstatus_n[0] = state;
  return s;
}

TEST_F(WVRPages, RecordPlanRowsAndTheDiskState) {
  Open<QVTWVRVideoProgramController>();
  // The page reads the plan and the disk status.
  EXPECT_EQ(wvr_->CallsOf("GetParam"), (std::vector<std::string>{"GetParam 8449", "GetParam 8455"}));
  Answer(&QVTWVRParamDelegate::WVRDeviceStatusParam, DiskRecord(931, 10));
  // The disk answer alone ends the waiting, before the plan has arrived.
  EXPECT_FALSE(page_->IsWaiting()) << "shown with the first answer";
  // The disk size is shown in whole G, and state 10 shows as normal.
  EXPECT_EQ(Value({0, 0}), "931 G");
  EXPECT_EQ(Value({0, 1}), Localized("loc_Normal"));
  Answer(&QVTWVRParamDelegate::WVRRecordScheduleParam, PlanRecord(0, 0x0F0F));
  EXPECT_EQ(Rows(), std::vector<int>{9});
  EXPECT_TRUE(SwitchOn({0, 2}));
  EXPECT_TRUE(SwitchOn({0, 6}));
  EXPECT_FALSE(SwitchOn({0, 5}));
  EXPECT_TRUE(world_.driver().Exists("TableView/Button[loc_Format]"));
  Picture("record_plan");
  const std::pair<int32_t, std::string> states[] = {
      {0, "loc_PartitionNoExist"}, {1, "loc_PartitionUnformatted"}, {2, "loc_DamageIndexTable"}, {5, ""}};
  for (const auto& [state, key] : states) {
    EXPECT_EQ(QVTWVRVideoProgramController::HardDiskStatusText(state), key) << state;
  }
  // Timed recording off: the words go out empty whatever was read.
  Toggle({0, 4});
  Done();
  const auto sent = Sent<tag_STRU_NAS_RECORDSCH_PARAM>("SetParam 8199 124");
  EXPECT_EQ(sent.camera_record_enable[0], 1);
  EXPECT_EQ(sent.time_record_enable, 0);
  EXPECT_EQ(sent.motion_record_enable, 7) << "never changed here";
  EXPECT_EQ(sent.gpio_record_enable, 3);
  for (int32_t w : sent.schedule) EXPECT_EQ(w, 0);
}

TEST_F(WVRPages, RecordPlanTimedRecordingWithEverySlot) {
  Open<QVTWVRVideoProgramController>();
  Answer(&QVTWVRParamDelegate::WVRRecordScheduleParam, PlanRecord(0, 0x0F0F));
  Toggle({0, 8});
  // Turning on row 8 adds row 9. That row starts off, because 0x0F0F does not set every slot.
  ASSERT_EQ(Rows(), std::vector<int>{10});
  EXPECT_FALSE(SwitchOn({0, 9})) << "not every word selects every slot";
  Toggle({0, 9});
  EXPECT_TRUE(SwitchOn({0, 9}));
  Picture("record_plan_timed");
  Done();
  const auto sent = Sent<tag_STRU_NAS_RECORDSCH_PARAM>("SetParam 8199 124");
  EXPECT_EQ(sent.time_record_enable, 1);
  EXPECT_EQ(sent.time_schedule_enable, 1);
  // With every slot chosen, each schedule word goes out as kAll and time_schedule_enable as 1.
  for (int32_t w : sent.schedule) EXPECT_EQ(w, kAll);
}

TEST_F(WVRPages, FormattingAsksFirstAndSendsOnce) {
  Open<QVTWVRVideoProgramController>();
  Answer(&QVTWVRParamDelegate::WVRDeviceStatusParam, DiskRecord(931, 1));
  world_.driver().Tap("TableView/Button[loc_Format]");
  ASSERT_NE(world_.driver().TopDialog(), nullptr);
  world_.driver().SavePicture(wvr_test::PictureDir() / "record_plan_format.png");
  world_.driver().PressAlertButton(Localized("loc_Cancel"));
  world_.driver().RunUntilIdle();
  // Cancelling the format alert sends nothing.
  EXPECT_TRUE(wvr_->CallsOf("SetParam").empty());
  world_.driver().Tap("TableView/Button[loc_Format]");
  world_.driver().PressAlertButton(Localized("loc_Determine"));
  world_.driver().RunUntilIdle();
  // Confirming sends one format record with initialdisk 1.
  const auto sent = Sent<NasFormatDiskParam>("SetParam 8206 12");
  EXPECT_EQ(sent.initialdisk, 1);
  EXPECT_EQ(stack_.Top(), page_) << "the page stays";
  // The page stays open and makes no reads beyond the two it made when it opened.
  EXPECT_EQ(wvr_->CallsOf("GetParam").size(), 2u) << "and reads nothing again";
}

// ---------------------------------------------------------------- alarm service

tag_STRU_NAS_ALARM_PARAM AlarmRecord() {
  // An alarm record that is not armed, with an input level of 1 and an output level of 0.
  tag_STRU_NAS_ALARM_PARAM a{};
  a.record_cover_enable = 1;
  a.pir = 1;
  a.preset_sit = 3;
  a.input_level = 1;
  a.linkage_enable = 1;
  a.output_level = 0;
  a.upload_interval = 5;
  return a;
}

TEST_F(WVRPages, AlarmServiceSectionsFollowTheArming) {
  auto page = Open<QVTWVRAlarmServiceController>();
  EXPECT_EQ(wvr_->CallsOf("GetParam"), std::vector<std::string>{"GetParam 8457"});
  Answer(&QVTWVRParamDelegate::WVRAlarmParam, AlarmRecord());
  // Unarmed, the page shows one section of 5 rows. Arming shows three sections, of 6, 3 and 1
  // rows.
  EXPECT_EQ(Rows(), std::vector<int>{5});
  EXPECT_FALSE(page->IsArmed());
  Picture("alarm_service_off");
  Toggle({0, 2});
  ASSERT_EQ(Rows(), (std::vector<int>{6, 3, 1}));
  // input_level 1 shows as high level, and output_level 0 shows as low.
  EXPECT_EQ(Value({0, 5}), Localized("loc_HighLevel"));
  EXPECT_EQ(Value({1, 1}), Localized("loc_Low"));
  EXPECT_TRUE(SwitchOn({1, 0}));
  Picture("alarm_service");
  Pick({0, 5}, 0);
  // Option row 0 sets input_level to 0.
  EXPECT_EQ(page->AlarmParam().input_level, 0);
  Toggle({1, 2});
  Toggle({0, 2});
  EXPECT_EQ(Rows(), std::vector<int>{5}) << "disarmed again";
  Done();
  const auto sent = Sent<tag_STRU_NAS_ALARM_PARAM>("SetParam 8205 152");
  EXPECT_EQ(sent.cameraenable[2], 0);
  EXPECT_EQ(sent.input_level, 0);
  // mail_enable was switched in a section that is hidden again, and the value is still sent.
  EXPECT_EQ(sent.mail_enable, 1) << "hidden values stay and go";
  EXPECT_EQ(sent.linkage_enable, 1);
  EXPECT_EQ(sent.pir, 1) << "untouched fields as read";
  EXPECT_EQ(sent.preset_sit, 3);
  EXPECT_EQ(sent.upload_interval, 5);
  EXPECT_EQ(sent.record_cover_enable, 1);
}

TEST_F(WVRPages, AlarmServiceScheduleSwitchIsTheScreensOwn) {
  const struct {
    std::vector<int32_t> words;  // the first words; the rest 0
    bool scheduled;
  } cases[] = {{{}, false}, {{0x7FFFFFFF, 1, 2}, false}, {{0, 0, kAll}, true}};
  for (const auto& c : cases) {
    tag_STRU_NAS_ALARM_PARAM a = AlarmRecord();
    a.input_armed = 1;
    std::copy(c.words.begin(), c.words.end(), a.schedule);
    auto page = Open<QVTWVRAlarmServiceController>();
    Answer(&QVTWVRParamDelegate::WVRAlarmParam, a);
    EXPECT_EQ(page->IsScheduled(), c.scheduled);
    // Being scheduled adds a second row to the third section.
    EXPECT_EQ(Rows(), (std::vector<int>{6, 3, c.scheduled ? 2 : 1}));
    stack_.Pop();
  }
  tag_STRU_NAS_ALARM_PARAM a = AlarmRecord();
  a.cameraenable[0] = 1;
  a.schedule[4] = kAll;
  a.schedule[5] = 0x00FF;
  auto page = Open<QVTWVRAlarmServiceController>();
  Answer(&QVTWVRParamDelegate::WVRAlarmParam, a);
  // One all-ones word and one partial word: the every-slot switch starts off.
  EXPECT_FALSE(SwitchOn({2, 1}));
  Toggle({2, 0});
  EXPECT_EQ(Rows(), (std::vector<int>{6, 3, 1}));
  Done();
  auto sent = Sent<tag_STRU_NAS_ALARM_PARAM>("SetParam 8205 152");
  // Turning the screen's schedule switch off changes only the screen: the words are sent as they
  // were read.
  EXPECT_EQ(sent.schedule[4], kAll) << "the words go as they were";
  EXPECT_EQ(sent.schedule[5], 0x00FF);

  wvr_->ClearCalls();
  page = Open<QVTWVRAlarmServiceController>();
  Answer(&QVTWVRParamDelegate::WVRAlarmParam, a);
  Toggle({2, 1});
  // Turning the every-slot switch on sends every schedule word as kAll.
  EXPECT_TRUE(SwitchOn({2, 1}));
  Done();
  sent = Sent<tag_STRU_NAS_ALARM_PARAM>("SetParam 8205 152");
  for (int32_t w : sent.schedule) EXPECT_EQ(w, kAll);
}

}  // namespace
