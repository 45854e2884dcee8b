// The Wi-Fi page: the password encoder, the status rows, the scan and a
// pick with a fake camera (taps wait for the spinner, a name without a zero
// byte, the alert for a long password, what Done writes or does not), and
// end to end with the simulated camera over the LAN: its scan list, a new
// network written and the camera rebooted, the page read again.
#include "app/settings/wifi_setup_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/settings/form_text.h"
#include "app/settings/settings_cells.h"
#include "device/device_codes.h"
#include "platform/ui/alert.h"
#include "platform/ui/driver.h"
#include "platform/ui/localization.h"
#include "sdk/camera/camera_api_types.h"
#include "sdk/camera/camera_commands.h"
#include "testing/peers/sim_camera/lan_server.h"
#include "testing/peers/sim_camera/sim_camera.h"
#include "tests/app/settings/camera_lan_sim.h"
#include "tests/app/settings/settings_test_util.h"

namespace {

using namespace qvt;
using namespace std::chrono_literals;
using screen_world::ScreenWorld;
using settings_test::Stack;
using ui::Localized;

using Page = QVTWIFISetUpController;

TEST(WifiPassword, EncodesAllButTheUnreservedBytes) {
  const std::string letters(31, 'k');
  const struct {
    std::string typed;
    std::string encoded;
  } cases[] = {
      {letters, letters},
      {std::string(11, '!'), std::string("%21%21%21%21%21%21%21%21%21%21%21")},
      {"a b", "a%20b"},
      {"Az09-._~", "Az09-._~"},
      {" !\"#$%&'()*+,/:;<=>?@[\\]^`{|}", "%20%21%22%23%24%25%26%27%28%29%2A%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D"},
      {"\xC3\xA9", "%C3%A9"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Page::encodeURIComponent(c.typed), c.encoded) << c.typed;
  EXPECT_EQ(Page::encodeURIComponent(std::string(11, '!')).size(), 33u);
}

// Codes outside the known set, whether above it or negative, fall back to the localized "None",
// while 0 gives an empty string; that empty label is why an open network's scan row reads " |
// Signal:80%" with nothing before the bar.
TEST(WifiPassword, SecurityNames) {
  EXPECT_EQ(Page::GetAuthtype(0), "") << "the open network's label is empty";
  EXPECT_EQ(Page::GetAuthtype(1), "WEP");
  EXPECT_EQ(Page::GetAuthtype(4), "WPA2_PSK(AES)");
  EXPECT_EQ(Page::GetAuthtype(6), Localized("loc_None"));
  EXPECT_EQ(Page::GetAuthtype(-1), Localized("loc_None"));
}

// Builds the record the camera answers with. The fields the page never shows (enable, encrypt,
// key1, key1_bits, wpa_psk) get values of their own, so the Done tests can tell whether they went
// back as read or were replaced.
tag_STRU_WIFI_PARAMS Wifi(const char* ssid, int32_t authtype, int32_t channel) {
  tag_STRU_WIFI_PARAMS w{};
  w.enable = 1;
  std::strcpy(w.ssid, ssid);
  w.authtype = authtype;
  w.channel = channel;
  w.mode = 0;
  w.encrypt = 3;
  std::strcpy(w.key1, "wep-key");
  w.key1_bits = 64;
  std::strcpy(w.wpa_psk, "old-psk");
  return w;
}

// Builds one scan entry. The name is copied with memcpy capped at the field's size, so a name as
// long as the field is stored with no terminator. The strcpy for dbm expects short strings such as
// "67".
tag_STRU_WIFI_SEARCH_RESULT Entry(const char* ssid, int32_t security, const char* dbm, int32_t channel, int32_t mode = 0) {
  tag_STRU_WIFI_SEARCH_RESULT e{};
  // A name of 64 bytes fills the field without a zero byte.
  std::memcpy(e.ssid, ssid, std::min(std::strlen(ssid), sizeof(e.ssid)));
  e.security = security;
  std::strcpy(e.dbm0, dbm);
  e.channel = channel;
  e.mode = mode;
  return e;
}

// Pairs a row's title and value so EXPECT_EQ can compare whole rows, and operator<< prints both
// sides when a comparison fails.
struct Shown {
  std::string title;
  std::string value;
  bool operator==(const Shown&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Shown& s) { return out << s.title << " | " << s.value; }

// What row `row` of a section shows, scrolled into sight.
Shown RowText(Page& page, int section, int row) {
  ui::TableView& table = *page.table();
  // Rows are scrolled and laid out before CellForRow is asked, because a row out of sight may have
  // no cell; the "?" fallback below marks that case.
  table.ScrollToRow({section, row}, ui::TableViewScrollPosition::kNone, false);
  table.LayoutIfNeeded();
  ui::TableViewCell* cell = table.CellForRow({section, row});
  if (auto* c = dynamic_cast<QVTSDCardStatusCell*>(cell)) return {c->TitleLabel->text(), c->StatusLabel->text()};
  // A network cell's value joins the security label and the signal label with " | ". For example,
  // "WPA_PSK(TKIP) | Signal:67%".
  if (auto* c = dynamic_cast<QVTWIFICell*>(cell)) {
    return {c->WIFINameLabel->text(), c->WIFISafetyLabel->text() + " | " + c->WIFISignalLabel->text()};
  }
  if (auto* c = dynamic_cast<QVTPassWordSetUpCell*>(cell)) return {c->PassWordLabel->text(), c->PassWordTextField->text()};
  return {cell ? cell->text_label().text() : "?", ""};
}

// Adds the fake camera and pushes the page, which sends its read request (GetParam 8211) on the
// push. SetUp returns early when AddCamera hit a fatal failure, so no page is built for a missing
// camera.
class WifiPageTest : public settings_test::FakeCameraPages {
 protected:
  void SetUp() override {
    AddCamera();
    if (HasFatalFailure()) return;
    page_ = std::make_shared<Page>(world_.services(), 0);
    stack_.Push(page_);
  }
  // The answer is played from a worker thread, and the driver then runs until idle, so whatever
  // the page handles afterwards is finished before the test looks.
  void Answer(const tag_STRU_WIFI_PARAMS& w) {
    fakes::OnWorkerThread([&] { camera_->PlayAnswer(&QVTIpcParamDelegate::WifiParam, w); });
    world_.driver().RunUntilIdle();
  }
  // The count defaults to the number of entries, but a caller can claim a different wifiCount. At
  // most 32 entries are copied into the list.
  void AnswerScan(std::vector<tag_STRU_WIFI_SEARCH_RESULT> entries, int32_t count = -1) {
    tag_STRU_WIFI_SEARCH_RESULT_LIST list{};
    list.wifiCount = count >= 0 ? count : static_cast<int32_t>(entries.size());
    for (size_t i = 0; i < entries.size() && i < 32; ++i) list.wifi[i] = entries[i];
    fakes::OnWorkerThread([&] { camera_->PlayAnswer(&QVTIpcParamDelegate::WifiListParam, list); });
    world_.driver().RunUntilIdle();
  }
  // Section 1, row 0 is the "manage networks" row. Selecting it sends the scan request (GetParam
  // 8212), which this answers.
  void Scan(std::vector<tag_STRU_WIFI_SEARCH_RESULT> entries) {
    world_.driver().SelectRow(*page_->table(), 1, 0);
    AnswerScan(std::move(entries));
  }
  void Pick(int entry) {
    world_.driver().SelectRow(*page_->table(), 2, entry);
    world_.driver().FinishAnimations();
  }
  // Tag 103 is the password field in the row that appears under the status rows once a secured
  // network is picked.
  void TypePassword(const std::string& text) {
    auto& field = world_.driver().Get<ui::TextField>("TableView/TextField#103");
    world_.driver().Tap(field);
    while (!field.text().empty()) field.DeleteBackward();
    world_.driver().Type(field, text);
    world_.driver().PressReturn();
    world_.driver().FinishAnimations();
  }
  // With fewer writes than `i`, this records a failure and returns a zeroed record. Otherwise it
  // checks that the write is exactly one record long and copies at most that much.
  tag_STRU_WIFI_PARAMS Written(size_t i = 0) {
    tag_STRU_WIFI_PARAMS w{};
    const auto records = camera_->SetRecords();
    EXPECT_GT(records.size(), i);
    if (records.size() <= i) return w;
    EXPECT_EQ(records[i].size(), sizeof(w));
    std::memcpy(&w, records[i].data(), std::min(records[i].size(), sizeof(w)));
    return w;
  }

  std::shared_ptr<Page> page_;
};

TEST_F(WifiPageTest, StatusRowsFollowTheRecord) {
  EXPECT_EQ(camera_->CallsOf("GetParam"), std::vector<std::string>{"GetParam 8211"});
  EXPECT_TRUE(page_->IsWaiting());
  world_.driver().SavePicture(settings_test::PictureDir() / "wifi_waiting.png");
  Answer(Wifi("HomeNet", 4, 6));
  ASSERT_FALSE(page_->IsWaiting());
  ui::TableView& table = *page_->table();
  // Three sections: the status rows, the manage row and the scan list. The list stays empty, and
  // its header blank, until a scan answers.
  EXPECT_EQ(table.NumberOfSections(), 3);
  EXPECT_EQ(table.NumberOfRows(0), 3);
  EXPECT_EQ(table.NumberOfRows(2), 0);
  EXPECT_EQ(page_->TitleForHeader(table, 0), Localized("loc_DeviceStatus"));
  EXPECT_EQ(page_->TitleForHeader(table, 2), "") << "no networks, no header";
  EXPECT_EQ(RowText(*page_, 0, 0), (Shown{"HomeNet", Localized("loc_AlreadyConnected")}));
  EXPECT_EQ(RowText(*page_, 0, 1), (Shown{Localized("loc_Safety"), "WPA2_PSK(AES)"}));
  EXPECT_EQ(RowText(*page_, 0, 2), (Shown{Localized("loc_NCHAN"), "6"}));
  EXPECT_EQ(RowText(*page_, 1, 0).title, Localized("loc_ManageWIFINetwork"));
  EXPECT_EQ(table.CellForRow({1, 0})->accessory_type(), ui::TableViewCellAccessory::kDisclosureIndicator);
  world_.driver().SavePicture(settings_test::PictureDir() / "wifi_status.png");

  // A camera joined to no network.
  auto second = std::make_shared<Page>(world_.services(), 0);
  stack_.Push(second);
  Answer(Wifi("", 0, 1));
  EXPECT_EQ(RowText(*second, 0, 0), (Shown{Localized("loc_None"), Localized("loc_NotConnected")}));
  // The status row shows the localized "None" for authtype 0 even though GetAuthtype(0) is empty,
  // so this row's text is not simply GetAuthtype's.
  EXPECT_EQ(RowText(*second, 0, 1), (Shown{Localized("loc_Safety"), Localized("loc_None")}));
}

TEST_F(WifiPageTest, TheScanListsTheNetworksAndAPickReplacesTheChoice) {
  Answer(Wifi("HomeNet", 4, 6));
  world_.driver().SelectRow(*page_->table(), 1, 0);
  EXPECT_EQ(camera_->CallsOf("GetParam"), (std::vector<std::string>{"GetParam 8211", "GetParam 8212"}));
  EXPECT_TRUE(page_->spinner()->IsAnimating());
  // Taps wait while the spinner turns.
  world_.driver().SelectRow(*page_->table(), 1, 0);
  EXPECT_EQ(camera_->CountOf("GetParam"), 2u);
  world_.driver().SavePicture(settings_test::PictureDir() / "wifi_scanning.png");

  // The second name fills its 64 bytes without a zero byte.
  const std::string full(64, 'N');
  // Entries, in order: security 3 with mode 1; the 64-byte name with no terminator, on an open
  // network; and security 9, which is outside the known codes and so shows "None".
  AnswerScan({Entry("Garden-2G", 3, "67", 11, 1), Entry(full.c_str(), 0, "80", 1), Entry("Attic", 9, "45", 3)});
  EXPECT_FALSE(page_->spinner()->IsAnimating());
  ui::TableView& table = *page_->table();
  ASSERT_EQ(table.NumberOfRows(2), 3);
  EXPECT_EQ(page_->TitleForHeader(table, 2), Localized("loc_ConnectedWIFI"));
  EXPECT_EQ(page_->HeightForRow(table, {2, 0}), 90);
  const std::string signal = Localized("loc_SignalStrength") + ":";
  EXPECT_EQ(RowText(*page_, 2, 0), (Shown{"Garden-2G", "WPA_PSK(TKIP) | " + signal + "67%"}));
  // The unterminated name is shown whole, at 64 characters, with nothing read past the field.
  EXPECT_EQ(RowText(*page_, 2, 1), (Shown{full, " | " + signal + "80%"}));
  EXPECT_EQ(RowText(*page_, 2, 2).value, Localized("loc_None") + " | " + signal + "45%");
  world_.driver().SavePicture(settings_test::PictureDir() / "wifi_scan_list.png");

  Pick(0);
  EXPECT_TRUE(page_->isCellSelected());
  EXPECT_EQ(table.content_offset().y, table.RectForRow({0, 0}).MinY()) << "the first status row at the top";
  // Picking a secured network adds the password row as a fourth status row. The open network
  // picked next takes it away again, leaving three.
  EXPECT_EQ(table.NumberOfRows(0), 4);
  EXPECT_EQ(RowText(*page_, 0, 0), (Shown{"Garden-2G", Localized("loc_NotConnected")}));
  EXPECT_EQ(RowText(*page_, 0, 2).value, "11");
  EXPECT_EQ(RowText(*page_, 0, 3), (Shown{Localized("loc_PassWord") + ":", ""}));
  EXPECT_TRUE(world_.driver().Get<ui::TextField>("TableView/TextField#103").secure_text_entry());
  table.SetContentOffset({0, 0});
  world_.driver().SavePicture(settings_test::PictureDir() / "wifi_password_row.png");

  // Another pick: the open network, terminated within its 64 bytes.
  Pick(1);
  EXPECT_EQ(table.NumberOfRows(0), 3);
  EXPECT_EQ(FieldText(page_->DeviceWiFi().ssid), full);
  EXPECT_EQ(page_->DeviceWiFi().channel, 1);
  EXPECT_EQ(page_->DeviceWiFi().mode, 0);
  EXPECT_EQ(page_->DeviceWiFi().authtype, 0);
  EXPECT_EQ(camera_->CountOf("SetParam"), 0u) << "a pick writes nothing";
}

// With no record read yet, Done still pops the page. A second page that has read the record but
// has no pick also leaves without writing.
TEST_F(WifiPageTest, DoneWithoutAPickLeavesAndSendsNothing) {
  // Not even the record has come.
  Done();
  EXPECT_EQ(stack_.Depth(), 1u);
  auto second = std::make_shared<Page>(world_.services(), 0);
  stack_.Push(second);
  Answer(Wifi("HomeNet", 4, 6));
  Done();
  EXPECT_EQ(stack_.Depth(), 1u);
  EXPECT_EQ(camera_->CountOf("SetParam"), 0u);
}

TEST_F(WifiPageTest, ALongPasswordIsRefusedAndAGoodOneWrittenAsRead) {
  Answer(Wifi("HomeNet", 4, 6));
  Scan({Entry("Garden-2G", 3, "67", 11, 1)});
  Pick(0);
  // These 11 characters encode to 33 bytes, while the 31 'k' typed later encode unchanged, the
  // same pair the encoder test uses. The first is refused with the alert and the second is
  // written.
  TypePassword(std::string(11, '!'));
  Done();
  ui::DialogView* alert = world_.driver().TopDialog();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(static_cast<ui::AlertView*>(alert)->message(), Localized("loc_PasswordTooLong"));
  EXPECT_EQ(alert->title(), "");
  EXPECT_EQ(alert->number_of_buttons(), 1);
  world_.driver().SavePicture(settings_test::PictureDir() / "wifi_password_too_long.png");
  world_.driver().PressAlertButton("loc_Determine");
  EXPECT_EQ(camera_->CountOf("SetParam"), 0u);
  EXPECT_EQ(stack_.Top(), page_.get());
  EXPECT_EQ(page_->TypedPassword(), std::string(11, '!')) << "everything as it was";

  // While a scan runs, Done waits.
  Scan({});
  world_.driver().SelectRow(*page_->table(), 1, 0);
  Done();
  EXPECT_EQ(stack_.Top(), page_.get());
  AnswerScan({Entry("Garden-2G", 3, "67", 11, 1)});

  const std::string letters(31, 'k');
  TypePassword(letters);
  Done();
  ASSERT_EQ(camera_->CallsOf("SetParam").size(), 1u);
  // rfind(..., 0) == 0 checks only that the call starts with this text, whatever follows it.
  EXPECT_EQ(camera_->CallsOf("SetParam")[0].rfind("SetParam 8210 812", 0), 0u) << camera_->CallsOf("SetParam")[0];
  const tag_STRU_WIFI_PARAMS w = Written();
  EXPECT_STREQ(w.ssid, "Garden-2G");
  EXPECT_EQ(w.authtype, 3);
  EXPECT_EQ(w.channel, 11);
  EXPECT_EQ(w.mode, 1);
  EXPECT_EQ(FieldText(w.wpa_psk), letters);
  // The fields the page does not show, as read.
  EXPECT_EQ(w.enable, 1);
  EXPECT_EQ(w.encrypt, 3);
  EXPECT_STREQ(w.key1, "wep-key");
  EXPECT_EQ(w.key1_bits, 64);
  EXPECT_EQ(stack_.Depth(), 1u) << "back at the device list";
}

// An open network has no password row, and its record goes out with wpa_psk empty rather than the
// "old-psk" the read record held.
TEST_F(WifiPageTest, AnOpenNetworkIsWrittenWithAnEmptyKey) {
  Answer(Wifi("HomeNet", 4, 6));
  Scan({Entry("Open", 0, "80", 1)});
  Pick(0);
  EXPECT_FALSE(world_.driver().Exists("TableView/TextField#103"));
  Done();
  ASSERT_EQ(camera_->CountOf("SetParam"), 1u);
  const tag_STRU_WIFI_PARAMS w = Written();
  EXPECT_STREQ(w.ssid, "Open");
  EXPECT_EQ(w.authtype, 0);
  EXPECT_STREQ(w.wpa_psk, "") << "not the old key";
  EXPECT_EQ(stack_.Depth(), 1u);
}

TEST_F(WifiPageTest, TheKeyboardKeepsThePasswordRowInSight) {
  // A short screen, so that the row reaches into the keyboard.
  Answer(Wifi("HomeNet", 4, 6));
  Scan({Entry("Garden-2G", 3, "67", 11, 1)});
  Pick(0);
  ui::TableView& table = *page_->table();
  const double row_top = table.frame().MinY() + table.RectForRow({0, 3}).MinY() - table.content_offset().y;
  // The expected offset puts the row's top plus 50 points at the top edge of the view's bottom 216
  // points, and is never negative. For example, with a view height of 480 and a row top of 300:
  // 300 + 50 - (480 - 216) = 86. Pressing Return scrolls back to 0.
  const double expected = std::max(0.0, row_top + 50 - (page_->view()->bounds().height() - 216));
  world_.driver().Tap("TableView/TextField#103");
  world_.driver().FinishAnimations();
  EXPECT_NEAR(table.content_offset().y, expected, 0.5);
  world_.driver().PressReturn();
  world_.driver().FinishAnimations();
  EXPECT_NEAR(table.content_offset().y, 0, 0.5);
  EXPECT_FALSE(world_.driver().Get<ui::TextField>("TableView/TextField#103").editing());
}

// ---------------------------------------------------------------- end to end

namespace sim = peers::sim_camera;

// The simulated camera gets three scan entries, then takes a set_wifi request straight to its
// handler. That seeds settings the page never shows and counts as the first set_wifi in its log,
// before the camera is served on the LAN.
class WifiPageSim : public settings_test::CameraLanSim {
 protected:
  void SetUp() override {
    MakeCamera();
    camera_->SetScanList({{"My Net & Co", "00:1A:2B:3C:4D:11", 4, -52, 0, 11},
                          {"Garden-2G", "00:1A:2B:3C:4D:12", 3, -67, 0, 3},
                          {"Cafe", "00:1A:2B:3C:4D:13", 0, -80, 0, 1}});
    // The camera's own settings the page never shows.
    const sim::CgiReply set = camera_->HandleTarget(
        "set_wifi.cgi?enable=1&ssid=HomeNet&mode=0&encrypt=2&authtype=4&key1=wep1&key1_bits=64&wpa_psk=old&"
        "channel=6&loginuse=admin&loginpas=pw");
    ASSERT_EQ(set.status, 200);
    Serve(kDeviceCamera, "Porch");
  }
  std::shared_ptr<Page> Open() { return CameraLanSim::Open<Page>(); }
  // Waits for all three scanned rows with the spinner stopped before picking, since taps are
  // ignored while it turns.
  void ScanAndPick(Page& page, int entry) {
    world_.driver().SelectRow(*page.table(), 1, 0);
    ASSERT_TRUE(world_.RunUntil([&] { return page.table()->NumberOfRows(2) == 3 && !page.spinner()->IsAnimating(); },
                                10s));
    world_.driver().SelectRow(*page.table(), 2, entry);
    world_.driver().FinishAnimations();
  }
};

TEST_F(WifiPageSim, ANewSecuredNetworkReachesTheCameraWhole) {
  auto page = Open();
  EXPECT_EQ(RowText(*page, 0, 0), (Shown{"HomeNet", Localized("loc_AlreadyConnected")}));
  ScanAndPick(*page, 0);
  EXPECT_TRUE(camera_->AwaitLog("wifi_scan.cgi"));
  const std::string signal = Localized("loc_SignalStrength") + ":";
  // The rows print the camera's signal values as they arrive, so -52 shows as "-52%".
  EXPECT_EQ(RowText(*page, 2, 0), (Shown{"My Net & Co", "WPA2_PSK(AES) | " + signal + "-52%"}));
  EXPECT_EQ(RowText(*page, 2, 1), (Shown{"Garden-2G", "WPA_PSK(TKIP) | " + signal + "-67%"}));
  EXPECT_EQ(RowText(*page, 2, 2), (Shown{"Cafe", " | " + signal + "-80%"}));
  page->table()->SetContentOffset({0, 0});

  auto& field = world_.driver().Get<ui::TextField>("TableView/TextField#103");
  world_.driver().Type(field, "a b");
  world_.driver().PressReturn();
  world_.driver().FinishAnimations();
  Done();
  EXPECT_EQ(stack_.Depth(), 1u) << "back at the device list";
  // The count is 2 because the set up's direct request is the first set_wifi the camera logged.
  ASSERT_TRUE(camera_->AwaitLog("set_wifi.cgi", 2));
  // The camera logs a request before it handles it.
  ASSERT_TRUE(world_.RunUntil([&] { return camera_->Reboots() == 1; }, 10s));
  EXPECT_EQ(camera_->SettingText("wifi_ssid"), "My Net & Co");
  EXPECT_EQ(camera_->SettingNumber("wifi_channel"), 11);
  EXPECT_EQ(camera_->SettingNumber("wifi_authtype"), 4);
  EXPECT_EQ(camera_->SettingNumber("wifi_mode"), 0);
  // The record carries the encoded form and the request takes it as it
  // is: the camera decodes it once into the password typed.
  EXPECT_EQ(camera_->SettingText("wifi_wpa_psk"), "a b");
  EXPECT_EQ(camera_->SettingNumber("wifi_enable"), 1);
  EXPECT_EQ(camera_->SettingNumber("wifi_encrypt"), 2);
  EXPECT_EQ(camera_->SettingText("wifi_key1"), "wep1");
  EXPECT_EQ(camera_->SettingNumber("wifi_key1_bits"), 64);

  // Read again: the new network, joined.
  page.reset();
  auto again = Open();
  EXPECT_EQ(RowText(*again, 0, 0), (Shown{"My Net & Co", Localized("loc_AlreadyConnected")}));
  EXPECT_EQ(RowText(*again, 0, 2).value, "11");
  world_.driver().SavePicture(settings_test::PictureDir() / "wifi_sim_after.png");
}

// Whatever the key holds, the camera decodes once what the page encoded
// once and stores the key as typed.
TEST_F(WifiPageSim, TheCameraStoresTheKeyAsTyped) {
  // Keys holding characters that the request or decoding could change ('&', '%', '+', '=' and a
  // literal "%20") must each come out exactly as typed. That means one encode by the page and one
  // decode by the camera, no more.
  const std::string keys[] = {"a b", "a&b", "a%b", "a%20b", "a+b", "a=b", "cl\xC3\xA9"};
  // Starts at 1 for the set up's write, so each pass waits for one more set_wifi than the last.
  size_t writes = 1;  // the set up's
  for (const std::string& key : keys) {
    SCOPED_TRACE(key);
    auto page = Open();
    ScanAndPick(*page, 1);
    page->table()->SetContentOffset({0, 0});
    auto& field = world_.driver().Get<ui::TextField>("TableView/TextField#103");
    world_.driver().Type(field, key);
    world_.driver().PressReturn();
    world_.driver().FinishAnimations();
    Done();
    ASSERT_TRUE(camera_->AwaitLog("set_wifi.cgi", ++writes));
    ASSERT_TRUE(world_.RunUntil([&] { return camera_->SettingText("wifi_wpa_psk") == key; }, 10s))
        << camera_->SettingText("wifi_wpa_psk");
    EXPECT_EQ(camera_->SettingText("wifi_ssid"), "Garden-2G");
    // The page is popped and released and the driver idled before the next key, so each pass opens
    // a fresh page.
    stack_.nav->PopToRootViewController(false);
    page.reset();
    world_.driver().RunUntilIdle();
  }
}

// Done with no pick leaves without a write. The open network picked next then goes out with an
// empty key and makes the second set_wifi, after the set up's.
TEST_F(WifiPageSim, AnOpenNetworkGoesWithAnEmptyKeyAndNoPickSendsNothing) {
  auto page = Open();
  Done();
  EXPECT_EQ(stack_.Depth(), 1u);
  page.reset();
  world_.driver().RunUntilIdle();

  page = Open();
  ScanAndPick(*page, 2);
  world_.driver().SavePicture(settings_test::PictureDir() / "wifi_sim_open_pick.png");
  Done();
  ASSERT_TRUE(camera_->AwaitLog("reboot.cgi"));
  EXPECT_EQ(camera_->CountLog("set_wifi.cgi"), 2u) << "the set up's and this page's one";
  EXPECT_EQ(camera_->SettingText("wifi_ssid"), "Cafe");
  EXPECT_EQ(camera_->SettingNumber("wifi_authtype"), 0);
  EXPECT_EQ(camera_->SettingText("wifi_wpa_psk"), "");
}

}  // namespace
