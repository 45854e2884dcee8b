// The WVR settings with fake recorders: the option page's nine lists and
// what a pick hands back, the menu (its rows, the pages it opens, leaving on
// a device-list refresh and in the background), the information rows, the
// Wi-Fi page's pick and Done (an open network's empty key, a 64-byte name,
// a refused write), the users page (an operator change pops, an
// administrator change waits for the verdict and stores the new login) and
// the smart plug's switch.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/settings/form_text.h"
#include "app/settings/settings_cells.h"
#include "app/shell/shared_cells.h"
#include "app/shell/vep_hud.h"
#include "app/wvr/wifi_switch_controller.h"
#include "app/wvr/wvr_option_page.h"
#include "app/wvr/wvr_set_up_controller.h"
#include "app/wvr/wvr_settings_pages.h"
#include "app/wvr/wvr_wifi_set_controller.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "platform/ui/application.h"
#include "platform/ui/driver.h"
#include "platform/ui/localization.h"
#include "sdk/wvr/nas_api_types.h"
#include "sdk/wvr/nas_command.h"
#include "testing/fakes/record_of.h"
#include "tests/app/wvr/wvr_test_util.h"

namespace {

using namespace qvt;
using namespace std::chrono_literals;
using screen_world::ScreenWorld;
using settings_test::Stack;
using ui::Localized;

using fakes::RecordOf;

// Fixture over the fake-WVR pages that also acts as the option page's delegate. Each hand-back is
// recorded as "page value" in returned_, so tests compare plain strings.
class WVRSettings : public wvr_test::FakeWVRPages, public QVTWVROptionDelegate {
 protected:
  void ReturnOptionWith(int32_t value, const std::string& page_name) override {
    returned_.push_back(page_name + " " + std::to_string(value));
  }

