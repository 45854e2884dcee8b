// The mail, FTP and DDNS pages: with a fake camera the rows, the picks and
// what Done writes (the login switch off sends no login); end to end with
// the simulated camera over the LAN, each page's round trip: every row
// edited, the camera's settings equal the edits, the page opened again
// shows them, and the fields without a row stay as they were. The camera
// menu's rows open these pages. Pictures go to build/pictures/app/settings/.
#include "app/settings/camera_service_pages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/settings/form_text.h"
#include "app/settings/option_page.h"
#include "app/settings/option_tables.h"
#include "app/settings/settings_cells.h"
#include "app/settings/settings_menus.h"
#include "app/settings/wifi_setup_controller.h"
#include "app/shell/shared_cells.h"
#include "device/device_codes.h"
#include "platform/ui/driver.h"
#include "platform/ui/localization.h"
#include "sdk/camera/camera_api_types.h"
#include "sdk/camera/camera_commands.h"
#include "testing/fakes/record_of.h"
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

// Titles of one section, read from the row models through RowAt, so rows out of sight are counted
// as well.
std::vector<std::string> Titles(QVTSettingsForm& page, int section) {
  std::vector<std::string> titles;
  for (int row = 0; row < page.table()->NumberOfRows(section); ++row) {
    titles.push_back(page.RowAt({section, row})->ShownTitle());
  }
  return titles;
}

// What the value row shows (the mail's SSL, the DDNS service).
using settings_test::ValueOf;

// A tap on the row's label: a tap on its field would edit the field.
void TapBesideTheField(ScreenWorld& world, QVTSettingsForm& page, ui::IndexPath path) {
  // The row is scrolled in and laid out first so CellForRow has a cell to tap. The point 40,30
  // inside the cell is the one the tests use for the label. FinishAnimations lets a pushed option
  // page settle before the caller looks at the stack.
  page.table()->ScrollToRow(path, ui::TableViewScrollPosition::kNone, false);
  page.table()->LayoutIfNeeded();
  world.driver().TapAt(*page.table()->CellForRow(path), {40, 30});
  world.driver().FinishAnimations();
}

using fakes::RecordOf;

// ---------------------------------------------------------------- with a fake camera

class ServicePagesTest : public settings_test::FakeCameraPages {
 protected:
  // The camera comes from AddCamera's default type, unlike CamStatusTest's battery camera.
  void SetUp() override { AddCamera(); }
  // Types over the field without pressing return.
  void Retype(int tag, const std::string& text) {
    // Characters are deleted one at a time until the field is empty. The typed text stays in the
    // field being edited, and Done still picks it up, as MailWithTheLoginSwitchedOffSendsNoLogin
    // shows.
    ui::TextField& field = Field(tag);
    world_.driver().Tap(field);
    while (!field.text().empty()) field.DeleteBackward();
    world_.driver().Type(field, text);
  }
  // Opens the option page from the row's label, picks option_row there, and checks that the pick
  // brought the stack back to page.
  void PickOption(QVTSettingsForm& page, ui::IndexPath path, int option_row) {
    TapBesideTheField(world_, page, path);
    ASSERT_NE(dynamic_cast<QVTSetUpOptionController*>(stack_.Top()), nullptr);
    world_.driver().SelectRow("<QVTSetUpOptionController>/TableView", 0, option_row);
    world_.driver().FinishAnimations();
    ASSERT_EQ(stack_.Top(), &page);
  }
};

// With an empty user the password is empty too; otherwise it is "secret". ssl 2 is shown as TLS.
// smtpupload 7 has no row, and the tests check that it is written back as read.
tag_STRU_MAIL_PARAMS Mail(const char* user) {
  tag_STRU_MAIL_PARAMS m{};
  std::strcpy(m.sender, "cam@home.lan");
  std::strcpy(m.svr, "smtp.home.lan");
  std::strcpy(m.user, user);
  std::strcpy(m.pwd, *user ? "secret" : "");
  std::strcpy(m.receiver1, "me@home.lan");
  m.port = 587;
  m.ssl = 2;
  m.smtpupload = 7;
  return m;
}

