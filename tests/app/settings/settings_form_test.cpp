// The form of the read-edit-save pages, with pages declared as later
// settings pages will be: the mail page of the camera (two sections, a
// switch that shows two more rows, choices through the option pages) and
// an FTP and a users page. With fake devices: what is asked, shown, edited
// and written, the keyboard rule, Done and Back; over a real camera object
// and a fake client link: late and unasked answers, and what the request
// text carries.
#include "app/kit/settings_form.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/kit/form_text.h"
#include "app/kit/option_tables.h"
#include "app/kit/settings_cells.h"
#include "app/shell/shared_cells.h"
#include "device/device_codes.h"
#include "platform/ui/driver.h"
#include "platform/ui/localization.h"
#include "sdk/camera/camera_commands.h"
#include "sdk/camera/camera_records.h"
#include "testing/fakes/fake_links.h"
#include "testing/fakes/record_of.h"
#include "tests/app/settings/settings_test_util.h"

namespace {

using namespace qvt;
using namespace std::chrono_literals;
using screen_world::ScreenWorld;
using settings_test::Stack;

// ---------------------------------------------------------------- pages

// The camera's mail page as a declaration on the form.
class MailPage : public QVTSettingsForm {
 public:
  MailPage(const AppServices& s, int32_t index)
      : QVTSettingsForm(s, index, Options::Titled("loc_EmailSetup").Saving().TitleSize(150)) {
    Read(CGI_GET_PARAMS_MAIL, mail_, [this] { login_ = mail_.user[0] != '\0'; });
    FormSection& sender = Section("loc_Sender");
    sender.Text("loc_Sender", mail_.sender).Cell(QVTMailFieldCell::kNibName);
    sender.Text("loc_SMTPServer", mail_.svr).Cell(QVTMailFieldCell::kNibName).Opens("smtp_server", [this](int32_t v) {
      StoreText(OptionText(SmtpServerOptionTable, v), mail_.svr);
      if (const OptionItem* row = FindOption(SmtpServerOptionTable, v)) mail_.port = row->aux1;
    });
    sender.Number("loc_SMTPPort", mail_.port).Cell(QVTMailFieldCell::kNibName);
    sender.Switch("loc_Verification", [this] { return login_; }, [this](bool on) { login_ = on; }).Tag(100);
    sender.Choice("SSL", "ssl", mail_.ssl);
    sender.Text("loc_SMTPUser", mail_.user).Cell(QVTMailFieldCell::kNibName).Tag(4).VisibleIf([this] {
      return login_;
    });
    sender.Text("loc_SMTPPassWord", mail_.pwd).Secure().Tag(5).VisibleIf([this] { return login_; });
    FormSection& to = Section("loc_Addressee");
    char* receivers[] = {mail_.receiver1, mail_.receiver2, mail_.receiver3, mail_.receiver4};
    for (int i = 0; i < 4; ++i) {
      to.Text("loc_Addressee", receivers[i], sizeof(mail_.receiver1))
          .Cell(QVTMailFieldCell::kNibName)
          .Tag(i + 6)
          .Title([i] { return ui::Localized("loc_Addressee") + std::to_string(i + 1); });
    }
    Write(CGI_SET_MAIL, mail_);
  }
  tag_STRU_MAIL_PARAMS mail_{};
  bool login_ = false;
};

class FtpPage : public QVTSettingsForm {
 public:
  FtpPage(const AppServices& s, int32_t index) : QVTSettingsForm(s, index, Options::Titled("loc_FTPSetup").Saving()) {
    Read(CGI_GET_PARAMS_FTP, ftp_);
    FormSection& rows = Section();
    rows.Text("loc_FTPServer", ftp_.svr_ftp);
    rows.Number("loc_Port", ftp_.port);
    rows.Text("loc_UserName", ftp_.user);
    rows.Text("loc_PassWord", ftp_.pwd).Secure();
    rows.Number("loc_IntervalTime", ftp_.upload_interval);
    Write(CGI_SET_FTP, ftp_);
  }
  tag_STRU_FTP_PARAMS ftp_{};
};

// The users: waits for the device's verdict before it leaves.
class UsersPage : public QVTSettingsForm {
 public:
  UsersPage(const AppServices& s, int32_t index) : QVTSettingsForm(s, index, Options::Titled("loc_UserSetup").Saving()) {
    Read(CGI_GET_PARAMS_USERS, users_);
    FormSection& rows = Section();
    rows.Text("loc_UserName", users_.user1);
    rows.Text("loc_PassWord", users_.pwd1).Secure();
    Write(CGI_SET_USERS, users_);
    ThenAwait(CGI_SET_USERS, [this](int32_t result) {
      results.push_back(result);
      if (result == 1) LeaveScreen();
    });
  }
  tag_STRU_USER_INFO users_{};
  std::vector<int32_t> results;
};

tag_STRU_MAIL_PARAMS Mail(const char* user) {
  tag_STRU_MAIL_PARAMS m{};
  std::strcpy(m.sender, "cam@home.lan");
  std::strcpy(m.svr, "smtp.home.lan");
  std::strcpy(m.user, user);
  m.port = 25;
  m.ssl = 1;
  m.smtpupload = 7;
  return m;
}

using fakes::RecordOf;

// ---------------------------------------------------------------- with fake devices

class SettingsFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    id_ = world_.AddDevice(kDeviceCamera, "Porch", "CAM-000001-AAAAA");
    ASSERT_GE(id_, 1);
    camera_ = world_.devices().Camera(id_);
    ASSERT_NE(camera_, nullptr);
  }
  std::shared_ptr<MailPage> OpenMail() {
    auto page = std::make_shared<MailPage>(world_.services(), 0);
    stack_.Push(page);
    return page;
  }
  void Answer(const tag_STRU_MAIL_PARAMS& mail) {
    fakes::OnWorkerThread([&] { camera_->PlayAnswer(&QVTIpcParamDelegate::MailParam, mail); });
    world_.driver().RunUntilIdle();
  }
  ui::TextField& Field(int tag) { return world_.driver().Get<ui::TextField>("TableView/TextField#" + std::to_string(tag)); }
  // Types `text` into the field in place of what it shows.
  void Retype(int tag, const std::string& text) {
    ui::TextField& field = Field(tag);
    world_.driver().Tap(field);
    while (!field.text().empty()) field.DeleteBackward();
    world_.driver().Type(field, text);
  }
  std::vector<std::string> Titles(QVTSettingsForm& page, int section) {
    std::vector<std::string> titles;
    for (int row = 0; row < page.table()->NumberOfRows(section); ++row) {
      titles.push_back(page.RowAt({section, row})->ShownTitle());
    }
    return titles;
  }

  ScreenWorld world_;
  Stack stack_{world_};
  int32_t id_ = 0;
  std::shared_ptr<fakes::FakeCamera> camera_;
};