  std::vector<std::string> returned_;
};

// ---------------------------------------------------------------- option page

TEST_F(WVRSettings, OptionPagesListTheirTablesAndHandBackTheRowsValue) {
  // Each case gives the page name, its row count, the first row's text and the value handed back
  // for the last row. For example, TimeZone has 29 rows, and its last row gives -43200.
  const struct {
    const char* page;
    size_t rows;
    std::string first;
    int last_row_value;
  } cases[] = {
      {"Network", 2, "Infra", 1},
      {"Authentication", 6, "NONE", 5},
      {"TimeZone", 29, Localized("loc_MidwaySamoaIslands"), -43200},
      {"NTPServer", 4, NtpServerOptionTable[0].label, 4},
      {"smtp_server", 12, SmtpServerOptionTable[0].text, 11},
      {"ssl", 3, "NONE", 2},
      {"Ioin_level", 2, Localized("loc_LowLevel"), 1},
      {"Ioout_level", 2, Localized("loc_Low"), 1},
      {"SmartAlarm", 4, Localized("loc_Channel1"), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    // A new page for each case. It pops itself after a pick, so the depth returns to 1 (the root)
    // each round.
    auto page = std::make_shared<QVTWVROptionController>(c.page, this);
    stack_.Push(page);
    ui::TableView& table = *page->OptionTable();
    ASSERT_EQ(table.NumberOfRows(0), static_cast<int>(c.rows));
    EXPECT_EQ(table.CellForRow({0, 0})->text_label().text(), c.first);
    returned_.clear();
    world_.driver().SelectRow(table, 0, static_cast<int>(c.rows) - 1);
    world_.driver().FinishAnimations();
    // returned_ was cleared before the pick, so exactly one hand-back must come from it.
    EXPECT_EQ(returned_, std::vector<std::string>{std::string(c.page) + " " + std::to_string(c.last_row_value)});
    EXPECT_EQ(stack_.Depth(), 1u) << "the page pops itself";
  }
  // The first time-zone row hands back its seconds, not its number.
  auto zone = std::make_shared<QVTWVROptionController>("TimeZone", this);
  // Shows the TimeZone title in the navigation bar; its first row is checked next.
  stack_.Push(zone);
  EXPECT_TRUE(world_.driver().Exists("NavigationBar/Label[loc_TimeZone]"));
  world_.driver().SavePicture(wvr_test::PictureDir() / "option_timezone.png");
  returned_.clear();
  world_.driver().SelectRow(*zone->OptionTable(), 0, 0);
  world_.driver().FinishAnimations();
  EXPECT_EQ(returned_, std::vector<std::string>{"TimeZone 39600"});
}

TEST_F(WVRSettings, AnUnknownPageIsEmptyAndNoDelegateIsNeeded) {
  // An unknown page name gives an empty list and an empty title, and leaving it by back hands
  // nothing back.
  auto unknown = std::make_shared<QVTWVROptionController>("Motion_sensitivity", this);
  stack_.Push(unknown);
  EXPECT_EQ(unknown->OptionTable()->NumberOfRows(0), 0);
  EXPECT_EQ(unknown->title(), "");
  stack_.Pop();
  EXPECT_TRUE(returned_.empty()) << "back calls nothing";

  // Built without a delegate; a pick still closes the page.
  auto lonely = std::make_shared<QVTWVROptionController>("ssl");
  stack_.Push(lonely);
  world_.driver().SelectRow(*lonely->OptionTable(), 0, 1);
  world_.driver().FinishAnimations();
  EXPECT_EQ(stack_.Depth(), 1u) << "closes without a delegate";
}

// ---------------------------------------------------------------- menu

TEST_F(WVRSettings, TheMenuOpensTheBuiltPagesForItsWVR) {
  // The menu for device index 0.
  auto menu = std::make_shared<QVTWVRSetUpController>(world_.services(), 0);
  stack_.Push(menu);
  ui::TableView& table = *menu->SetUpTable();
  // Nine rows. PageClassOfRow names the page class each row opens and gives an empty name past the
  // table, as for row 9.
  ASSERT_EQ(table.NumberOfRows(0), 9);
  EXPECT_EQ(menu->SetupImageArray()[4], "camera_set_alarm");
  EXPECT_EQ(QVTWVRSetUpController::PageClassOfRow(4), "QVTWVRDeviceClockController");
  EXPECT_EQ(QVTWVRSetUpController::PageClassOfRow(9), "");
  // Row 3 is an about cell whose label reads the user-setup title.
  auto* cell = dynamic_cast<QVTAboutCell*>(table.CellForRow({0, 3}));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->lblMsg->text(), Localized("loc_UserSetup"));
  world_.driver().SavePicture(wvr_test::PictureDir() / "menu.png");

  // Each row either opens nothing, when IsRowBuilt is false, or pushes its page at depth 3 (root,
  // menu, page) with the class PageClassOfRow names and device index 0.
  for (int row = 0; row < 9; ++row) {
    SCOPED_TRACE(row);
    world_.driver().SelectRow(table, 0, row);
    world_.driver().FinishAnimations();
    if (!QVTWVRSetUpController::IsRowBuilt(row)) {
      EXPECT_EQ(stack_.Top(), menu.get()) << "opens nothing yet";
      continue;
    }
    ASSERT_EQ(stack_.Depth(), 3u);
    EXPECT_EQ(stack_.Top()->TypeName(), QVTWVRSetUpController::PageClassOfRow(row));
    auto* page = dynamic_cast<QVTSettingsPage*>(stack_.Top());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->index(), 0);
    stack_.Pop();
  }
  // Every opened page asks GetParam on open. The list keeps the order of those requests across all
  // rows, so a change in what a page asks shows up here.
  const std::vector<std::string> asked = wvr_->CallsOf("GetParam");
  EXPECT_EQ(asked, (std::vector<std::string>{"GetParam 8449", "GetParam 8462", "GetParam 8461", "GetParam 8466",
                                              "GetParam 8452", "GetParam 8458", "GetParam 8449", "GetParam 8455",
                                              "GetParam 8457", "GetParam 8450", "GetParam 8474", "GetParam 8449"}));
}

TEST_F(WVRSettings, ARefreshOfTheListClosesTheMenuAndItsPage) {
  // Opens the menu and its row 0 page, then posts a device-list refresh, after which only the root
  // must remain.
  auto menu = std::make_shared<QVTWVRSetUpController>(world_.services(), 0);
  stack_.Push(menu);
  world_.driver().SelectRow(*menu->SetUpTable(), 0, 0);
  world_.driver().FinishAnimations();
  ASSERT_EQ(stack_.Depth(), 3u);
  world_.notifications().Post(AppNotification::kDeviceListRefresh);
  world_.driver().RunUntilIdle();
  EXPECT_EQ(stack_.Depth(), 1u);
  EXPECT_EQ(stack_.Top(), stack_.root.get());
}

TEST_F(WVRSettings, TheBackgroundClosesPagesAlwaysAndTheMenuOnlyForALostWVR) {
  // Each case gives the status the fake reports, whether a page is open, and the depth expected
  // after going to the background.
  struct Case {
    int32_t status;
    bool with_page;
    size_t depth_after;
  };
  // Online with only the menu keeps depth 2. Offline or disconnected pops back to the root. An
  // open page pops back to the root even while online.
  const Case cases[] = {
      {kStatusOnline, false, 2},  {kStatusOffline, false, 1}, {kStatusDisconnected, false, 1},
      {kStatusOnline, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.status << (c.with_page ? " with a page" : ""));
    wvr_->PlayStatus(c.status);
    auto menu = std::make_shared<QVTWVRSetUpController>(world_.services(), 0);
    stack_.Push(menu);
    if (c.with_page) {
      world_.driver().SelectRow(*menu->SetUpTable(), 0, 1);
      world_.driver().FinishAnimations();
      ASSERT_EQ(stack_.Depth(), 3u);
    }
    ui::Application::Shared().EnterBackground();
    world_.driver().RunUntilIdle();
    EXPECT_EQ(stack_.Depth(), c.depth_after);
    // Returns to the foreground and pops to the root, so the next case starts from the same stack.
    ui::Application::Shared().EnterForeground();
    stack_.nav->PopToRootViewController(false);
    world_.driver().RunUntilIdle();
  }
}