TEST_F(ServicePagesTest, MailRowsFollowTheLoginAndTheRecipientsAreNumbered) {
  auto page = Open<QVTMailSetUpController>();
  // Opening sends one read.
  EXPECT_EQ(camera_->CallsOf("GetParam"), std::vector<std::string>{"GetParam 8201"});
  Answer(&QVTIpcParamDelegate::MailParam, Mail(""));
  // An empty user leaves the login off: five rows in section 0, with no user or password rows.
  EXPECT_FALSE(page->isAuth());
  const std::string colon = ":";
  EXPECT_EQ(Titles(*page, 0), (std::vector<std::string>{Localized("loc_Sender") + colon,
                                                         Localized("loc_SMTPServer") + colon,
                                                         Localized("loc_SMTPPort") + colon,
                                                         Localized("loc_Verification") + colon, "SSL:"}));
  // The four recipient rows share one title, numbered 1 to 4.
  EXPECT_EQ(Titles(*page, 1), (std::vector<std::string>{Localized("loc_Addressee") + "1:", Localized("loc_Addressee") + "2:",
                                                         Localized("loc_Addressee") + "3:", Localized("loc_Addressee") + "4:"}));
  EXPECT_EQ(page->TitleForHeader(*page->table(), 0), Localized("loc_Sender"));
  EXPECT_EQ(ValueOf(*page, {0, 4}), "TLS");
  // Field tags on this page: 3 is the port, 4 the user, 5 the password and 6 the first recipient.
  EXPECT_EQ(Field(3).text(), "587");
  EXPECT_EQ(Field(6).keyboard_type(), ui::KeyboardType::kNumbersAndPunctuation);
  EXPECT_FALSE(world_.driver().Get<ui::Switch>("TableView/Switch#100").on());
  page->table()->SetContentOffset({0, 0});
  world_.driver().SavePicture(settings_test::PictureDir() / "mail_5_rows.png");

  // A second page is pushed over the first. A non-empty user turns the login on, which adds the
  // user and password rows, for seven in section 0.
  auto second = Open<QVTMailSetUpController>();
  Answer(&QVTIpcParamDelegate::MailParam, Mail("jo"));
  EXPECT_TRUE(second->isAuth());
  EXPECT_EQ(second->table()->NumberOfRows(0), 7);
  EXPECT_TRUE(world_.driver().Get<ui::Switch>("<QVTMailSetUpController>/TableView/Switch#100").on());
  EXPECT_EQ(Field(4).text(), "jo");
  EXPECT_EQ(Field(4).keyboard_type(), ui::KeyboardType::kNumbersAndPunctuation);
  EXPECT_TRUE(Field(5).secure_text_entry());
  world_.driver().SavePicture(settings_test::PictureDir() / "mail_7_rows.png");
}

TEST_F(ServicePagesTest, MailServerPickSetsHostAndPortAndKeepsSsl) {
  // Each case gives a server row and the port that row sets. The host becomes the option table's
  // text at that row, and the SSL value of 2 from Mail stays.
  const struct {
    int row;
    int32_t port;
  } cases[] = {{0, 465}, {3, 25}, {11, 25}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    auto page = Open<QVTMailSetUpController>();
    Answer(&QVTIpcParamDelegate::MailParam, Mail(""));
    PickOption(*page, {0, 1}, c.row);
    EXPECT_EQ(FieldText(page->MailParam().svr), SmtpServerOptionTable[static_cast<size_t>(c.row)].text);
    EXPECT_EQ(page->MailParam().port, c.port);
    EXPECT_EQ(page->MailParam().ssl, 2) << "kept";
    // The port field shows the picked port at once, not only the record.
    EXPECT_EQ(Field(3).text(), std::to_string(c.port));
    // Each case pops its page, so the next one opens on a fresh read.
    stack_.Pop();
  }
}