TEST_F(SettingsFormTest, WaitsBehindTheSpinnerAndNeitherDoneNorBackSends) {
  auto page = OpenMail();
  EXPECT_EQ(camera_->CallsOf("GetParam"), std::vector<std::string>{"GetParam 8201"});
  EXPECT_EQ(camera_->AnswerListenerCount(), 1u) << "listening before the request";
  EXPECT_TRUE(page->IsWaiting());
  EXPECT_TRUE(page->spinner()->IsAnimating());
  EXPECT_TRUE(page->table()->hidden());
  world_.driver().Tap("NavigationBar/Button[loc_Done]");
  EXPECT_EQ(camera_->CountOf("SetParam"), 0u) << "Done is inert while the table is hidden";
  EXPECT_EQ(stack_.Depth(), 2u);
  world_.driver().PressBack();
  world_.driver().FinishAnimations();
  EXPECT_EQ(stack_.Depth(), 1u);
  EXPECT_EQ(camera_->CountOf("SetParam"), 0u) << "Back sends nothing";
  page.reset();
  world_.driver().RunUntilIdle();
  EXPECT_EQ(camera_->AnswerListenerCount(), 0u) << "the listening ended with the page";
  EXPECT_EQ(camera_->IpcParamDelegate(), nullptr) << "no slot was taken";
}

