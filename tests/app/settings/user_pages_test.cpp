// The accounts, alias and doorbell password pages with a fake camera: what
// each reads, what Done sends and in which order, the save under way (cover,
// Back refused, Done once), the stored login after the camera accepted, and
// the failures that leave the page as it was. Pictures go to
// build/pictures/app/settings/.
#include "app/settings/user_pages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/settings/form_text.h"
#include "app/settings/settings_cells.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "platform/ui/driver.h"
#include "platform/ui/localization.h"
#include "sdk/camera/camera_commands.h"
#include "testing/fakes/record_of.h"
#include "testing/screen_world/scoped_language.h"
#include "tests/app/settings/settings_test_util.h"

namespace {

using namespace qvt;
using namespace std::chrono_literals;
using screen_world::ScreenWorld;
using settings_test::Stack;
using ui::Localized;

using fakes::RecordOf;

tag_STRU_USER_INFO Users(const char* admin_password) {
  tag_STRU_USER_INFO u{};
  std::strcpy(u.user1, "guest");
  std::strcpy(u.user2, "op");
  std::strcpy(u.pwd2, "op-pw");
  std::strcpy(u.user3, "admin");
  std::strcpy(u.pwd3, admin_password);
  return u;
}

tag_STRU_NETWORK_PARAMS Network() {
  tag_STRU_NETWORK_PARAMS n{};
  std::strcpy(n.ipaddr, "127.0.0.40");
  std::strcpy(n.netmask, "255.0.0.0");
  std::strcpy(n.gatway, "127.0.0.1");
  std::strcpy(n.dns1, "127.0.0.53");
  n.dhcp = 1;
  n.port = 81;
  return n;
}

class UserPagesTest : public settings_test::FakeCameraPages {
 protected:
  void SetUp() override {
    id_ = world_.AddDevice(kDeviceCamera, "Porch", "CAM-000001-AAAAA", "127.0.0.40", 81, 0, "admin", "old");
    ASSERT_GE(id_, 1);
    camera_ = world_.devices().Camera(id_);
    world_.notifications().AddObserver(this, std::string(AppNotification::kEditDeviceRefresh), [this](const Notification&) { ++edits_; });
    world_.notifications().AddObserver(this, std::string(AppNotification::kAddEditRefresh), [this](const Notification&) { ++adds_; });
  }
  void TearDown() override { world_.notifications().RemoveObserver(this); }

  void Advance(Duration d) { world_.driver().Advance(d); }
  std::shared_ptr<QVTUserSetUpViewController> OpenUsers(const char* admin_password, bool network = true) {
    auto page = Open<QVTUserSetUpViewController>();
    page->SetRandom([] { return 12345u; });  // 11000 + 12345 mod 9000 = 14345
    Answer(&QVTIpcParamDelegate::UserInfoParam, Users(admin_password));
    if (network) Answer(&QVTIpcParamDelegate::NetworkParam, Network());
    return page;
  }