TEST_F(ServicePagesTest, MailWithTheLoginSwitchedOffSendsNoLogin) {
  auto page = Open<QVTMailSetUpController>();
  Answer(&QVTIpcParamDelegate::MailParam, Mail("jo"));
  // Switching the login off drops its two rows, back to five.
  world_.driver().Toggle("TableView/Switch#100");
  EXPECT_FALSE(page->isAuth());
  EXPECT_EQ(page->table()->NumberOfRows(0), 5);
  Done();
  ASSERT_EQ(camera_->CallsOf("SetParam").size(), 1u);
  // rfind from position 0 can only match at the start, so this checks that the request begins with
  // that text.
  EXPECT_EQ(camera_->CallsOf("SetParam")[0].rfind("SetParam 8200 524", 0), 0u);
  // The written login is empty although Mail("jo") had one, while the sender and smtpupload go out
  // as read.
  const auto written = RecordOf<tag_STRU_MAIL_PARAMS>(camera_->SetRecords()[0]);
  EXPECT_STREQ(written.user, "");
  EXPECT_STREQ(written.pwd, "");
  EXPECT_STREQ(written.sender, "cam@home.lan");
  EXPECT_EQ(written.smtpupload, 7) << "as read";
  // Done popped the page back to the root.
  EXPECT_EQ(stack_.Depth(), 1u);

  // Switched on, a login typed goes with it.
  auto second = Open<QVTMailSetUpController>();
  Answer(&QVTIpcParamDelegate::MailParam, Mail(""));
  // This time the switch goes from off to on, and the typed login travels in the second write.
  world_.driver().Toggle("TableView/Switch#100");
  Retype(4, "ann");
  Retype(5, "pw");
  Done();
  const auto again = RecordOf<tag_STRU_MAIL_PARAMS>(camera_->SetRecords()[1]);
  EXPECT_STREQ(again.user, "ann");
  EXPECT_STREQ(again.pwd, "pw");
}

TEST_F(ServicePagesTest, FtpRowsAndTheModeHandlerNoPageReaches) {
  auto page = Open<QVTFTPSetUpController>();
  EXPECT_EQ(camera_->CallsOf("GetParam"), std::vector<std::string>{"GetParam 8199"});
  tag_STRU_FTP_PARAMS ftp{};
  std::strcpy(ftp.svr_ftp, "ftp.home.lan");
  std::strcpy(ftp.user, "cam");
  std::strcpy(ftp.pwd, "pw");
  std::strcpy(ftp.dir, "/up");
  ftp.port = 21;
  ftp.mode = 1;
  ftp.upload_interval = 30;
  Answer(&QVTIpcParamDelegate::FtpParam, ftp);
  const std::string colon = ":";
  EXPECT_EQ(Titles(*page, 0), (std::vector<std::string>{Localized("loc_FTPServer") + colon, Localized("loc_Port") + colon,
                                                         Localized("loc_UserName") + colon, Localized("loc_PassWord") + colon,
                                                         Localized("loc_IntervalTime") + colon}));
  // Every field takes the numbers-and-punctuation keyboard, and only tag 4, the password, hides
  // its text.
  for (int tag = 1; tag <= 5; ++tag) {
    EXPECT_EQ(Field(tag).keyboard_type(), ui::KeyboardType::kNumbersAndPunctuation) << tag;
    EXPECT_EQ(Field(tag).secure_text_entry(), tag == 4) << tag;
  }
  // Row 3 is built from QVTUserNameSetUpCell, the same as the other rows.
  EXPECT_NE(dynamic_cast<QVTUserNameSetUpCell*>(page->table()->CellForRow({0, 3})), nullptr) << "one cell for all rows";
  world_.driver().SavePicture(settings_test::PictureDir() / "ftp_page.png");

  // A tap on a row opens nothing.
  world_.driver().SelectRow(*page->table(), 0, 0);
  world_.driver().FinishAnimations();
  EXPECT_EQ(stack_.Top(), page.get());

  // No row opens an option page, so the handler is called directly. The key "Ftp_mode" sets the
  // mode to 3, and the key "ssl" leaves it alone.
  page->ReturnOptionWith(3, "Ftp_mode");
  EXPECT_EQ(page->ftpParam().mode, 3);
  page->ReturnOptionWith(5, "ssl");
  EXPECT_EQ(page->ftpParam().mode, 3) << "another page's value is not the mode";
}