TEST_F(SettingsFormTest, RowsFollowTheRecordAndTheSwitchShowsTheLoginRows) {
  auto page = OpenMail();
  Answer(Mail(""));
  ASSERT_FALSE(page->IsWaiting());
  EXPECT_FALSE(page->spinner()->IsAnimating());
  const std::string colon = ":";
  EXPECT_EQ(Titles(*page, 0), (std::vector<std::string>{ui::Localized("loc_Sender") + colon,
                                                         ui::Localized("loc_SMTPServer") + colon,
                                                         ui::Localized("loc_SMTPPort") + colon,
                                                         ui::Localized("loc_Verification") + colon, "SSL:"}));
  EXPECT_EQ(page->table()->NumberOfRows(1), 4);
  EXPECT_EQ(Titles(*page, 1)[3], ui::Localized("loc_Addressee") + "4:");
  EXPECT_EQ(page->TitleForHeader(*page->table(), 1), ui::Localized("loc_Addressee"));
  EXPECT_EQ(Field(1).text(), "cam@home.lan");
  EXPECT_EQ(Field(3).text(), "25");
  auto* ssl = dynamic_cast<QVTMailSelectedCell*>(page->table()->CellForRow({0, 4}));
  ASSERT_NE(ssl, nullptr);
  EXPECT_EQ(ssl->MailSelectedLabel->text(), "SSL");

  world_.driver().Toggle("TableView/Switch");
  EXPECT_TRUE(page->login_);
  EXPECT_EQ(page->table()->NumberOfRows(0), 7);
  EXPECT_TRUE(Field(5).secure_text_entry());
  EXPECT_EQ(page->RowTagged(100)->kind(), FormRow::Kind::kSwitch);
  world_.driver().Toggle("TableView/Switch");
  EXPECT_EQ(page->table()->NumberOfRows(0), 5);

  // A record with a login shows the rows at once.
  auto second = OpenMail();
  Answer(Mail("jo"));
  EXPECT_EQ(second->table()->NumberOfRows(0), 7);
}

TEST_F(SettingsFormTest, ChoicesComeBackFromTheOptionPages) {
  auto page = OpenMail();
  Answer(Mail(""));
  world_.driver().SelectRow(*page->table(), 0, 4);
  world_.driver().FinishAnimations();
  ASSERT_NE(dynamic_cast<QVTSetUpOptionController*>(stack_.Top()), nullptr);
  world_.driver().SelectRow("<QVTSetUpOptionController>/TableView", 0, 2);
  world_.driver().FinishAnimations();
  EXPECT_EQ(stack_.Top(), page.get());
  EXPECT_EQ(page->mail_.ssl, 2);
  EXPECT_EQ(dynamic_cast<QVTMailSelectedCell*>(page->table()->CellForRow({0, 4}))->MailSelectedLabel->text(), "TLS");
  EXPECT_EQ(camera_->AnswerListenerCount(), 1u) << "the page listens again, the option page no more";

  // The SMTP server row, tapped beside its field: the host and the port of
  // the picked service.
  world_.driver().TapAt(*page->table()->CellForRow({0, 1}), {40, 30});
  world_.driver().FinishAnimations();
  world_.driver().SelectRow("<QVTSetUpOptionController>/TableView", 0, 0);
  world_.driver().FinishAnimations();
  EXPECT_EQ(FieldText(page->mail_.svr), SmtpServerOptionTable[0].text);
  EXPECT_EQ(page->mail_.port, 465);
  EXPECT_EQ(Field(2).text(), SmtpServerOptionTable[0].text);
  EXPECT_EQ(Field(3).text(), "465");

  // Back from an option page changes nothing.
  world_.driver().SelectRow(*page->table(), 0, 4);
  world_.driver().FinishAnimations();
  world_.driver().PressBack();
  world_.driver().FinishAnimations();
  EXPECT_EQ(page->mail_.ssl, 2);
}

TEST_F(SettingsFormTest, DoneWritesTheEditedRecordAndPops) {
  auto page = OpenMail();
  Answer(Mail(""));
  Retype(1, "Jo & Al");
  Retype(3, "587x");
  Retype(6, "me@home.lan");  // the first recipient
  world_.driver().PressReturn();
  world_.driver().Tap("NavigationBar/Button[loc_Done]");
  world_.driver().FinishAnimations();
  ASSERT_EQ(camera_->CallsOf("SetParam").size(), 1u);
  EXPECT_EQ(camera_->CallsOf("SetParam")[0].rfind("SetParam 8200 524", 0), 0u) << camera_->CallsOf("SetParam")[0];
  const auto written = RecordOf<tag_STRU_MAIL_PARAMS>(camera_->SetRecords()[0]);
  EXPECT_STREQ(written.sender, "Jo & Al");
  EXPECT_EQ(written.port, 587);
  EXPECT_STREQ(written.receiver1, "me@home.lan");
  EXPECT_STREQ(written.svr, "smtp.home.lan") << "untouched fields go back as read";
  EXPECT_EQ(written.smtpupload, 7) << "fields without a row go back as read";
  EXPECT_EQ(stack_.Depth(), 1u);
}