// ---------------------------------------------------------------- information

tag_STRU_NAS_STATUS_PARAM Status() {
  // Value-initialized, so every char field not filled is zero-terminated. Partition count 4 shows
  // as "4", and alarm_status 1 shows as loc_None.
  tag_STRU_NAS_STATUS_PARAM s{};
  std::strcpy(s.sys_ver, "48.2.64.117");
  std::strcpy(s.alias, "Garage");
  std::strcpy(s.deviceid, "WVRSIM-000001-QVTQA");
  std::strcpy(s.mac, "02:00:00:00:00:01");
  std::strcpy(s.wifimac, "02:00:00:00:00:02");
  s.alarm_status = 1;
  s.harddiskstatus = 1;
  s.hdpartitionnum = 4;
  return s;
}

TEST_F(WVRSettings, InformationRowsShowTheStatusRecord) {
  auto page = std::make_shared<QVTWVRDeviceInfoController>(world_.services(), 0);
  stack_.Push(page);
  // The page asks once on open. It has no Done button, because it only shows values.
  EXPECT_EQ(wvr_->CallsOf("GetParam"), std::vector<std::string>{"GetParam 8449"});
  EXPECT_FALSE(world_.driver().Exists("NavigationBar/Button[loc_Done]"));
  EXPECT_TRUE(page->IsWaiting());
  // Two minutes of simulated time pass without an answer, and the spinner still runs.
  world_.driver().Advance(120s);
  EXPECT_TRUE(page->spinner()->IsAnimating()) << "no time-out";
  // Answer delivers the record through this delegate method, as the fake's reply to the request.
  Answer(&QVTWVRParamDelegate::WVRDeviceStatusParam, Status());
  ASSERT_FALSE(page->IsWaiting());
  const std::vector<std::pair<std::string, std::string>> expected = {
      {Localized("loc_FirmwareVersion"), "48.2.64.117"},
      {Localized("loc_DeviceName"), "Garage"},
      {Localized("loc_SequenceNumber"), "WVRSIM-000001-QVTQA"},
      {Localized("loc_AlarmStatus"), Localized("loc_None")},
      {"MAC", "02:00:00:00:00:01"},
      {"Wi-Fi MAC", "02:00:00:00:00:02"},
      {Localized("loc_HardDiskNumber"), "1"},
      {Localized("loc_HardDiskPartition"), "4"},
  };
  ASSERT_EQ(page->table()->NumberOfRows(0), 8);
  for (int row = 0; row < 8; ++row) EXPECT_EQ(wvr_test::ValueRow(*page->table(), {0, row}), expected[row]) << row;
  // Read-only: a later answer shows again.
  tag_STRU_NAS_STATUS_PARAM again = Status();
  // Changes only the partition count, so the update must show in row 7.
  again.hdpartitionnum = 2;
  Answer(&QVTWVRParamDelegate::WVRDeviceStatusParam, again);
  EXPECT_EQ(wvr_test::ValueRow(*page->table(), {0, 7}).second, "2");
}

// ---------------------------------------------------------------- Wi-Fi

tag_STRU_NAS_WIFI_PARAM Wifi(const char* ssid, int32_t encrypt, int32_t channel) {
  // Current Wi-Fi record. Its psk is preset to "old-psk", so tests can see that a pick does not
  // send the old key.
  tag_STRU_NAS_WIFI_PARAM w{};
  w.enable = 1;
  std::strcpy(w.ssid, ssid);
  w.encrypt = encrypt;
  w.channel = channel;
  std::strcpy(w.psk, "old-psk");
  return w;
}

// Three scan entries: a secured network, an open one with & in its name, and a 64-character name.
// memcpy copies no more than the field holds and adds no terminator.
tag_STRU_NAS_SEARCH_AP_RESULT Scan() {
  tag_STRU_NAS_SEARCH_AP_RESULT r{};
  const struct {
    std::string ssid;
    int32_t security, dbm0, mode, channel;
  } entries[] = {
      {"LoopNet", 4, 80, 0, 6},
      {"Open Cafe&Bar", 0, 40, 1, 11},
      {std::string(64, 'L'), 2, 20, 0, 3},
  };
  for (const auto& e : entries) {
    // ap_number both indexes the next free entry and, once incremented, counts the entries.
    tag_STRU_NAS_SEARCH_AP_PARAM& p = r.apList[r.ap_number++];
    std::memcpy(p.ssid, e.ssid.data(), std::min(e.ssid.size(), sizeof(p.ssid)));
    p.security = e.security;
    p.dbm0 = e.dbm0;
    p.mode = e.mode;
    p.channel = e.channel;
  }
  return r;
}