TEST_F(ServicePagesTest, DdnsServiceComesFromItsPage) {
  auto page = Open<QVTDDNSSetController>();
  EXPECT_EQ(camera_->CallsOf("GetParam"), std::vector<std::string>{"GetParam 8197"});
  EXPECT_EQ(page->options().keyboard_height, 220);
  tag_STRU_DDNS_PARAMS ddns{};
  ddns.service = 7;
  std::strcpy(ddns.host, "cam.dyn.lan");
  ddns.ddns_mode = 2;
  ddns.ddns_status = 5;
  Answer(&QVTIpcParamDelegate::DdnsParam, ddns);
  // With service 7 on the camera, the service row shows empty text.
  EXPECT_EQ(ValueOf(*page, {0, 0}), "") << "no row has service 7";
  // GetService is static and is called without a page: 10 gives text, 6 gives none.
  EXPECT_EQ(QVTDDNSSetController::GetService(10), "9299") << "the last of the nine rows";
  EXPECT_EQ(QVTDDNSSetController::GetService(6), "");
  EXPECT_EQ(Field(3).text(), "cam.dyn.lan");
  EXPECT_TRUE(Field(2).secure_text_entry());
  EXPECT_EQ(page->table()->NumberOfRows(0), 6);
  world_.driver().SavePicture(settings_test::PictureDir() / "ddns_page.png");

  // Option row 6 sets the service to 8, and the row then shows that option's text.
  PickOption(*page, {0, 0}, 6);
  EXPECT_EQ(page->ddnsparam().service, 8);
  EXPECT_EQ(ValueOf(*page, {0, 0}), "3322(dyndns)");
  Done();
  ASSERT_EQ(camera_->CallsOf("SetParam").size(), 1u);
  // One write, whose request begins with this text. Mode 2 and status 5 go back as read; only the
  // service changed.
  EXPECT_EQ(camera_->CallsOf("SetParam")[0].rfind("SetParam 8196 272", 0), 0u);
  const auto written = RecordOf<tag_STRU_DDNS_PARAMS>(camera_->SetRecords()[0]);
  EXPECT_EQ(written.service, 8);
  EXPECT_EQ(written.ddns_mode, 2);
  EXPECT_EQ(written.ddns_status, 5);
}

TEST_F(ServicePagesTest, TheCameraMenuOpensThePages) {
  // The menu for index 0 with kind kDeviceCamera. Rows 1, 5, 6 and 9 are the ones tapped.
  auto menu = std::make_shared<QVTDeviceSetUpController>(world_.services(), 0, kDeviceCamera);
  stack_.Push(menu);
  const struct {
    int row;
    const char* screen;
  } rows[] = {{1, "QVTWIFISetUpController"}, {5, "QVTFTPSetUpController"}, {6, "QVTMailSetUpController"},
              {9, "QVTDDNSSetController"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.screen);
    world_.driver().SelectRow(*menu->table(), 0, r.row);
    world_.driver().FinishAnimations();
    ui::ViewController* top = stack_.Top();
    // Each row must open its own page kind, so a row that opens another of the four pages still
    // fails.
    const bool right = (r.row == 1 && dynamic_cast<QVTWIFISetUpController*>(top)) ||
                       (r.row == 5 && dynamic_cast<QVTFTPSetUpController*>(top)) ||
                       (r.row == 6 && dynamic_cast<QVTMailSetUpController*>(top)) ||
                       (r.row == 9 && dynamic_cast<QVTDDNSSetController*>(top));
    EXPECT_TRUE(right);
    auto* page = dynamic_cast<QVTSettingsPage*>(top);
    ASSERT_NE(page, nullptr);
    // Every page opened from the menu gets the menu's index, 0.
    EXPECT_EQ(page->index(), 0);
    // Popped, so the next row is tapped on the menu.
    stack_.Pop();
  }
}

// ---------------------------------------------------------------- end to end

namespace sim = peers::sim_camera;