TEST_F(SettingsFormTest, TheKeyboardKeepsTheFieldsRowInSight) {
  auto page = OpenMail();
  Answer(Mail(""));
  ui::TableView& table = *page->table();
  const ui::IndexPath last{1, 3};
  ASSERT_EQ(table.NumberOfRows(1), 4);
  table.ScrollToRow(last, ui::TableViewScrollPosition::kNone, false);
  world_.driver().RunUntilIdle();
  const double before = table.content_offset().y;
  const double row_top = table.frame().MinY() + table.RectForRow(last).MinY() - before;
  const double expected = row_top + 50 - (page->view()->bounds().height() - 216);
  ASSERT_GT(expected, 0) << "the last recipient's row reaches into the keyboard";
  world_.driver().Tap(Field(9));
  world_.driver().FinishAnimations();
  EXPECT_NEAR(table.content_offset().y - before, expected, 0.5);
  world_.driver().PressReturn();
  world_.driver().FinishAnimations();
  EXPECT_NEAR(table.content_offset().y, before, 0.5);
  EXPECT_FALSE(Field(9).editing());
}

TEST_F(SettingsFormTest, ASetResultIsAwaitedWhenThePageSaysSo) {
  auto page = std::make_shared<UsersPage>(world_.services(), 0);
  stack_.Push(page);
  tag_STRU_USER_INFO users{};
  std::strcpy(users.user1, "guest");
  fakes::OnWorkerThread([&] { camera_->PlayAnswer(&QVTIpcParamDelegate::UserInfoParam, users); });
  world_.driver().RunUntilIdle();
  Retype(1, "visitor");
  world_.driver().Tap("NavigationBar/Button[loc_Done]");
  world_.driver().FinishAnimations();
  EXPECT_EQ(camera_->CountOf("SetParam"), 1u);
  EXPECT_EQ(stack_.Top(), page.get()) << "it waits for the verdict";
  EXPECT_TRUE(page->spinner()->IsAnimating());
  world_.driver().Tap("NavigationBar/Button[loc_Done]");
  EXPECT_EQ(camera_->CountOf("SetParam"), 1u) << "once";
  // Another command's result is not this page's.
  fakes::OnWorkerThread([&] { camera_->PlaySetResult(CGI_BAT_DOOR_CONTROL, 1); });
  world_.driver().RunUntilIdle();
  EXPECT_TRUE(page->results.empty());
  fakes::OnWorkerThread([&] { camera_->PlaySetResult(CGI_SET_USERS, 0); });
  world_.driver().RunUntilIdle();
  EXPECT_EQ(page->results, std::vector<int32_t>{0});
  EXPECT_EQ(stack_.Top(), page.get());
  world_.driver().Tap("NavigationBar/Button[loc_Done]");
  fakes::OnWorkerThread([&] { camera_->PlaySetResult(CGI_SET_USERS, 1); });
  world_.driver().RunUntilIdle();
  world_.driver().FinishAnimations();
  EXPECT_EQ(page->results, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(stack_.Depth(), 1u);
}

TEST_F(SettingsFormTest, ThePageLeavesTheSlotToWhoeverHoldsIt) {
  auto page = OpenMail();
  ASSERT_EQ(camera_->AnswerListenerCount(), 1u);
  // Something else holds the slot while the page is up (the device list):
  // both hear the answer.
  struct MailInSlot : QVTIpcParamDelegate {
    int mails = 0;
    void MailParam(const tag_STRU_MAIL_PARAMS&) override { ++mails; }
  } other;
  camera_->setIpcParamDelegate(&other);
  Answer(Mail(""));
  EXPECT_EQ(other.mails, 1);
  EXPECT_FALSE(page->IsWaiting()) << "the page took its answer beside the slot";
  stack_.Pop();
  page.reset();
  world_.driver().RunUntilIdle();
  EXPECT_EQ(camera_->IpcParamDelegate(), &other);
  camera_->setIpcParamDelegate(nullptr);
}

// Any number of pages listen to one camera at once, none taking a slot;
// a page gone hears nothing, not even an answer queued for it before it
// went (run under the address sanitizer, a late call would be a use after
// free).
TEST_F(SettingsFormTest, TwoPagesOfOneCameraBothTakeItsAnswerAndAPageGoneTakesNone) {
  auto first = std::make_shared<MailPage>(world_.services(), 0);
  auto second = std::make_shared<MailPage>(world_.services(), 0);
  first->view();
  second->view();
  ASSERT_EQ(camera_->CountOf("GetParam"), 2u);
  EXPECT_EQ(camera_->AnswerListenerCount(), 2u);
  Answer(Mail("jo"));
  for (const auto& page : {first, second}) {
    EXPECT_FALSE(page->IsWaiting());
    EXPECT_STREQ(page->mail_.user, "jo");
  }
  EXPECT_EQ(camera_->IpcParamDelegate(), nullptr);

  auto gone = std::make_shared<MailPage>(world_.services(), 0);
  gone->view();
  auto third = std::make_shared<MailPage>(world_.services(), 0);
  third->view();
  EXPECT_EQ(camera_->AnswerListenerCount(), 4u);
  fakes::OnWorkerThread([&] { camera_->PlayAnswer(&QVTIpcParamDelegate::MailParam, Mail("ann")); });
  std::weak_ptr<MailPage> weak = gone;
  gone.reset();
  ASSERT_TRUE(weak.expired());
  EXPECT_EQ(camera_->AnswerListenerCount(), 3u);
  world_.driver().RunUntilIdle();
  EXPECT_STREQ(third->mail_.user, "ann") << "the answer queued beside the gone page's";
  EXPECT_STREQ(first->mail_.user, "jo") << "answered already: an edited page keeps its record";

  first.reset();
  second.reset();
  third.reset();
  EXPECT_EQ(camera_->AnswerListenerCount(), 0u);
  Answer(Mail("late"));
}

TEST_F(SettingsFormTest, AnIndexWithoutADeviceGivesAPageThatNeverAnswers) {
  for (int32_t index : {-1, 1, 7}) {
    auto page = std::make_shared<MailPage>(world_.services(), index);
    stack_.Push(page);
    EXPECT_EQ(page->device(), nullptr);
    EXPECT_TRUE(page->IsWaiting());
    world_.driver().Tap("NavigationBar/Button[loc_Done]");
    world_.driver().Advance(60s);
    EXPECT_TRUE(page->IsWaiting());
    stack_.Pop();
  }
  EXPECT_EQ(camera_->CountOf("GetParam"), 0u);
  EXPECT_EQ(camera_->CountOf("SetParam"), 0u);
}

TEST_F(SettingsFormTest, PictureOfAFormPage) {
  auto page = OpenMail();
  world_.driver().SavePicture(settings_test::PictureDir() / "form_waiting.png");
  Answer(Mail("jo"));
  world_.driver().SavePicture(settings_test::PictureDir() / "form_mail.png");
}

// ---------------------------------------------------------------- over a fake camera link

class FormOverALink : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(world_.AddDevice(kDeviceCamera, "Porch", "CAM-000001-AAAAA", "127.0.0.1", 81, 0), 1);
    world_.manager().WaitIdle();
    link_ = fakes::CameraLinks().Last();
    ASSERT_NE(link_, nullptr);
    device_ = world_.manager().DeviceAtIndex(0);
  }
  // A record answer as the client hands it over, from a client thread.
  template <class R>
  void Answer(int code, const R& record) {
    R copy = record;
    fakes::OnWorkerThread([&] { link_->InvokeGetResult(code, &copy, static_cast<int>(sizeof(copy))); });
  }
  bool AwaitSent(const std::string& cgi, size_t count = 1) {
    return world_.RunUntil([&] {
      size_t n = 0;
      for (const std::string& text : link_->Sent()) n += text.find(cgi) != std::string::npos;
      return n >= count;
    });
  }
  std::string LastSent(const std::string& cgi) {
    std::string found;
    for (const std::string& text : link_->Sent()) {
      if (text.find(cgi) != std::string::npos) found = text;
    }
    return found;
  }
  void Retype(const std::string& path, const std::string& text) {
    auto& field = world_.driver().Get<ui::TextField>(path);
    world_.driver().Tap(field);
    while (!field.text().empty()) field.DeleteBackward();
    world_.driver().Type(field, text);
  }

  fakes::ScopedFakeLinks links_{{.camera = true, .nas = false}};
  ScreenWorld world_{{.fake_devices = false}};
  Stack stack_{world_};
  std::shared_ptr<fakes::FakeCameraLink> link_;
  DevicePtr device_;
};

