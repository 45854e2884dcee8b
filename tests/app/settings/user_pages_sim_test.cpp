// The accounts page end to end with the simulated camera over P2P: new
// administrator name and password, Done, the camera's requests in order,
// the stored login and port once it accepted, and the camera online again
// with them after the restart delay; an empty administrator password only
// writes the accounts.
#include <gtest/gtest.h>

#include <string>

#include "app/settings/form_text.h"
#include "app/settings/user_pages.h"
#include "device/db_helper.h"
#include "device/device_manager.h"
#include "platform/ui/driver.h"
#include "sdk/camera/camera_commands.h"
#include "tests/app/settings/camera_p2p_sim.h"

namespace {

using namespace qvt;
using namespace std::chrono_literals;

class UsersSim : public settings_test::CameraP2PSim {
 protected:
  std::shared_ptr<QVTUserSetUpViewController> OpenUsers() {
    auto page = std::make_shared<QVTUserSetUpViewController>(world_.services(), 0);
    page->SetRandom([] { return 12345u; });  // port 14345
    stack_.Push(page);
    // Both records in: the camera may answer them in either order.
    EXPECT_TRUE(world_.RunUntil(
        [&] {
          return !page->IsWaiting() && page->Outstanding(CGI_GET_PARAMS_USERS) == 0 &&
                 page->Outstanding(CGI_GET_PARAMS_NETWORK) == 0;
        },
        10s));
    return page;
  }
  void Retype(int tag, const std::string& text) {
    ui::TextField& field = world_.driver().Get<ui::TextField>("TableView/TextField#" + std::to_string(tag));
    world_.driver().Tap(field);
    while (!field.text().empty()) field.DeleteBackward();
    world_.driver().Type(field, text);
    world_.driver().PressReturn();
    world_.driver().FinishAnimations();
  }
  void Done() {
    world_.driver().Tap("NavigationBar/Button[loc_Done]");
    world_.driver().FinishAnimations();
  }
  // The camera took the accounts and the client asked it to restart.
  bool Restarted(QVTUserSetUpViewController& page) {
    return world_.RunUntil([&] { return page.Accepted(); }, 10s) && camera_.AwaitLog("reboot.cgi");
  }
  // The store holds the new login; after the restart delay (its wait starts
  // on the manager's own queue) the camera is reached with it, and since
  // the camera's log line `logged` nothing was refused.
  void ExpectOnlineWithTheStoredLogin(const std::string& user, const std::string& password, size_t logged) {
    {
      QVTDBHelper store;
      ASSERT_TRUE(store.Open());
      StoreRows rows;
      store.GetAllDevices(rows);
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0].Text(StoreKey::kUser), user);
      EXPECT_EQ(rows[0].Text(StoreKey::kPwd), password);
    }
    bool restarted = false;
    for (int i = 0; i < 60 && !restarted; ++i) {
      world_.driver().Advance(1s);
      restarted = world_.RunUntil([&] { return !Device()->isModify(); }, 100ms);
    }
    EXPECT_TRUE(restarted);
    EXPECT_TRUE(world_.RunUntil([&] { return Device()->Status() == kStatusOnline; }, 20s)) << Device()->Status();
    EXPECT_EQ(Device()->Username(), user);
    const auto lines = camera_.LogLines();
    ASSERT_GT(lines.size(), logged);
    for (size_t i = logged; i < lines.size(); ++i) EXPECT_EQ(lines[i].find("refused"), std::string::npos) << lines[i];
  }
};

TEST_F(UsersSim, NewAdministratorLoginIsWrittenStoredAndUsedAfterTheRestart) {
  auto page = OpenUsers();
  const int64_t old_port = camera_.SettingNumber("port");
  Retype(1, "boss");
  Retype(2, "n3w pass");
  Done();
  ASSERT_TRUE(Restarted(*page));
  EXPECT_EQ(camera_.CountLog("set_network.cgi"), 1u);
  EXPECT_EQ(camera_.CountLog("set_users.cgi"), 1u);
  // The restart goes with the login in use (the new one logs in only from
  // the restart on): the camera takes it, and the new accounts with it.
  ASSERT_TRUE(world_.RunUntil([&] { return camera_.Reboots() == 1; }, 10s));
  for (const std::string& line : camera_.LogLines()) {
    if (line.find("reboot.cgi") != std::string::npos) {
      EXPECT_EQ(line.find("refused"), std::string::npos) << line;
    }
  }
  EXPECT_EQ(camera_.SettingNumber("port"), 14345) << "was " << old_port;
  EXPECT_EQ(camera_.SettingText("user3_name"), "boss");
  EXPECT_EQ(camera_.SettingText("user3_pwd"), "n3w pass");
  EXPECT_EQ(camera_.SettingText("user2_name"), FieldText(page->userinfo().user2)) << "as read";

  world_.driver().Advance(4s);
  EXPECT_TRUE(world_.driver().Exists("[loc_device_restart]"));
  world_.driver().FinishAnimations();
  EXPECT_EQ(stack_.Depth(), 1u);
  DevicePtr stored = world_.manager().DeviceAtIndex(0);
  EXPECT_EQ(stored->Username(), "boss");
  EXPECT_EQ(stored->Password(), "n3w pass");
  EXPECT_EQ(stored->port(), 14345);
  EXPECT_EQ(stored->LinkMode(), 1);
  ExpectOnlineWithTheStoredLogin("boss", "n3w pass", camera_.LogLines().size());
}

// The page goes (popped to the list) as soon as the camera's acceptance is
// in: the device model stored the login as the answer came, so the camera,
// which restarts with the new accounts, is reached with it once it is back.
TEST_F(UsersSim, ThePageGoneRightAfterTheAcceptanceStillLeavesTheCameraReachable) {
  {
    auto page = OpenUsers();
    Retype(1, "boss");
    Retype(2, "gone pw");
    Done();
    ASSERT_TRUE(world_.RunUntil([&] { return page->Accepted(); }, 10s));
    stack_.nav->PopToRootViewController(false);
    world_.driver().FinishAnimations();
  }
  ASSERT_EQ(stack_.Depth(), 1u);
  EXPECT_EQ(Device()->Username(), "boss");
  EXPECT_EQ(Device()->Password(), "gone pw");
  EXPECT_EQ(Device()->port(), 14345);
  ASSERT_TRUE(camera_.AwaitLog("reboot.cgi"));
  ASSERT_TRUE(world_.RunUntil([&] { return camera_.Reboots() == 1; }, 10s));
  EXPECT_EQ(camera_.SettingText("user3_pwd"), "gone pw");
  ExpectOnlineWithTheStoredLogin("boss", "gone pw", camera_.LogLines().size());
  EXPECT_FALSE(world_.driver().Exists("[loc_device_restart]"));
}

TEST_F(UsersSim, AnEmptyAdministratorPasswordOnlyWritesTheAccounts) {
  auto page = OpenUsers();
  Retype(2, "");
  Done();
  ASSERT_TRUE(Restarted(*page));
  EXPECT_EQ(camera_.CountLog("set_network.cgi"), 0u);
  EXPECT_EQ(camera_.CountLog("set_users.cgi"), 1u);
  EXPECT_EQ(camera_.SettingText("user3_pwd"), "");
  world_.driver().Advance(4s);
  world_.driver().FinishAnimations();
  EXPECT_EQ(stack_.Depth(), 1u);
  EXPECT_EQ(world_.manager().DeviceAtIndex(0)->Password(), "");
}

}  // namespace