class ServicePagesSim : public settings_test::CameraLanSim {
 protected:
  template <class Page>
  std::shared_ptr<Page> Open() {
    // Records the page, so that Field can scroll its rows into sight.
    auto page = CameraLanSim::Open<Page>();
    shown_ = page.get();
    return page;
  }
  // The field of the page last opened, its row scrolled into sight.
  ui::TextField& Field(int tag) {
    // When no page is open, or no row has the tag, the field is looked up without scrolling.
    if (FormRow* row = shown_ ? shown_->RowTagged(tag) : nullptr) {
      shown_->table()->ScrollToRow(*shown_->PathOf(*row), ui::TableViewScrollPosition::kNone, false);
      shown_->table()->LayoutIfNeeded();
    }
    return world_.driver().Get<ui::TextField>("TableView/TextField#" + std::to_string(tag));
  }
  void Retype(int tag, const std::string& text) {
    ui::TextField& field = Field(tag);
    world_.driver().Tap(field);
    while (!field.text().empty()) field.DeleteBackward();
    world_.driver().Type(field, text);
    // Return and the finished animations end the edit before the next field is tapped, unlike
    // ServicePagesTest::Retype.
    world_.driver().PressReturn();
    world_.driver().FinishAnimations();
  }
  // Unlike ServicePagesTest::PickOption, this does not check that the stack came back. Callers
  // that need it assert it themselves, as the DDNS round trip does.
  void PickOption(QVTSettingsForm& page, ui::IndexPath path, int option_row) {
    TapBesideTheField(world_, page, path);
    ASSERT_NE(dynamic_cast<QVTSetUpOptionController*>(stack_.Top()), nullptr) << world_.driver().Dump();
    world_.driver().SelectRow("<QVTSetUpOptionController>/TableView", 0, option_row);
    world_.driver().FinishAnimations();
  }
  // Done, and the camera has stored the write (it logs a request before it
  // handles it, so the log alone does not say the setting changed).
  void Save(const std::string& cgi, const std::string& key, const std::string& value) {
    // Counted before Done, so the wait below is for exactly one more entry.
    const size_t before = camera_->CountLog(cgi);
    world_.driver().Tap("NavigationBar/Button[loc_Done]");
    world_.driver().FinishAnimations();
    // Done closed the page back to the root.
    EXPECT_EQ(stack_.Depth(), 1u);
    ASSERT_TRUE(camera_->AwaitLog(cgi, before + 1));
    ASSERT_TRUE(world_.RunUntil([&] { return camera_->SettingText(key) == value; }, 10s))
        << key << " is " << camera_->SettingText(key);
  }

  // Null until Open; Field reads through it.
  QVTSettingsForm* shown_ = nullptr;
};

TEST_F(ServicePagesSim, MailRoundTrip) {
  // Every login field is empty, with ssl 1 and smtpupload 3, so the page opens with the login off
  // and five rows.
  Preset("set_mail.cgi?sender=&svr=&smtpport=25&ssl=1&smtpupload=3&user=&pwd=");
  auto page = Open<QVTMailSetUpController>();
  EXPECT_EQ(page->table()->NumberOfRows(0), 5);
  Retype(1, "cam@home.lan");
  // Server row 0 sets port 465 but leaves ssl at 1. The SSL row pick that follows sets it to 2.
  PickOption(*page, {0, 1}, 0);
  EXPECT_EQ(page->MailParam().port, 465);
  EXPECT_EQ(page->MailParam().ssl, 1) << "kept";
  PickOption(*page, {0, 4}, 2);
  // The switch adds the login rows, so tags 4 and 5 exist.
  world_.driver().Toggle("TableView/Switch#100");
  Retype(4, "ann@example.com");
  // A space and an ampersand in the password, checked below to arrive unchanged.
  Retype(5, "p w&1");
  // Tags 6 to 9 are the four recipients.
  for (int i = 0; i < 4; ++i) Retype(6 + i, "to" + std::to_string(i + 1) + "@home.lan");
  Save("set_mail.cgi", "mail_receiver4", "to4@home.lan");
  const std::string host = SmtpServerOptionTable[0].text;
  EXPECT_EQ(camera_->SettingText("mail_sender"), "cam@home.lan");
  EXPECT_EQ(camera_->SettingText("mail_svr"), host);
  EXPECT_EQ(camera_->SettingNumber("mail_port"), 465);
  EXPECT_EQ(camera_->SettingNumber("mailssl"), 2);
  EXPECT_EQ(camera_->SettingText("mail_user"), "ann@example.com");
  EXPECT_EQ(camera_->SettingText("mail_pwd"), "p w&1");
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(camera_->SettingText("mail_receiver" + std::to_string(i)), "to" + std::to_string(i) + "@home.lan");
  }
  // smtpupload has no row and goes back as preset.
  EXPECT_EQ(camera_->SettingNumber("smtpupload"), 3) << "as read";

  // Opened again: the edits, with the login rows and the switch on.
  page.reset();
  auto again = Open<QVTMailSetUpController>();
  EXPECT_TRUE(again->isAuth());
  EXPECT_EQ(again->table()->NumberOfRows(0), 7);
  EXPECT_EQ(Field(2).text(), host);
  EXPECT_EQ(Field(3).text(), "465");
  EXPECT_EQ(Field(4).text(), "ann@example.com");
  // The stored ssl 2 shows as TLS.
  EXPECT_EQ(ValueOf(*again, {0, 4}), "TLS");
  again->table()->SetContentOffset({0, 0});
  world_.driver().SavePicture(settings_test::PictureDir() / "mail_sim_login.png");

  // The switch off and saved: the camera keeps no login.
  world_.driver().Toggle("TableView/Switch#100");
  // Saved with the login off, the camera's user becomes empty, which Save waits for.
  Save("set_mail.cgi", "mail_user", "");
  EXPECT_EQ(camera_->SettingText("mail_user"), "");
  EXPECT_EQ(camera_->SettingText("mail_pwd"), "");
  again.reset();
  auto third = Open<QVTMailSetUpController>();
  EXPECT_FALSE(third->isAuth());
  EXPECT_EQ(third->table()->NumberOfRows(0), 5);
}