TEST_F(FormOverALink, ALateAnswerChangesNothing) {
  tag_STRU_FTP_PARAMS ftp{};
  std::strcpy(ftp.svr_ftp, "ftp.lan");
  ftp.port = 21;

  // An answer queued for the main loop when the page goes is dropped.
  auto page = std::make_shared<FtpPage>(world_.services(), 0);
  page->view();
  ASSERT_TRUE(AwaitSent("get_params.cgi"));
  Answer(CGI_GET_PARAMS_FTP, ftp);
  std::weak_ptr<FtpPage> weak = page;
  page.reset();
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(device_->IpcParamDelegate(), nullptr);
  world_.driver().RunUntilIdle();

  // An answer after the page went reaches nothing.
  auto second = std::make_shared<FtpPage>(world_.services(), 0);
  stack_.Push(second);
  stack_.Pop();
  second.reset();
  world_.driver().RunUntilIdle();
  Answer(CGI_GET_PARAMS_FTP, ftp);
  world_.driver().RunUntilIdle();
  EXPECT_EQ(device_->IpcParamDelegate(), nullptr);
}

// A P2P camera answers one get_params.cgi with all its records: a page
// that edits takes only the answer to its own request, so an unasked user
// record does not overwrite what was typed.
TEST_F(FormOverALink, AnUnaskedUserRecordKeepsTheEdits) {
  auto page = std::make_shared<UsersPage>(world_.services(), 0);
  stack_.Push(page);
  tag_STRU_USER_INFO users{};
  std::strcpy(users.user1, "guest");
  std::strcpy(users.user3, "admin");
  std::strcpy(users.pwd3, "pw");
  Answer(CGI_GET_PARAMS_USERS, users);
  ASSERT_TRUE(world_.RunUntil([&] { return !page->IsWaiting(); }));
  EXPECT_EQ(page->Outstanding(CGI_GET_PARAMS_USERS), 0u);
  Retype("TableView/TextField#1", "visitor");

  std::strcpy(users.user1, "stranger");
  Answer(CGI_GET_PARAMS_USERS, users);
  tag_STRU_FTP_PARAMS ftp{};
  Answer(CGI_GET_PARAMS_FTP, ftp);
  world_.driver().RunUntilIdle();
  EXPECT_EQ(FieldText(page->users_.user1), "visitor");
  EXPECT_EQ(world_.driver().Get<ui::TextField>("TableView/TextField#1").text(), "visitor");

  world_.driver().Tap("NavigationBar/Button[loc_Done]");
  ASSERT_TRUE(AwaitSent("set_users.cgi"));
  EXPECT_NE(LastSent("set_users.cgi").find("user1=visitor&"), std::string::npos) << LastSent("set_users.cgi");
}