  int32_t id_ = 0;
  int edits_ = 0;
  int adds_ = 0;
};

// ---------------------------------------------------------------- users

TEST_F(UserPagesTest, UsersPageReadsBothRecordsAndShowsPasswordsOnlyWhenSwitchedOn) {
  auto page = Open<QVTUserSetUpViewController>();
  EXPECT_EQ(camera_->CallsOf("GetParam"), (std::vector<std::string>{"GetParam 8195", "GetParam 8193"}));
  EXPECT_TRUE(page->IsWaiting());
  world_.driver().SavePicture(settings_test::PictureDir() / "users_loading.png");
  // The network record alone does not show the accounts' table.
  Answer(&QVTIpcParamDelegate::NetworkParam, Network());
  EXPECT_TRUE(page->IsWaiting());
  Answer(&QVTIpcParamDelegate::UserInfoParam, Users("secret"));
  ASSERT_FALSE(page->IsWaiting());
  EXPECT_EQ(page->TitleForHeader(*page->table(), 0), Localized("loc_Manager"));
  EXPECT_EQ(page->TitleForHeader(*page->table(), 1), Localized("loc_Handlers"));
  EXPECT_EQ(Field(1).text(), "admin");
  EXPECT_EQ(Field(2).text(), "secret");
  EXPECT_EQ(Field(3).text(), "op");
  EXPECT_EQ(Field(4).text(), "op-pw");
  EXPECT_EQ(Field(1).keyboard_type(), ui::KeyboardType::kAsciiCapable);
  EXPECT_TRUE(Field(2).secure_text_entry());
  EXPECT_TRUE(Field(4).secure_text_entry());
  world_.driver().SavePicture(settings_test::PictureDir() / "users_read.png");

  world_.driver().Toggle("TableView/Switch#1");
  EXPECT_TRUE(page->CellShowPassword1());
  EXPECT_FALSE(Field(2).secure_text_entry());
  EXPECT_TRUE(Field(4).secure_text_entry()) << "the operator's has a switch of its own";
  Retype(4, "new-op");
  EXPECT_EQ(page->FieldTag(), 4);
  EXPECT_EQ(FieldText(page->userinfo().pwd2), "new-op");
  world_.driver().SavePicture(settings_test::PictureDir() / "users_shown.png");
}

TEST_F(UserPagesTest, DoneMovesThePortWritesTheAccountsAndStoresTheLoginOnceTaken) {
  auto page = OpenUsers("secret");
  Retype(1, "boss");
  Retype(2, "n3w pass");
  Done();
  // The network record as read, with the new port, then the accounts.
  ASSERT_EQ(camera_->CallsOf("SetParam"), (std::vector<std::string>{"SetParam 8192 332", "SetParam 8194 384"}));
  const auto network = RecordOf<tag_STRU_NETWORK_PARAMS>(camera_->SetRecords()[0]);
  EXPECT_EQ(network.port, 14345);
  EXPECT_STREQ(network.ipaddr, "127.0.0.40");
  EXPECT_EQ(network.dhcp, 1);
  const auto users = RecordOf<tag_STRU_USER_INFO>(camera_->SetRecords()[1]);
  EXPECT_STREQ(users.user3, "boss");
  EXPECT_STREQ(users.pwd3, "n3w pass");
  EXPECT_STREQ(users.user1, "guest") << "goes back as read";

  // Under way: covered (one spinner turning, the cover's), Done and Back
  // do nothing.
  EXPECT_TRUE(page->isReboot());
  EXPECT_TRUE(world_.driver().Exists("View#100"));
  EXPECT_FALSE(page->spinner()->IsAnimating());
  world_.driver().SavePicture(settings_test::PictureDir() / "users_saving.png");
  Done();
  world_.driver().PressBack();
  world_.driver().FinishAnimations();
  EXPECT_EQ(camera_->CountOf("SetParam"), 2u);
  EXPECT_EQ(stack_.Top(), page.get());

  Result(CGI_SET_NETWORK, 1);
  Result(CGI_SET_USERS, 1);
  // Stored by the device model as the acceptance came, before the page
  // heard of it.
  ASSERT_TRUE(world_.manager().WaitIdle());
  const DevicePtr stored = world_.manager().GetDeviceByID(id_);
  EXPECT_EQ(stored->Username(), "boss");
  EXPECT_EQ(stored->Password(), "n3w pass");
  EXPECT_EQ(stored->port(), 14345);
  EXPECT_EQ(stored->LinkMode(), 0);
  EXPECT_EQ(stored->DeviceName(), "Porch");
  EXPECT_TRUE(camera_->isModify());
  // The page stays covered for a second, then says the device restarts
  // three seconds later and goes back to the list.
  Advance(999ms);
  EXPECT_TRUE(world_.driver().Exists("View#100"));
  Advance(1ms);
  EXPECT_FALSE(world_.driver().Exists("View#100"));
  EXPECT_EQ(edits_, 0);
  Advance(3s);
  EXPECT_EQ(edits_, 1);
  EXPECT_TRUE(world_.driver().Exists("[loc_device_restart]"));
  EXPECT_FALSE(world_.driver().Exists("[loc_SettingFailed]"));
  world_.driver().FinishAnimations();
  EXPECT_EQ(stack_.Depth(), 1u);
  EXPECT_TRUE(world_.Sleeps().empty()) << "the waits are timers, not holds";
}

// The camera restarts with the accounts it accepted whether or not the page
// that wrote them is still there: a page popped to the list right after the
// acceptance (the app sent to the background, the list refreshed) leaves
// the login and the port stored, and says nothing where it is not.
TEST_F(UserPagesTest, APageGoneRightAfterTheAcceptanceStillLeavesTheLoginStored) {
  {
    auto page = OpenUsers("secret");
    Retype(1, "boss");
    Retype(2, "n3w pass");
    Done();
    Result(CGI_SET_NETWORK, 1);
    Result(CGI_SET_USERS, 1);
    ASSERT_TRUE(page->Accepted());
    stack_.nav->PopToRootViewController(false);
    world_.driver().FinishAnimations();
  }
  ASSERT_EQ(stack_.Depth(), 1u);
  Advance(5s);
  ASSERT_TRUE(world_.manager().WaitIdle());
  const DevicePtr stored = world_.manager().GetDeviceByID(id_);
  EXPECT_EQ(stored->Username(), "boss");
  EXPECT_EQ(stored->Password(), "n3w pass");
  EXPECT_EQ(stored->port(), 14345);
  EXPECT_TRUE(camera_->isModify()) << "connected anew once the camera is back";
  EXPECT_FALSE(world_.driver().Exists("[loc_device_restart]"));
  EXPECT_EQ(edits_, 0);
}

// Whatever the port write's outcome, the accounts' verdict is the one the
// page gives: a port the camera refused leaves the old one stored with the
// new login and no "not saved"; a port taken with the administrator kept is
// stored with the login the app has.
TEST_F(UserPagesTest, ThePortFollowsWhatTheCameraTookAndIsOnlyWrittenOverARecordRead) {
  const struct {
    const char* name;
    const char* admin_password;  // as read
    const char* typed;           // the administrator's password at Done
    bool network_read;
    int32_t network_result;  // -1: not sent
    int32_t stored_port;
  } cases[] = {
      {"empty admin password: accounts only", "secret", "", true, -1, 81},
      {"no network record: accounts only", "secret", "n3w", false, -1, 81},
      {"new port refused: the old one kept", "secret", "n3w", true, 0, 81},
      {"same administrator, new port taken", "secret", "secret", true, 1, 14345},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    camera_->ClearCalls();
    const std::string password_before = world_.manager().GetDeviceByID(id_)->Password();
    auto page = OpenUsers(c.admin_password, c.network_read);
    Retype(2, c.typed);
    Done();
    if (c.network_result < 0) {
      EXPECT_EQ(camera_->CallsOf("SetParam"), std::vector<std::string>{"SetParam 8194 384"});
    } else {
      EXPECT_EQ(camera_->CountOf("SetParam"), 2u);
      Result(CGI_SET_NETWORK, c.network_result);
    }
    Result(CGI_SET_USERS, 1);
    Advance(4s);
    EXPECT_TRUE(world_.driver().Exists("[loc_device_restart]"));
    EXPECT_FALSE(world_.driver().Exists("[loc_SettingFailed]"));
    world_.driver().FinishAnimations();
    ASSERT_TRUE(world_.manager().WaitIdle());
    const DevicePtr stored = world_.manager().GetDeviceByID(id_);
    EXPECT_EQ(stored->port(), c.stored_port);
    EXPECT_EQ(stored->Password(), std::string(c.typed) == c.admin_password ? password_before : c.typed);
    EXPECT_EQ(stack_.Depth(), 1u);
    Advance(10s);  // the toast goes
  }
}

// The port goes before the accounts: a port write the client refuses ends
// the save there. The camera gets no accounts, the page stays editable and
// says the setting was not saved, and no success follows.
TEST_F(UserPagesTest, APortWriteTheClientRefusesSendsNoAccountsAndSaysNotSaved) {
  auto page = OpenUsers("secret");
  Retype(2, "n3w");
  camera_->SetResult("SetParam 8192", false);
  Done();
  EXPECT_EQ(camera_->CallsOf("SetParam"), std::vector<std::string>{"SetParam 8192 332"});
  EXPECT_EQ(settings_test::LastToast(world_.driver()), ui::Localized("loc_SettingFailed"));
  EXPECT_FALSE(page->isReboot());
  EXPECT_FALSE(world_.driver().Exists("View#100"));
  Advance(5s);
  EXPECT_FALSE(world_.driver().Exists("[loc_device_restart]"));
  EXPECT_EQ(world_.manager().GetDeviceByID(id_)->Password(), "old");
  EXPECT_EQ(stack_.Top(), page.get());
  EXPECT_EQ(edits_, 0);

  // Once the port goes, so do the accounts, and the one verdict is the
  // camera's.
  camera_->SetResult("SetParam 8192", true);
  Done();
  EXPECT_EQ(camera_->CallsOf("SetParam"),
            (std::vector<std::string>{"SetParam 8192 332", "SetParam 8192 332", "SetParam 8194 384"}));
  Result(CGI_SET_NETWORK, 1);
  Result(CGI_SET_USERS, 1);
  Advance(4s);
  EXPECT_TRUE(world_.driver().Exists("[loc_device_restart]"));
  EXPECT_FALSE(world_.driver().Exists("[loc_SettingFailed]"));
  ASSERT_TRUE(world_.manager().WaitIdle());
  EXPECT_EQ(world_.manager().GetDeviceByID(id_)->Password(), "n3w");
  EXPECT_EQ(world_.manager().GetDeviceByID(id_)->port(), 14345);
}

TEST_F(UserPagesTest, AFailedSaveLeavesThePageEditableAndTheStoreAsItWas) {
  auto page = OpenUsers("secret");
  Retype(2, "n3w");
  Done();
  Result(CGI_SET_NETWORK, 1);
  Result(CGI_SET_USERS, 0);
  EXPECT_FALSE(page->isReboot());
  EXPECT_FALSE(world_.driver().Exists("View#100"));
  Advance(5s);
  EXPECT_EQ(world_.manager().GetDeviceByID(id_)->Password(), "old");
  EXPECT_EQ(edits_, 0);
  EXPECT_EQ(stack_.Top(), page.get());
  // Done works again, and so does Back.
  Done();
  EXPECT_EQ(camera_->CountOf("SetParam"), 4u);
  Result(CGI_SET_USERS, 0);
  world_.driver().PressBack();
  world_.driver().FinishAnimations();
  EXPECT_EQ(stack_.Depth(), 1u);
}

TEST_F(UserPagesTest, ABatteryDeviceIsKeptAwakeWhileItsAccountsAreOpen) {
  const int32_t id = world_.AddDevice(kDeviceBatteryDoorbell, "Door", "BAT-000001-BBBBB");
  ASSERT_GE(id, 1);
  auto battery = world_.devices().Camera(id);
  battery->PlayStatus(kStatusOnline);
  const auto relay = world_.services().relay;
  auto keep_awakes = [&] { return battery->CountOf("SetParam"); };
  {
    auto page = std::make_shared<QVTUserSetUpViewController>(world_.services(), 1);
    stack_.Push(std::move(page));
  }
  EXPECT_EQ(keep_awakes(), 1u);
  world_.driver().Advance(10s);
  EXPECT_EQ(keep_awakes(), 2u);
  EXPECT_EQ(relay->KeepAwakeHolders(), 1);
  stack_.Pop();
  world_.driver().RunUntilIdle();
  EXPECT_EQ(relay->KeepAwakeHolders(), 0);
  world_.driver().Advance(30s);
  EXPECT_EQ(keep_awakes(), 2u);
}

// ---------------------------------------------------------------- alias

tag_STRU_STATUS_PARAMS Status(const char* alias) {
  tag_STRU_STATUS_PARAMS s{};
  std::strcpy(s.alias, alias);
  return s;
}

TEST_F(UserPagesTest, AliasIsWrittenThenStoredWithTheLinkModeKept) {
  auto page = Open<QVTAliasSetController>();
  EXPECT_EQ(camera_->CallsOf("GetParam"), std::vector<std::string>{"GetParam 9985"});
  Answer(&QVTIpcParamDelegate::DeviceStatusParam, Status("Porch cam"));
  EXPECT_EQ(Field(1).text(), "Porch cam");
  world_.driver().SavePicture(settings_test::PictureDir() / "alias.png");

  // An empty name sends nothing.
  Retype(1, "");
  Done();
  EXPECT_EQ(camera_->CountOf("SetParam"), 0u);

  Retype(1, std::string(70, 'n'));
  Done();
  ASSERT_EQ(camera_->CallsOf("SetParam"), std::vector<std::string>{"SetParam 9986 64"});
  const std::vector<uint8_t> record = camera_->SetRecords()[0];
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data())), std::string(63, 'n')) << "cut to the record";
  EXPECT_EQ(stack_.Top(), page.get()) << "stays until the camera answers";

  Result(CGI_SET_ALIAS, 0);
  EXPECT_EQ(world_.manager().GetDeviceByID(id_)->DeviceName(), "Porch");
  EXPECT_EQ(stack_.Top(), page.get());

  Done();
  Result(CGI_SET_ALIAS, 1);
  const DevicePtr stored = world_.manager().GetDeviceByID(id_);
  EXPECT_EQ(stored->DeviceName(), std::string(63, 'n'));
  EXPECT_EQ(stored->LinkMode(), 0) << "kept, not forced to P2P";
  EXPECT_EQ(stored->Password(), "old");
  EXPECT_EQ(adds_, 1);
  EXPECT_EQ(stack_.Depth(), 1u);
}