// The camera's recipient holds an escape (another app put it there): the
// client refuses the whole request, so nothing is saved and the page says
// so and stays, as it does for a password longer than its field.
TEST_F(ServicePagesSim, AWriteTheClientRefusesIsNoSave) {
  // The camera decodes %1B into the escape byte, as the ASSERT below checks.
  Preset("set_mail.cgi?sender=cam@home.lan&svr=&smtpport=25&ssl=1&smtpupload=3&user=&pwd=&receiver2=a%1Bb@home.lan");
  ASSERT_EQ(camera_->SettingText("mail_receiver2"), "a\x1B" "b@home.lan");
  // Set requests logged so far, compared after each refused save.
  const size_t sets = camera_->CountLog("set_mail.cgi");
  auto page = Open<QVTMailSetUpController>();
  Retype(6, "to1@home.lan");
  world_.driver().Tap("NavigationBar/Button[loc_Done]");
  world_.driver().FinishAnimations();
  // A refused save shows the failure toast and leaves the page open.
  EXPECT_EQ(stack_.Top(), page.get()) << "the page stays";
  EXPECT_EQ(settings_test::LastToast(world_.driver()), Localized("loc_SettingFailed"));
  page->table()->SetContentOffset({0, 0});
  world_.driver().SavePicture(settings_test::PictureDir() / "mail_sim_not_saved.png");
  // Three simulated seconds pass with no request logged, so the refusal is not just a slow write.
  world_.driver().Advance(3s);
  EXPECT_EQ(camera_->CountLog("set_mail.cgi"), sets) << "the camera got nothing";
  // The receiver1 typed above never reached the camera.
  EXPECT_EQ(camera_->SettingText("mail_receiver1"), "");

  // A typed escape never reaches the record; the password too long for its
  // field is refused rather than cut.
  Retype(7, "c\x1B" "d@home.lan");
  // Tag 7 is receiver2, and the escape typed into it is dropped from the record.
  EXPECT_EQ(FieldText(page->MailParam().receiver2), "cd@home.lan");
  world_.driver().Toggle("TableView/Switch#100");
  // sizeof(pwd) characters leave no room for the end byte, so Done refuses them. sizeof(pwd) - 1
  // characters fit, as the save below shows.
  Retype(5, std::string(sizeof(page->MailParam().pwd), 'p'));
  world_.driver().Tap("NavigationBar/Button[loc_Done]");
  world_.driver().FinishAnimations();
  EXPECT_EQ(stack_.Top(), page.get());
  EXPECT_EQ(settings_test::LastToast(world_.driver()), Localized("loc_PasswordTooLong"));
  world_.driver().Advance(3s);
  EXPECT_EQ(camera_->CountLog("set_mail.cgi"), sets);

  // Fitted, the whole record goes.
  Retype(5, std::string(sizeof(page->MailParam().pwd) - 1, 'p'));
  Save("set_mail.cgi", "mail_receiver2", "cd@home.lan");
  // With receiver2 now free of the escape, the whole record goes out, including the receiver1
  // typed first.
  EXPECT_EQ(camera_->SettingText("mail_receiver1"), "to1@home.lan");
  EXPECT_EQ(camera_->SettingText("mail_pwd"), std::string(sizeof(page->MailParam().pwd) - 1, 'p'));
}