TEST_F(FormOverALink, TypedNumbersAndTextsReachTheRequestAsTheRecordHoldsThem) {
  auto page = std::make_shared<FtpPage>(world_.services(), 0);
  stack_.Push(page);
  tag_STRU_FTP_PARAMS ftp{};
  std::strcpy(ftp.svr_ftp, "ftp.lan");
  std::strcpy(ftp.dir, "/up");
  ftp.port = 21;
  ftp.mode = 1;
  Answer(CGI_GET_PARAMS_FTP, ftp);
  ASSERT_TRUE(world_.RunUntil([&] { return !page->IsWaiting(); }));

  Retype("TableView/TextField#2", "12ab");
  // 70 bytes: "日本" and 32 two-byte characters; 63 bytes keep whole ones.
  std::string name = "\xE6\x97\xA5\xE6\x9C\xAC";
  for (int i = 0; i < 32; ++i) name += "\xC3\xA9";
  ASSERT_EQ(name.size(), 70u);
  Retype("TableView/TextField#3", name);
  Retype("TableView/TextField#1", "my ftp&co");
  world_.driver().PressReturn();
  EXPECT_EQ(page->ftp_.port, 12);
  EXPECT_EQ(FieldText(page->ftp_.user), name.substr(0, 62));
  EXPECT_EQ(world_.driver().Get<ui::TextField>("TableView/TextField#3").text(), name.substr(0, 62));

  world_.driver().Tap("NavigationBar/Button[loc_Done]");
  ASSERT_TRUE(AwaitSent("set_ftp.cgi"));
  const std::string sent = LastSent("set_ftp.cgi");
  EXPECT_NE(sent.find("svr=my%20ftp%26co&port=12&user=" + name.substr(0, 62) + "&"), std::string::npos) << sent;
  EXPECT_NE(sent.find("&dir=/up&mode=1&"), std::string::npos) << sent;
}

}  // namespace