class WVRWifi : public WVRSettings {
 protected:
  // Pushes the page, answers its first request with the current record, and requires the page to
  // stop waiting.
  void Open(const tag_STRU_NAS_WIFI_PARAM& current) {
    page_ = std::make_shared<QVTWVRWIFISetController>(world_.services(), 0);
    stack_.Push(page_);
    Answer(&QVTWVRParamDelegate::WVRWifiParam, current);
    ASSERT_FALSE(page_->IsWaiting());
  }
  // Section 1, row 0 starts the scan. The spinner runs until the AP list is answered.
  void ScanAndAnswer() {
    world_.driver().SelectRow(*page_->table(), 1, 0);
    ASSERT_TRUE(page_->spinner()->IsAnimating());
    Answer(&QVTWVRParamDelegate::WVRApList, Scan());
    ASSERT_FALSE(page_->spinner()->IsAnimating());
  }
  void Pick(int row) {
    world_.driver().SelectRow(*page_->table(), 2, row);
    world_.driver().FinishAnimations();
  }
  // "title|status" of the status cell in that row of section 0, or "?" when the cell is of another
  // type.
  std::string Status(int row) {
    auto* cell = dynamic_cast<QVTSDCardStatusCell*>(page_->table()->CellForRow({0, row}));
    return cell ? cell->TitleLabel->text() + "|" + cell->StatusLabel->text() : "?";
  }
  std::shared_ptr<QVTWVRWIFISetController> page_;
};

TEST_F(WVRWifi, StatusRowsAndTheScanList) {
  Open(Wifi("", 4, 0));
  // With an empty SSID, the page shows no network, not connected, and security none, although the
  // record's encrypt is 4.
  EXPECT_EQ(Status(0), Localized("loc_None") + "|" + Localized("loc_NotConnected"));
  EXPECT_EQ(Status(1), Localized("loc_Safety") + "|" + Localized("loc_None"));
  EXPECT_EQ(page_->table()->NumberOfRows(2), 0);
  // The scan section shows no header while it has no rows.
  EXPECT_EQ(page_->TitleForHeader(*page_->table(), 2), "") << "no networks, no header";
  ScanAndAnswer();
  // One request for the current record on open, and one for the scan.
  EXPECT_EQ(wvr_->CallsOf("GetParam"), (std::vector<std::string>{"GetParam 8462", "GetParam 8463"}));
  ASSERT_EQ(page_->table()->NumberOfRows(2), 3);
  EXPECT_EQ(page_->TitleForHeader(*page_->table(), 2), Localized("loc_ConnectedWIFI"));
  auto* entry = dynamic_cast<QVTWIFICell*>(page_->table()->CellForRow({2, 0}));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->WIFINameLabel->text(), "LoopNet");
  // The entry's security shows as "WPA2_PSK(AES)", and its dbm0 of 80 shows as 80%.
  EXPECT_EQ(entry->WIFISafetyLabel->text(), "WPA2_PSK(AES)");
  EXPECT_EQ(entry->WIFISignalLabel->text(), Localized("loc_SignalStrength") + ":80%");
}

TEST_F(WVRWifi, ASecuredPickSendsThePasswordAndTheEntry) {
  Open(Wifi("HomeNet", 2, 1));
  EXPECT_EQ(Status(0), "HomeNet|" + Localized("loc_AlreadyConnected"));
  ScanAndAnswer();
  Pick(0);
  // Picking LoopNet adds a fourth row, the password field. The status rows then describe the
  // picked network, not yet connected.
  ASSERT_EQ(page_->table()->NumberOfRows(0), 4);
  EXPECT_EQ(Status(0), "LoopNet|" + Localized("loc_NotConnected"));
  EXPECT_EQ(Status(1), Localized("loc_Safety") + "|WPA2_PSK(AES)");
  ui::TextField& field = world_.driver().Get<ui::TextField>("TableView/TextField#103");
  world_.driver().Tap(field);
  world_.driver().Type(field, "p w&d#1");
  world_.driver().PressReturn();
  world_.driver().FinishAnimations();
  world_.driver().SavePicture(wvr_test::PictureDir() / "wifi_fake_picked.png");
  Done();
  ASSERT_EQ(wvr_->SetRecords().size(), 1u);
  // One write, recorded with its command code and the record's size.
  EXPECT_EQ(wvr_->CallsOf("SetParam"), std::vector<std::string>{"SetParam 8197 144"});
  const auto sent = RecordOf<tag_STRU_NAS_WIFI_PARAM>(wvr_->SetRecords()[0]);
  EXPECT_EQ(FieldText(sent.ssid), "LoopNet");
  // The key goes raw in the record; the comment on the expectation says the request builder is
  // what encodes it.
  EXPECT_EQ(FieldText(sent.psk), "p w&d#1") << "the request builder encodes it";
  EXPECT_EQ(sent.encrypt, 4);
  // Channel 6 and mode 0 come from the picked scan entry, and enable from the record read on open.
  EXPECT_EQ(sent.channel, 6);
  EXPECT_EQ(sent.mode, 0);
  EXPECT_EQ(sent.enable, 1) << "kept";
  EXPECT_EQ(stack_.Depth(), 1u);
}