// A device that does not answer: the alias page shows its one row, empty,
// and turns no spinner; a name typed meanwhile is still sent by Done.
class AliasOfASilentDevice : public UserPagesTest, public ::testing::WithParamInterface<const char*> {
 protected:
  screen_world::ScopedLanguage language_{GetParam()};
};

TEST_P(AliasOfASilentDevice, ShowsTheRowEmptyWithoutASpinner) {
  auto page = Open<QVTAliasSetController>();
  Advance(30s);
  ASSERT_NE(page->table(), nullptr);
  EXPECT_FALSE(page->table()->hidden());
  EXPECT_FALSE(page->spinner()->IsAnimating());
  EXPECT_EQ(Field(1).text(), "");
  EXPECT_EQ(page->table()->NumberOfRows(0), 1);
  world_.driver().SavePicture(settings_test::PictureDir() / (std::string("alias_no_answer_") + GetParam() + ".png"));

  Retype(1, "Porch cam");
  Done();
  EXPECT_EQ(camera_->CallsOf("SetParam"), std::vector<std::string>{"SetParam 9986 64"});
}

INSTANTIATE_TEST_SUITE_P(Languages, AliasOfASilentDevice, ::testing::Values("en", "de"));

// ---------------------------------------------------------------- doorbell password

TEST_F(UserPagesTest, DoorbellPasswordChecksTheOldOneAndTheRepeatBeforeSending) {
  auto page = Open<QVTPasswordSetController>();
  EXPECT_EQ(camera_->CallsOf("GetParam"), std::vector<std::string>{"GetParam 10018"});
  EXPECT_FALSE(world_.driver().Exists("NavigationBar/Button[loc_Done]"));
  tagSTRU_DOOR_BELL_USER old{};
  std::strcpy(old.username, "bell");
  std::strcpy(old.password, "1234");
  Answer(&QVTIpcParamDelegate::PasswordParam, old);
  EXPECT_EQ(Field(2).placeholder(), Localized("loc_PleaseInputNewpassword"));
  EXPECT_TRUE(Field(1).secure_text_entry());
  world_.driver().SavePicture(settings_test::PictureDir() / "doorbell_password.png");

  const auto determine = [&] {
    world_.driver().Tap("TableView/Button[loc_Determine]");
    world_.driver().FinishAnimations();
  };
  Retype(1, "999");
  Retype(2, "5678");
  Retype(3, "5678");
  determine();
  EXPECT_TRUE(world_.driver().Exists("[" + Localized("loc_OldPassword") + " " + Localized("loc_Error") + "]"));
  Retype(1, "1234");
  Retype(3, "5679");
  determine();
  EXPECT_TRUE(world_.driver().Exists("[loc_NewPasswordsDoNotMatch]"));
  EXPECT_EQ(camera_->CountOf("SetParam"), 0u);
  EXPECT_EQ(stack_.Top(), page.get());

  // A password longer than the doorbell's 31 bytes is refused, not cut.
  Retype(2, std::string(32, '9'));
  Retype(3, std::string(32, '9'));
  determine();
  EXPECT_EQ(settings_test::LastToast(world_.driver()), Localized("loc_PasswordTooLong"));
  EXPECT_EQ(camera_->CountOf("SetParam"), 0u);
  EXPECT_EQ(stack_.Top(), page.get());

  Retype(2, "5678");
  Retype(3, "5678");
  determine();
  ASSERT_EQ(camera_->CallsOf("SetParam"), std::vector<std::string>{"SetParam 10019 64"});
  const auto sent = RecordOf<tagSTRU_DOOR_BELL_USER>(camera_->SetRecords()[0]);
  EXPECT_STREQ(sent.username, "bell");
  EXPECT_STREQ(sent.password, "5678");
  EXPECT_EQ(stack_.Depth(), 1u);
}

}  // namespace