TEST_F(ServicePagesSim, FtpRoundTripKeepsDirAndMode) {
  Preset("set_ftp.cgi?svr=ftp.home.lan&port=21&user=cam&pwd=pw&dir=/up/cam&mode=1&upload_interval=10");
  // The port text is read up to its first non-digit: "12ab" gives 12 and "ab" gives 0.
  const struct {
    std::string port_text;
    int64_t port;
  } cases[] = {{"12ab", 12}, {"ab", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port_text);
    auto page = Open<QVTFTPSetUpController>();
    // Only the first case sees the preset server; the second opens on the first case's edits.
    if (c.port == 12) {
      EXPECT_EQ(Field(1).text(), "ftp.home.lan");
    }
    // A space and an ampersand in the host, stored as typed.
    Retype(1, "files & co.lan");
    Retype(2, c.port_text);
    Retype(3, "uploader");
    Retype(4, "s3cret");
    Retype(5, "45");
    Save("set_ftp.cgi", "ftp_port", std::to_string(c.port));
    EXPECT_EQ(camera_->SettingText("ftp_svr"), "files & co.lan");
    EXPECT_EQ(camera_->SettingNumber("ftp_port"), c.port);
    EXPECT_EQ(camera_->SettingText("ftp_user"), "uploader");
    EXPECT_EQ(camera_->SettingText("ftp_pwd"), "s3cret");
    EXPECT_EQ(camera_->SettingNumber("ftp_upload_interval"), 45);
    // dir and mode have no row and keep their preset values.
    EXPECT_EQ(camera_->SettingText("ftp_dir"), "/up/cam");
    EXPECT_EQ(camera_->SettingNumber("ftp_mode"), 1);
  }
  auto again = Open<QVTFTPSetUpController>();
  EXPECT_EQ(Field(1).text(), "files & co.lan");
  // The last case left the port at 0.
  EXPECT_EQ(Field(2).text(), "0");
  EXPECT_EQ(Field(5).text(), "45");
  world_.driver().SavePicture(settings_test::PictureDir() / "ftp_sim.png");
}

TEST_F(ServicePagesSim, DdnsRoundTripKeepsAServiceWithoutARowAndTheMode) {
  // Service 7 is preset, a number that no row of the page has.
  Preset("set_ddns.cgi?service=7&user=u&pwd=p&host=cam.dyn.lan&proxy_svr=&proxy_port=0&ddns_mode=1");
  ASSERT_EQ(camera_->SettingNumber("ddns_service"), 7);
  auto page = Open<QVTDDNSSetController>();
  EXPECT_EQ(ValueOf(*page, {0, 0}), "");
  Retype(1, "dyn user");
  Retype(3, "porch.dyn.lan");
  Save("set_ddns.cgi", "ddns_host", "porch.dyn.lan");
  EXPECT_EQ(camera_->SettingNumber("ddns_service"), 7) << "no row picked";
  EXPECT_EQ(camera_->SettingText("ddns_user"), "dyn user");
  EXPECT_EQ(camera_->SettingText("ddns_host"), "porch.dyn.lan");
  EXPECT_EQ(camera_->SettingNumber("ddns_mode"), 1);

  page.reset();
  auto again = Open<QVTDDNSSetController>();
  EXPECT_EQ(Field(1).text(), "dyn user");
  // Option row 6 sets service 8, as it does with the fake camera. The page must be back on top
  // before its fields are typed.
  PickOption(*again, {0, 0}, 6);
  ASSERT_EQ(stack_.Top(), again.get());
  Retype(2, "pw2");
  Retype(4, "proxy.lan");
  // "8080x" is stored as 8080, the digits before the letter.
  Retype(5, "8080x");
  world_.driver().SavePicture(settings_test::PictureDir() / "ddns_sim.png");
  Save("set_ddns.cgi", "ddns_service", "8");
  EXPECT_EQ(camera_->SettingNumber("ddns_service"), 8);
  EXPECT_EQ(camera_->SettingText("ddns_pwd"), "pw2");
  EXPECT_EQ(camera_->SettingText("ddns_proxy_svr"), "proxy.lan");
  EXPECT_EQ(camera_->SettingNumber("ddns_proxy_port"), 8080);
  // ddns_mode keeps its preset through both saves.
  EXPECT_EQ(camera_->SettingNumber("ddns_mode"), 1);
  again.reset();
  auto third = Open<QVTDDNSSetController>();
  // Opened again, the row shows the option picked before.
  EXPECT_EQ(ValueOf(*third, {0, 0}), "3322(dyndns)");
}

}  // namespace