// An open network goes with an empty key; a name that fills all 64 bytes
// is cut to fit with its zero byte.
TEST_F(WVRWifi, AnOpenNetworkAndAFullNameAreSentSound) {
  // Row 1 is the open network, sent with an empty psk. Row 2 is the 64-character name, which the
  // record holds as 63 characters and a zero byte.
  const struct {
    int row;
    std::string ssid;
    int32_t encrypt;
    std::string typed;
    std::string psk;
  } cases[] = {
      {1, "Open Cafe&Bar", 0, "", ""},
      {2, std::string(63, 'L'), 2, "secret", "secret"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    wvr_->ClearCalls();
    Open(Wifi("HomeNet", 2, 1));
    ScanAndAnswer();
    Pick(c.row);
    // An open network shows three rows in section 0; a secured one adds the password row, making
    // four.
    EXPECT_EQ(page_->table()->NumberOfRows(0), c.encrypt ? 4 : 3);
    if (!c.typed.empty()) world_.driver().Type("TableView/TextField#103", c.typed);
    Done();
    ASSERT_EQ(wvr_->CallsOf("SetParam").size(), 1u);
    const auto sent = RecordOf<tag_STRU_NAS_WIFI_PARAM>(wvr_->SetRecords().back());
    EXPECT_EQ(FieldText(sent.ssid), c.ssid);
    EXPECT_EQ(sent.ssid[63], '\0');
    EXPECT_EQ(FieldText(sent.psk), c.psk) << "not the old key";
    EXPECT_EQ(sent.encrypt, c.encrypt);
    EXPECT_EQ(stack_.Depth(), 1u);
  }
}

// A key longer than its 63 bytes is refused, never cut; 63 go whole.
TEST_F(WVRWifi, AKeyLongerThanItsFieldIsRefused) {
  Open(Wifi("HomeNet", 2, 1));
  ScanAndAnswer();
  Pick(0);
  // 64 k's are one more than the field holds. Done then shows an alert, sends nothing and stays on
  // the page.
  world_.driver().Type("TableView/TextField#103", std::string(64, 'k'));
  world_.driver().PressReturn();
  world_.driver().FinishAnimations();
  Done();
  ui::DialogView* alert = world_.driver().TopDialog();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(dynamic_cast<ui::AlertView*>(alert)->message(), Localized("loc_PasswordTooLong"));
  EXPECT_TRUE(wvr_->CallsOf("SetParam").empty());
  EXPECT_EQ(stack_.Top(), page_.get());
  world_.driver().PressAlertButton("loc_Determine");
  ui::TextField& field = world_.driver().Get<ui::TextField>("TableView/TextField#103");
  world_.driver().Tap(field);
  // Deleting one character leaves 63, which go whole in the next write.
  field.DeleteBackward();
  world_.driver().PressReturn();
  Done();
  ASSERT_EQ(wvr_->CallsOf("SetParam").size(), 1u);
  EXPECT_EQ(FieldText(RecordOf<tag_STRU_NAS_WIFI_PARAM>(wvr_->SetRecords()[0]).psk), std::string(63, 'k'));
}

TEST_F(WVRWifi, DoneWaitsForAScanAndStaysOnARefusedWrite) {
  Open(Wifi("HomeNet", 2, 1));
  // Nothing picked: Done pops and sends nothing.
  Done();
  EXPECT_EQ(stack_.Depth(), 1u);
  EXPECT_TRUE(wvr_->CallsOf("SetParam").empty());

  Open(Wifi("HomeNet", 2, 1));
  ScanAndAnswer();
  Pick(1);
  // Starts a second scan with a network already picked. While the spinner runs, Done stays on the
  // page, and a row pick is ignored, so the picked SSID remains the open network.
  world_.driver().SelectRow(*page_->table(), 1, 0);
  ASSERT_TRUE(page_->spinner()->IsAnimating());
  Done();
  EXPECT_EQ(stack_.Top(), page_.get()) << "a scan runs";
  Pick(0);
  EXPECT_EQ(FieldText(page_->WifiParam().ssid), "Open Cafe&Bar") << "rows wait for the scan too";
  Answer(&QVTWVRParamDelegate::WVRApList, Scan());

  // The fake now refuses the write, so the page stays and shows the loc_SettingFailed toast.
  wvr_->SetResult("SetParam", false);
  Done();
  EXPECT_EQ(stack_.Top(), page_.get());
  EXPECT_EQ(wvr_test::ToastTexts(world_.driver()), std::vector<std::string>{Localized("loc_SettingFailed")});
}

// ---------------------------------------------------------------- users

tag_STRU_NAS_USER_INFO Users() {
  // user1 is guest, user2 is op and user3 is admin. Field tags 1 and 2 show user3's name and
  // password, and tags 3 and 4 show user2's.
  tag_STRU_NAS_USER_INFO u{};
  std::strcpy(u.user1, "guest");
  std::strcpy(u.pwd1, "g");
  std::strcpy(u.user2, "op");
  std::strcpy(u.pwd2, "o");
  std::strcpy(u.user3, "admin");
  std::strcpy(u.pwd3, "pw");
  return u;
}

class WVRUsers : public WVRSettings {
 protected:
  void Open() {
    // Done before the first answer must send nothing. Only after the users record arrives does the
    // page stop waiting.
    page_ = std::make_shared<QVTWVRUserSetController>(world_.services(), 0);
    stack_.Push(page_);
    Done();
    EXPECT_TRUE(wvr_->CallsOf("SetParam").empty()) << "Done before the answer does nothing";
    Answer(&QVTWVRParamDelegate::WVRUserInfoParam, Users());
    ASSERT_FALSE(page_->IsWaiting());
  }
  void Retype(int tag, const std::string& text) {
    // Taps the field, deletes its text one character at a time, types the new text and presses
    // return, so the page takes the value as entered.
    ui::TextField& field = world_.driver().Get<ui::TextField>("TableView/TextField#" + std::to_string(tag));
    world_.driver().Tap(field);
    while (!field.text().empty()) field.DeleteBackward();
    world_.driver().Type(field, text);
    world_.driver().PressReturn();
    world_.driver().FinishAnimations();
  }
  // Reads the last write as a users record.
  tag_STRU_NAS_USER_INFO Sent() { return RecordOf<tag_STRU_NAS_USER_INFO>(wvr_->SetRecords().back()); }
  std::shared_ptr<QVTWVRUserSetController> page_;
};

TEST_F(WVRUsers, AnOperatorChangeIsSentAndThePagePops) {
  Open();
  EXPECT_EQ(world_.driver().Get<ui::TextField>("TableView/TextField#1").text(), "admin");
  EXPECT_EQ(world_.driver().Get<ui::TextField>("TableView/TextField#3").text(), "op");
  EXPECT_TRUE(world_.driver().Get<ui::TextField>("TableView/TextField#4").secure_text_entry());
  // Clears only the operator's name and password. An operator change pops at once, and the stored
  // password stays "pw".
  Retype(3, "");
  Retype(4, "");
  Done();
  // One write, with its command code and the record's size.
  EXPECT_EQ(wvr_->CallsOf("SetParam"), std::vector<std::string>{"SetParam 8193 384"});
  const tag_STRU_NAS_USER_INFO sent = Sent();
  EXPECT_EQ(FieldText(sent.user2), "");
  EXPECT_EQ(FieldText(sent.pwd2), "");
  EXPECT_EQ(FieldText(sent.user1), "guest") << "as read";
  EXPECT_EQ(FieldText(sent.user3), "admin");
  EXPECT_EQ(stack_.Depth(), 1u) << "no wait";
  EXPECT_EQ(world_.manager().DeviceAtIndex(0)->Password(), "pw");
}

// A user name or password longer than its 63 bytes is refused with its
// message and nothing is sent; the store keeps the login.
TEST_F(WVRUsers, ALoginLongerThanItsFieldIsRefused) {
  Open();
  const struct {
    int tag;
    const char* message;
  } cases[] = {{2, "loc_PasswordTooLong"}, {1, "loc_UserNameTooLong"}};
  // For each field, 64 characters are refused with that field's toast and nothing is sent; 63 are
  // then typed in. After both rounds, Done sends 63 x's for the name and the password.
  for (const auto& c : cases) {
    Retype(c.tag, std::string(64, 'x'));
    Done();
    EXPECT_EQ(wvr_test::ToastTexts(world_.driver()).back(), Localized(c.message));
    EXPECT_TRUE(wvr_->CallsOf("SetParam").empty());
    EXPECT_EQ(stack_.Top(), page_.get());
    world_.driver().Advance(3s);
    Retype(c.tag, std::string(63, 'x'));
  }
  Done();
  ASSERT_EQ(wvr_->CallsOf("SetParam").size(), 1u);
  EXPECT_EQ(FieldText(Sent().user3), std::string(63, 'x'));
  EXPECT_EQ(FieldText(Sent().pwd3), std::string(63, 'x'));
  // No verdict was given here, so the store still holds "pw".
  EXPECT_EQ(world_.manager().DeviceAtIndex(0)->Password(), "pw");
}

TEST_F(WVRUsers, AnAdministratorChangeWaitsAndStoresTheNewLogin) {
  Open();
  // An administrator change keeps the page, shows the HUD and takes touches from the window until
  // the WVR answers. A second Done meanwhile sends nothing.
  Retype(2, "n3w pass");
  Done();
  ASSERT_EQ(wvr_->CallsOf("SetParam").size(), 1u);
  EXPECT_EQ(FieldText(Sent().pwd3), "n3w pass");
  EXPECT_TRUE(page_->IsAwaitingVerdict());
  EXPECT_TRUE(VepHUD::IsLoading());
  EXPECT_EQ(stack_.Top(), page_.get());
  world_.driver().SavePicture(wvr_test::PictureDir() / "users_waiting.png");
  EXPECT_FALSE(world_.driver().window().user_interaction_enabled());
  page_->btnDoneClick();
  EXPECT_EQ(wvr_->CallsOf("SetParam").size(), 1u) << "one write at a time";
  // Acceptance hides the HUD, gives the window back and pops the page. The store has the new login
  // once the manager is idle.
  SetResult(kNasSetUsers, 1);
  EXPECT_FALSE(VepHUD::IsLoading());
  EXPECT_TRUE(world_.driver().window().user_interaction_enabled());
  EXPECT_EQ(stack_.Depth(), 1u);
  ASSERT_TRUE(world_.manager().WaitIdle());
  const DevicePtr device = world_.manager().DeviceAtIndex(0);
  EXPECT_EQ(device->Username(), "admin");
  EXPECT_EQ(device->Password(), "n3w pass");
}

// The window takes no touches while the WVR decides; sent to the device
// list by the background, the page gives the window back.
TEST_F(WVRUsers, TheWaitHoldsTheWindowUntilThePageGoes) {
  Open();
  Retype(2, "n3w pass");
  Done();
  ASSERT_TRUE(page_->IsAwaitingVerdict());
  EXPECT_FALSE(world_.driver().window().user_interaction_enabled());
  // Going to the background during the wait pops back to the root, ends the wait, hides the HUD
  // and gives the window back.
  ui::Application::Shared().EnterBackground();
  world_.driver().RunUntilIdle();
  ui::Application::Shared().EnterForeground();
  EXPECT_EQ(stack_.Depth(), 1u);
  EXPECT_FALSE(page_->IsAwaitingVerdict());
  EXPECT_FALSE(VepHUD::IsLoading());
  EXPECT_TRUE(world_.driver().window().user_interaction_enabled());
}

TEST_F(WVRUsers, ARefusalOrNoVerdictKeepsTheLoginAndSaysSo) {
  // Runs twice: once refused with result 0, and once with no answer until kSetTimeout.
  for (bool answered : {true, false}) {
    SCOPED_TRACE(answered ? "refused" : "timed out");
    wvr_->ClearCalls();
    Open();
    Retype(1, "boss");
    Done();
    ASSERT_TRUE(page_->IsAwaitingVerdict());
    if (answered) {
      SetResult(kNasSetUsers, 0);
    } else {
      // One second short of the time-out the page still waits, and the last second ends the wait.
      world_.driver().Advance(QVTWVRUserSetController::kSetTimeout - 1s);
      EXPECT_TRUE(page_->IsAwaitingVerdict());
      world_.driver().Advance(1s);
    }
    EXPECT_FALSE(page_->IsAwaitingVerdict());
    EXPECT_FALSE(VepHUD::IsLoading());
    EXPECT_EQ(stack_.Top(), page_.get()) << "the page stays";
    EXPECT_EQ(wvr_test::ToastTexts(world_.driver()).back(), Localized("loc_SettingFailed"));
    EXPECT_EQ(world_.manager().DeviceAtIndex(0)->Username(), "admin");
    // A late verdict leaves the page as it is. After a refusal it is no
    // answer to anything; after the wait, the WVR did take the login (it
    // restarts with it), so the store takes it too.
    SetResult(kNasSetUsers, 1);
    EXPECT_EQ(stack_.Top(), page_.get());
    ASSERT_TRUE(world_.manager().WaitIdle());
    // After a refusal the store keeps "admin"; after the time-out the late acceptance stores
    // "boss".
    EXPECT_EQ(world_.manager().DeviceAtIndex(0)->Username(), answered ? "admin" : "boss");
    stack_.Pop();
  }
}

// The WVR restarts with the accounts it accepted whether or not the page
// that wrote them is still there: the device model stores the login as the
// answer comes. Sent to the device list by the background while it waits,
// the page is gone when the acceptance arrives; the store has the login.
TEST_F(WVRUsers, AnAcceptanceAfterThePageWentStillStoresTheLogin) {
  Open();
  Retype(2, "n3w pass");
  Done();
  ASSERT_TRUE(page_->IsAwaitingVerdict());
  ui::Application::Shared().EnterBackground();
  world_.driver().RunUntilIdle();
  ui::Application::Shared().EnterForeground();
  ASSERT_EQ(stack_.Depth(), 1u);
  // The acceptance arrives after the page has gone. The device model still stores the login and
  // sets isModify.
  SetResult(kNasSetUsers, 1);
  ASSERT_TRUE(world_.manager().WaitIdle());
  const DevicePtr device = world_.manager().DeviceAtIndex(0);
  EXPECT_EQ(device->Username(), "admin");
  EXPECT_EQ(device->Password(), "n3w pass");
  EXPECT_TRUE(device->isModify()) << "connected anew once the WVR is back";
  EXPECT_TRUE(wvr_test::ToastTexts(world_.driver()).empty()) << "nothing is said where the page is not";

  // A users write that leaves the administrator as the WVR has it (the
  // operator alone) stores nothing when it is accepted.
  device->setIsModify(false);
  // isModify was reset just before, so this second round can show that an operator-only change
  // leaves it false.
  wvr_->ClearCalls();
  Open();
  // Tag 4 is the operator's password; the administrator stays as the WVR has it.
  Retype(4, "op2");
  Done();
  SetResult(kNasSetUsers, 1);
  ASSERT_TRUE(world_.manager().WaitIdle());
  EXPECT_EQ(device->Password(), "n3w pass");
  EXPECT_FALSE(device->isModify());
}

// ---------------------------------------------------------------- smart plug

TEST(SmartPlugGeometry, TheButtonIsThePictureOrTheScreenWide) {
  // In these three cases the result is the smaller argument, and the second one when both are
  // equal: 240 for (320, 240), and 320 for (320, 400) and for (320, 320).
  EXPECT_EQ(QVTWIFISwitchController::ButtonSide(320, 240), 240);
  EXPECT_EQ(QVTWIFISwitchController::ButtonSide(320, 400), 320);
  EXPECT_EQ(QVTWIFISwitchController::ButtonSide(320, 320), 320);
}

TEST_F(WVRSettings, ThePlugShowsAPressAtOnceAndTheAnswerConfirmsOrCorrects) {
  auto page = std::make_shared<QVTWIFISwitchController>(world_.services(), 0);
  stack_.Push(page);
  // One relay request on open. Until it is answered, the screen shows closed and the button is not
  // selected.
  EXPECT_EQ(wvr_->CallsOf("GetParam"), std::vector<std::string>{"GetParam 8469"});
  EXPECT_EQ(page->SwitchStatus()->text(), Localized("loc_CloseStatus"));
  EXPECT_FALSE(page->SwitchBtn()->selected());
  // Relay status 1 shows open and selects the button.
  Answer(&QVTWVRParamDelegate::SmartPlugStatus, tagSmartPlugRelay{1});
  EXPECT_EQ(page->SwitchStatus()->text(), Localized("loc_OpenStatus"));
  EXPECT_TRUE(page->SwitchBtn()->selected());

  wvr_->ClearCalls();
  // A tap flips the label at once, writes status 0 and asks for the state again.
  world_.driver().Tap(*page->SwitchBtn());
  EXPECT_EQ(page->SwitchStatus()->text(), Localized("loc_CloseStatus"));
  EXPECT_EQ(wvr_->Calls(), (std::vector<std::string>{"SetParam 8209 4", "GetParam 8469"}));
  EXPECT_EQ(RecordOf<tagSmartPlugRelay>(wvr_->SetRecords().back()).status, 0);
  // The next tap writes status 1 and shows open before any answer.
  world_.driver().Tap(*page->SwitchBtn());
  EXPECT_EQ(page->SwitchStatus()->text(), Localized("loc_OpenStatus"));
  EXPECT_EQ(RecordOf<tagSmartPlugRelay>(wvr_->SetRecords().back()).status, 1);
  // The plug refused: back to off. A status it does not know changes nothing.
  Answer(&QVTWVRParamDelegate::SmartPlugStatus, tagSmartPlugRelay{0});
  EXPECT_EQ(page->SwitchStatus()->text(), Localized("loc_CloseStatus"));
  EXPECT_FALSE(page->SwitchBtn()->selected());
  // Status 7 is neither 0 nor 1, and the screen keeps showing closed.
  Answer(&QVTWVRParamDelegate::SmartPlugStatus, tagSmartPlugRelay{7});
  EXPECT_EQ(page->SwitchStatus()->text(), Localized("loc_CloseStatus"));
  stack_.Pop();
  Answer(&QVTWVRParamDelegate::SmartPlugStatus, tagSmartPlugRelay{1});  // nobody listens
}

}  // namespace
