// The device list over fake devices on a manual clock: how rows look by
// type, status and credentials, what taps and buttons do, arming, alarms,
// wake-ups and the battery doorbell's call.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/devicelist/device_list_rules.h"
#include "app/main/screen_table.h"
#include "app/settings/settings_menus.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "platform/ui/alert.h"
#include "sdk/camera/camera_commands.h"
#include "testing/fakes/eventually.h"
#include "tests/app/devicelist/device_list_test_support.h"

namespace {

using namespace qvt;
using namespace qvt::ui;
using devicelist_test::ListFixture;
using devicelist_test::ToastTexts;

// Returns the image's name as a std::string so it compares directly with the cases' C strings; the
// cases use "" wherever a row shows no picture.
std::string ImageName(const ui::Image& image) { return image.name(); }

// ---------------------------------------------------------------- rows

TEST(DeviceListRowsTest, RowsByTypeStatusAndCredentials) {
  // One case per stored device. The first six fields set up the device, with its type and status
  // as raw codes. The rest are what its row must show.
  struct Case {
    int32_t type;
    int32_t status;
    const char* user;
    const char* password;
    int32_t charge;
    bool armed;
    // What the row shows.
    const char* status_key;
    const char* icon;      // "" for none
    const char* snapshot;  // the picture in place of a snapshot
    const char* warning;   // "" for none
    bool arm;              // the arm button
    bool parts;            // the accessories button
    const char* level;     // the battery level picture, "" for none
  };
  // The list of cases is read in order: device i is added i-th and then checked as row i. The same
  // status can read differently by type. Status 11 reads loc_DeviceStatusDisconnect for type 1 but
  // loc_Dormancy for type 8. Status 100 reads connected for every type here. Warnings depend on
  // the credentials. User "u" with password "abcdef" gives loc_weak_password. User "admin" with
  // password "abc1" gives loc_weak_username.
  const Case cases[] = {
      {0, 100, "u", "abc1", 0, false, "loc_DeviceStatusConnected", "index_icon_ipc", "index_noicon", "", false, false, ""},
      {0, 100, "u", "", 0, false, "loc_DeviceStatusConnected", "index_icon_ipc", "index_noicon", "loc_empty_password", false, false, ""},
      {0, 100, "u", "123456", 0, false, "loc_DeviceStatusConnected", "index_icon_ipc", "index_noicon", "loc_weak_password", false, false, ""},
      {0, 100, "u", "abcdef", 0, false, "loc_DeviceStatusConnected", "index_icon_ipc", "index_noicon", "loc_weak_password", false, false, ""},
      {0, 100, "admin", "abc1", 0, false, "loc_DeviceStatusConnected", "index_icon_ipc", "index_noicon", "loc_weak_username", false, false, ""},
      {0, 9, "u", "", 0, false, "loc_DeviceStatusOffLine", "index_icon_ipc", "index_noicon", "", false, false, ""},
      {0, 101, "u", "abc1", 0, false, "loc_DeviceStatusConnectError", "index_icon_ipc", "index_noicon", "", false, false, ""},
      {1, 100, "admin", "", 0, true, "loc_DeviceStatusConnected", "index_icon_wvr", "index_wvr_icon", "", true, true, ""},
      {1, 11, "u", "abc1", 0, false, "loc_DeviceStatusDisconnect", "index_icon_wvr", "index_wvr_icon", "", false, false, ""},
      {2, 100, "u", "abc1", 0, false, "loc_DeviceStatusConnected", "index_icon_switch", "index_switch_icon", "", false, false, ""},
      {3, 100, "u", "abc1", 0, false, "loc_DeviceStatusConnected", "index_icon_alarmipc", "index_noicon", "", true, true, ""},
      {3, 100, "u", "1234", 0, true, "loc_DeviceStatusConnected", "index_icon_alarmipc", "index_noicon", "loc_weak_password", true, true, ""},
      {3, 0, "u", "abc1", 0, false, "loc_DeviceStatusConnecting", "index_icon_alarmipc", "index_noicon", "", false, false, ""},
      {4, 100, "admin", "", 0, false, "loc_DeviceStatusConnected", "", "index_noicon", "", false, false, ""},
      {5, 12, "u", "abc1", 0, false, "loc_DeviceStatusCheckAccount", "index_icon_ipc", "index_noicon", "", false, false, ""},
      {8, 100, "admin", "", 65, false, "loc_DeviceStatusConnected", "index_icon_bat", "index_noicon", "", false, false, "dl3"},
      {8, 11, "u", "abc1", -1, false, "loc_Dormancy", "index_icon_bat_gray", "index_noicon", "", false, false, "cd"},
      {8, 12, "u", "abc1", 5, false, "loc_DeviceStatusConnected", "index_icon_bat_gray", "index_noicon", "", false, false, "ddl"},
      {9, 100, "u", "abc1", 95, false, "loc_DeviceStatusConnected", "index_doorbell", "index_noicon", "", false, false, "dl5"},
      {9, 0, "u", "abc1", 25, false, "loc_WakingUp", "index_doorbell_grey", "index_noicon", "", false, false, "dl1"},
      {9, 101, "u", "abc1", 85, false, "loc_Dormancy", "index_doorbell_grey", "index_noicon", "", false, false, "dl4"},
      {21, 100, "admin", "a1b2", 0, false, "loc_DeviceStatusConnected", "index_icon_qj", "index_noicon", "loc_weak_username", false, false, ""},
      {21, 5, "u", "abc1", 0, false, "loc_DeviceStatusInvalidID", "index_icon_qj", "index_noicon", "", false, false, ""},
  };
  ListFixture f;
  std::vector<int32_t> ids;
  // Counts the cases so each device gets its own DID: DEV-100000-ABCDE, DEV-100001-ABCDE and so
  // on.
  int n = 0;
  for (const Case& c : cases) {
    const std::string did = "DEV-" + std::to_string(100000 + n) + "-ABCDE";  // battery form too
    // The name, such as "T8 S11", is only compared with the row's name label. It helps tell the
    // devices apart in a failure.
    ids.push_back(f.Add(c.type, "T" + std::to_string(c.type) + " S" + std::to_string(c.status), did, c.user,
                        c.password));
    ++n;
  }
  // All devices are stored first, then their states are set directly on the device objects before
  // Show, so the rows are first drawn with these states.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto device = f.Device(ids[i]);
    ASSERT_TRUE(device) << i;
    device->setStatus(cases[i].status);
    device->setCharge(cases[i].charge);
    device->setArmingStatus(cases[i].armed);
  }
  // Shows the list and lets it draw every row, so f.Row(i) below finds a cell for each case.
  f.Show();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // The trace names the case by type, status and credentials, because several cases share a
    // type.
    SCOPED_TRACE("type " + std::to_string(c.type) + " status " + std::to_string(c.status) + " " + c.user + "/" +
                 c.password);
    // The row index equals the case index, because the devices were added in the order of the
    // cases. Row 13 is the type 4 case, which has no icon and is changed again below.
    QVTDeviceCell& cell = f.Row(static_cast<int>(i));
    EXPECT_EQ(cell.lbStatus->text(), Localized(c.status_key));
    EXPECT_EQ(ImageName(cell.imgDeviceType->image()), c.icon);
    EXPECT_EQ(ImageName(cell.imgSnapshot->image()), c.snapshot);
    EXPECT_EQ(cell.lbDeviceName->text(), f.Device(ids[i])->DeviceName());
    // warned is true for any non-empty warning key. The warning button and the password toast
    // label are expected to be shown or hidden together.
    const bool warned = *c.warning != 0;
    EXPECT_EQ(!cell.lbUserBtn->hidden(), warned);
    EXPECT_EQ(!cell.passwordToast->hidden(), warned);
    if (warned) {
      EXPECT_EQ(cell.passwordToast->text(), Localized(c.warning));
      EXPECT_EQ(ImageName(cell.lbUserBtn->BackgroundImageForState(ControlStates::kNormal)), "!-01");
    }
    // Only the cases with parts set show the accessories button: type 1 online and both type 3
    // online cases.
    EXPECT_EQ(!cell.lbPartsManBtn->hidden(), c.parts);
    if (c.parts) {
      EXPECT_EQ(ImageName(cell.lbPartsManBtn->BackgroundImageForState(ControlStates::kNormal)), "配件管理");
    }
    // The alarm button has two uses. It is the arm toggle when c.arm is set, or it shows the
    // battery level picture when level is non-empty, so it is shown if either applies. For
    // example, type 8 with charge 65 shows "dl3", and type 1 online arms with selected() following
    // armed.
    const bool shown = c.arm || *c.level != 0;
    EXPECT_EQ(!cell.lbAlarmIPCBtn->hidden(), shown);
    if (c.arm) {
      // The tag holds the device ID, not the row index. For row i, that is ids[i].
      EXPECT_EQ(cell.lbAlarmIPCBtn->tag(), ids[i]);
      EXPECT_EQ(cell.lbAlarmIPCBtn->selected(), c.armed);
      EXPECT_EQ(ImageName(cell.lbAlarmIPCBtn->BackgroundImageForState(ControlStates::kNormal)), "主界面撤防");
      EXPECT_EQ(ImageName(cell.lbAlarmIPCBtn->BackgroundImageForState(ControlStates::kSelected)), "主界面布防");
    } else if (*c.level) {
      EXPECT_EQ(ImageName(cell.lbAlarmIPCBtn->BackgroundImageForState(ControlStates::kNormal)), c.level);
    }
    // The settings button is expected on every row, whatever the type or status.
    EXPECT_FALSE(cell.lbSetBtn->hidden());
    EXPECT_EQ(ImageName(cell.lbSetBtn->BackgroundImageForState(ControlStates::kNormal)), "index_setting");
    // Shown buttons never overlap, and the texts end before them.
    std::vector<Rect> shown_frames;
    // The four buttons are checked in a fixed order. Hidden ones are skipped. Each shown button is
    // tested against the shown ones before it, so every pair of shown buttons is compared once.
    for (Button* b : {cell.lbSetBtn.get(), cell.lbPartsManBtn.get(), cell.lbAlarmIPCBtn.get(), cell.lbUserBtn.get()}) {
      if (b->hidden()) continue;
      for (const Rect& other : shown_frames) EXPECT_FALSE(b->frame().Intersects(other));
      // The status label's right edge may touch but must not pass the left edge of any shown
      // button.
      EXPECT_LE(cell.lbStatus->frame().MaxX(), b->frame().MinX());
      shown_frames.push_back(b->frame());
    }
  }
  // The row of a type without a table row, reused for one with a row and
  // back: no icon is kept from the other device.
  f.Device(ids[13])->setDeviceType(kDeviceWiredDoorbell);
  // RefreshView reloads the rows after row 13's type was changed. Idle runs the work this queues,
  // so the check reads the redrawn cell and not the old one.
  f.list_->RefreshView();
  f.Idle();
  EXPECT_EQ(ImageName(f.Row(13).imgDeviceType->image()), "");

}

// Eight devices, one per named type, each with a different status, charge or arming. Pictures are
// saved at the top of the list and again scrolled to the end.
TEST(DeviceListRowsTest, APictureOfTheListWithManyTypesAndStates) {
  struct Shown {
    int32_t type;
    const char* name;
    int32_t status;
    const char* user;
    const char* password;
    int32_t charge;
    bool armed;
  };
  // Types are named constants here. Status and charge stay raw numbers, as in the table of rows
  // above.
  const Shown shown[] = {
      {kDeviceCamera, "Front porch", 100, "admin", "abc123", 0, false},
      {kDeviceWVR, "Recorder", 100, "u", "x", 0, true},
      {kDeviceAlarmCamera, "Hallway", 100, "u", "abc1", 0, false},
      {kDeviceBatteryDoorbell, "Door", 11, "u", "abc1", 35, false},
      {kDeviceBatteryCamera, "Garden", 100, "u", "abc1", 95, false},
      {kDevicePanoramaCamera, "Living room", 9, "u", "abc1", 0, false},
      {kDeviceSmartSwitch, "Lamp", 100, "u", "abc1", 0, false},
      {kDeviceBulletCamera, "Drive", 1, "u", "abc1", 0, false},
  };
  ListFixture f;
  std::vector<int32_t> ids;
  int n = 0;
  for (const Shown& s : shown) {
    // The DIDs count from 300000 with n++ inside the call, so each device still gets its own DID.
    ids.push_back(f.Add(s.type, s.name, "DEV-" + std::to_string(300000 + n++) + "-ABCDE", s.user, s.password));
  }
  for (size_t i = 0; i < std::size(shown); ++i) {
    const auto device = f.Device(ids[i]);
    ASSERT_TRUE(device);
    device->setStatus(shown[i].status);
    device->setCharge(shown[i].charge);
    device->setArmingStatus(shown[i].armed);
  }
  f.Show();
  // Section 0 holds the add row and section 1 holds the devices. Scrolling without animation means
  // Idle is enough before each picture.
  f.list_->tblDataView()->ScrollToRow({0, 0}, TableViewScrollPosition::kTop, false);
  f.Idle();
  f.driver().SavePicture(devicelist_test::PictureDir() / "device_list.png");
  // Row 7 of section 1 is the eighth and last device. kBottom puts it at the bottom edge for the
  // second picture.
  f.list_->tblDataView()->ScrollToRow({1, 7}, TableViewScrollPosition::kBottom, false);
  f.Idle();
  f.driver().SavePicture(devicelist_test::PictureDir() / "device_list_end.png");
}

TEST(DeviceListRowsTest, ABatteryLevelAnswerSetsTheChargeAndItsPicture) {
  ListFixture f;
  const int32_t id = f.Add(kDeviceBatteryCamera, "Garden", "BAT-000001-AAAAA");
  f.Show();
  // The cast throws std::bad_cast if the fake is not a camera fake. PlayAnswer with the camera's
  // status answer needs the camera fake.
  auto& fake = dynamic_cast<fakes::FakeCamera&>(f.Fake(id));
  // Calls are cleared so that only the read made when the device goes online is counted.
  fake.ClearCalls();
  f.Play(id, kStatusOnline);
  // Online: the list reads the device status for the battery level.
  EXPECT_EQ(fake.CallsOf("GetParam"), std::vector<std::string>{"GetParam 9985"});
  // One battery answer per case: the two record fields sent, then the charge and level picture
  // expected after it.
  struct Case {
    int32_t batstatus, batcapacity, charge;
    const char* picture;
  };
  // The cases play one after another on the same device. Batstatus 1 with capacity 50 gives 65 and
  // "dl3". Batstatus 3 with capacity 10 keeps 65. Batstatus 2 with the same capacity 10 gives 95
  // and "dl5". So the charge depends on batstatus, not on capacity alone. 0/0 gives -1 and "cd".
  for (const Case& c : {Case{1, 50, 65, "dl3"}, Case{3, 10, 65, "dl3"}, Case{2, 10, 95, "dl5"}, Case{0, 0, -1, "cd"}}) {
    // Value-initialised, so every field other than the two set below is zero.
    tag_STRU_STATUS_PARAMS record{};
    record.batstatus = c.batstatus;
    record.batcapacity = c.batcapacity;
    fake.PlayAnswer(&QVTIpcParamDelegate::DeviceStatusParam, record);
    // The answer reaches the device and the row through the loop, so Idle must run before the
    // charge and picture are read.
    f.Idle();
    EXPECT_EQ(f.Device(id)->Charge(), c.charge);
    EXPECT_EQ(ImageName(f.Row(0).lbAlarmIPCBtn->BackgroundImageForState(ControlStates::kNormal)), c.picture);
  }

  // While a page of the device listens (its status page, say), the answers
  // are the page's alone, as when the page held the slot.
  tag_STRU_STATUS_PARAMS full{};
  // These are the same values as the third case, which gave charge 95 when the list heard them.
  full.batstatus = 2;
  full.batcapacity = 10;
  // The subscription lasts while page is alive. During that time the charge keeps the -1 left by
  // the last case.
  AnswerSubscription page = f.Device(id)->ListenToAnswers(*f.world_.services().main_loop, [](const DeviceAnswer&) {});
  fake.PlayAnswer(&QVTIpcParamDelegate::DeviceStatusParam, full);
  f.Idle();
  EXPECT_EQ(f.Device(id)->Charge(), -1);
  // Ending the subscription hands the answers back to the list. The same record then sets the
  // charge to 95.
  page.End();
  fake.PlayAnswer(&QVTIpcParamDelegate::DeviceStatusParam, full);
  f.Idle();
  EXPECT_EQ(f.Device(id)->Charge(), 95);
}

// ---------------------------------------------------------------- taps

TEST(DeviceListTapTest, TheTapTable) {
  // What a tap on a row leads to. kNothing means no delegate call, no screen, no toast and no
  // wake-up.
  enum What { kNothing, kLiveView, kOpens, kToastAndRestart, kWake };
  struct Case {
    int32_t type;
    int32_t status;
    bool modify;
    What what;
    ScreenRole role;  // for kOpens
  };
  // For example, type 0 with status 9 gives a toast and a restart, but the same row marked
  // modified does nothing. Type 8 wakes at status 1 or 11 but does nothing at 0 or 12. Type 2
  // opens the smart plug screen even at status 9.
  const Case cases[] = {
      {0, 100, false, kLiveView, {}},
      {0, 1, false, kOpens, ScreenRole::kAddDevice},
      {0, 0, false, kToastAndRestart, {}},
      {0, 12, false, kToastAndRestart, {}},
      {0, 9, false, kToastAndRestart, {}},
      {0, 9, true, kNothing, {}},
      {1, 100, false, kLiveView, {}},
      {1, 11, false, kToastAndRestart, {}},
      {3, 1, false, kOpens, ScreenRole::kAddDevice},
      {5, 101, false, kToastAndRestart, {}},
      {2, 100, false, kOpens, ScreenRole::kSmartPlug},
      {2, 9, false, kOpens, ScreenRole::kSmartPlug},
      {4, 100, false, kNothing, {}},
      {4, 9, false, kNothing, {}},
      {8, 100, false, kLiveView, {}},
      {8, 0, false, kNothing, {}},
      {8, 12, false, kNothing, {}},
      {8, 1, false, kWake, {}},
      {8, 11, false, kWake, {}},
      {9, 100, false, kOpens, ScreenRole::kBatteryDoorbellLiveView},
      {9, 0, false, kNothing, {}},
      {9, 9, false, kWake, {}},
      {21, 100, false, kOpens, ScreenRole::kPanoramaLiveView},
      {21, 1, false, kToastAndRestart, {}},
      {21, 10, true, kToastAndRestart, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " status " + std::to_string(c.status) +
                 (c.modify ? " modified" : ""));
    // Each case gets a fresh fixture. The "Other" camera is added first so the tapped device is
    // row 1, and the checks can tell the row index 1 from 0.
    ListFixture f;
    f.Add(kDeviceCamera, "Other", "CAM-000009-ZZZZZ");
    const int32_t id = f.Add(c.type, "Tapped", "DEV-000001-AAAAA");
    auto device = f.Device(id);
    f.Show();
    // Status and the modify flag are set after Show, directly on the device, so the tap reads them
    // as they are at that moment.
    device->setStatus(c.status);
    device->setIsModify(c.modify);
    auto& fake = f.Fake(id);
    // Clears the fake's calls so Start and Stop below count only what the tap caused.
    fake.ClearCalls();
    f.TapRow(1);
    f.Idle();
    // The 1 in the expected delegate call matches the tapped row index.
    const std::vector<std::string> live = {"OpenNewPlayViewWith 1 0"};
    EXPECT_EQ(f.delegate_.calls, c.what == kLiveView ? live : std::vector<std::string>{});
    // LastOpened returns "nothing" when no screen was opened.
    EXPECT_EQ(f.LastOpened(), c.what == kOpens ? RoleInfo(c.role).name : "nothing");
    if (c.what == kOpens) {
      EXPECT_EQ(f.opened_.back().args.index, 1);
      // The add-device form opens in edit mode for the tapped device's ID.
      if (c.role == ScreenRole::kAddDevice) {
        EXPECT_TRUE(f.opened_.back().args.edit);
        EXPECT_EQ(f.opened_.back().args.device_id, id);
      }
      // Opening the doorbell's live view marks the device as playing and records row 1 as the
      // playing doorbell.
      if (c.role == ScreenRole::kBatteryDoorbellLiveView) {
        EXPECT_EQ(device->isPlaying(), 1);
        EXPECT_EQ(f.list_->PlayingDBIndex(), 1);
      }
    }
    // The expected toast is whatever JudgeListStatuWith gives for the status and type at the tap.
    const std::vector<std::string> toast = {JudgeListStatuWith(c.status, c.type)};
    EXPECT_EQ(ToastTexts(f.driver()), c.what == kToastAndRestart ? toast : std::vector<std::string>{});
    if (c.what == kToastAndRestart) {
      // The manager restarts what is down (not 0, 1, 5, 12 or 100).
      const bool restarts = c.status != 0 && c.status != 1 && c.status != 5 && c.status != 12;
      if (restarts) {
        EXPECT_TRUE(fakes::Eventually([&] { return fake.CountOf("Start") == 1; }));
        EXPECT_EQ(fake.CallsOf("Stop").size(), 1u);
      }
    }
    if (c.what == kWake) {
      // A wake goes through the relay once. The device then reads connecting, is marked waking
      // with a wake count of 0, and its row shows loc_WakingUp.
      EXPECT_TRUE(fakes::Eventually([&] { return f.world_.relay().Woken().size() == 1; }));
      EXPECT_EQ(device->Status(), kStatusConnecting);
      EXPECT_TRUE(device->isWaking());
      EXPECT_EQ(device->wakeCount(), 0);
      EXPECT_EQ(f.Row(1).lbStatus->text(), Localized("loc_WakingUp"));
    } else {
      // Every other outcome must leave the relay's list of woken devices empty.
      EXPECT_TRUE(f.world_.relay().Woken().empty());
    }
    f.driver().Advance(std::chrono::seconds(5));
  }
}

// The restart may report "connecting" before the loop's next pass, where the
// toast shows: the toast still says why the tap opened nothing.
TEST(DeviceListTapTest, TheToastReadsTheStatusAtTheTapThoughTheRestartReportsFirst) {
  // Type 7 is stored but gets no device object, so it has no row to tap.
  for (const int32_t type :
       {kDeviceCamera, kDeviceWVR, kDeviceAlarmCamera, kDeviceBulletCamera, kDevicePanoramaCamera}) {
    // The tapped device is again row 1, behind the "Other" camera.
    SCOPED_TRACE("type " + std::to_string(type));
    ListFixture f;
    f.Add(kDeviceCamera, "Other", "CAM-000009-ZZZZZ");
    const int32_t id = f.Add(type, "Tapped", "DEV-000001-AAAAA");
    f.Show();
    // The device reports offline through its fake, so the tap below sees status offline.
    f.Play(id, kStatusOffline);
    auto& fake = f.Fake(id);
    fake.ClearCalls();
    // The tap as the table hands it over, without the driver's run of the
    // loop, so that the device's report comes first.
    f.list_->DidSelectRow(*f.list_->tblDataView(), {1, 1});
    // Waits until the restart has called Start. Only then does the fake report connecting, before
    // Idle lets the toast show.
    ASSERT_TRUE(fakes::Eventually([&] { return fake.CountOf("Start") == 1; }));
    fake.PlayStatus(kStatusConnecting);
    f.Idle();
    // The toast still gives the offline text from the tap, while the row already shows the newer
    // connecting status.
    EXPECT_EQ(ToastTexts(f.driver()), std::vector<std::string>{JudgeListStatuWith(kStatusOffline, type)});
    EXPECT_EQ(f.Row(1).lbStatus->text(), JudgeListStatuWith(kStatusConnecting, type));
    f.driver().Advance(std::chrono::seconds(5));
  }
}

// The add row is row 0 of section 0.
TEST(DeviceListTapTest, TheAddRowOpensTheFormUpTo50DevicesThenSaysTheListIsFull) {
  ListFixture f;
  // Fifty devices are stored before the first tap, and the form still opens.
  for (int i = 0; i < 50; ++i) {
    f.Add(kDeviceCamera, "C" + std::to_string(i), "CAM-" + std::to_string(200000 + i) + "-ABCDE");
  }
  f.Show();
  f.driver().SelectRow(*f.list_->tblDataView(), 0, 0);
  f.Idle();
  EXPECT_EQ(f.LastOpened(), "add-device");
  // The form opens for a new device, not in edit mode.
  EXPECT_FALSE(f.opened_.back().args.edit);
  f.BackToList();
  // Clears the opened screens so LastOpened reflects only the second tap.
  f.opened_.clear();
  // The 51st device is added after Show. The limit is checked at the tap, and this tap opens
  // nothing and shows the loc_Most toast.
  f.Add(kDeviceCamera, "C50", "CAM-200050-ABCDE");
  f.driver().SelectRow(*f.list_->tblDataView(), 0, 0);
  f.Idle();
  EXPECT_EQ(f.LastOpened(), "nothing");
  EXPECT_EQ(ToastTexts(f.driver()), std::vector<std::string>{Localized("loc_Most")});
}

TEST(DeviceListTapTest, AnEmptyPasswordOnAnOnlineCameraAsksForOneInsteadOfOpening) {
  ListFixture f;
  f.Add(kDeviceCamera, "Porch", "CAM-000001-AAAAA", "admin", "");
  const int32_t weak = f.Add(kDeviceAlarmCamera, "Hall", "CAM-000002-AAAAA", "admin", "abc1");
  f.Show();
  // f.Device(1) is the first stored device, the porch camera with the empty password. This relies
  // on it getting ID 1.
  f.Device(1)->setStatus(kStatusOnline);
  f.Device(weak)->setStatus(kStatusOnline);
  f.Device(1)->setAuth(true);
  // The statuses and auth were set after Show, so the rows are reloaded before the taps read them.
  f.list_->RefreshView();
  f.Idle();

  // The row and the settings button ask for a password; nothing opens.
  f.TapRow(0);
  f.Idle();
  ASSERT_NE(f.driver().TopDialog(), nullptr);
  EXPECT_TRUE(f.delegate_.calls.empty());
  EXPECT_NE(f.driver().Dump().find(Localized("loc_current_device_empty_password")), std::string::npos);
  f.driver().SavePicture(devicelist_test::PictureDir() / "device_list_password_alert.png");
  f.driver().PressAlertButton(Localized("loc_Cancel"));
  f.Idle();
  EXPECT_EQ(f.LastOpened(), "nothing");
  // The settings button asks the same question. Confirming opens the user settings for row 0
  // instead of the device settings.
  f.driver().Tap(*f.Row(0).lbSetBtn);
  f.Idle();
  ASSERT_NE(f.driver().TopDialog(), nullptr);
  f.driver().PressAlertButton(Localized("loc_Determine"));
  f.Idle();
  EXPECT_EQ(f.LastOpened(), "user-settings");
  EXPECT_EQ(f.opened_.back().args.index, 0);
  f.BackToList();

  // The warning button of the second row: the user "admin".
  f.driver().Tap(*f.Row(1).lbUserBtn);
  f.Idle();
  EXPECT_NE(f.driver().Dump().find(Localized("loc_current_device_weak_username")), std::string::npos);
  f.driver().PressAlertButton(Localized("loc_Determine"));
  f.Idle();
  EXPECT_EQ(f.opened_.back().args.index, 1);
}

TEST(DeviceListTapTest, SettingsAndAccessoriesOpenByTypeAndNeedTheAdministrator) {
  struct Case {
    int32_t type;
    bool auth;
    const char* settings;  // role name, "nothing", or the toast key
    const char* parts;
  };
  // The cases in short: type 2 opens nothing from either button. Type 0 without auth toasts
  // loc_NOAuth. Only types 1 and 3 have an accessories screen.
  const Case cases[] = {
      {0, true, "camera-settings", "nothing"}, {4, true, "camera-settings", "nothing"},
      {1, true, "wvr-settings", "wvr-accessories"}, {3, true, "camera-settings", "smart-alarm"},
      {9, true, "battery-device-settings", "nothing"}, {2, true, "nothing", "nothing"},
      {0, false, "loc_NOAuth", "nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ListFixture f;
    const int32_t id = f.Add(c.type, "D", "DEV-000001-AAAAA");
    f.Show();
    f.Device(id)->setStatus(kStatusOnline);
    f.Device(id)->setAuth(c.auth);
    // Calls the settings button's action directly with row index 0, the only row.
    f.list_->btnSetting(0);
    f.Idle();
    // Expected values starting with "loc_" are toast keys. Any other value is a screen role name.
    if (std::strncmp(c.settings, "loc_", 4) == 0) {
      EXPECT_EQ(f.LastOpened(), "nothing");
      EXPECT_EQ(ToastTexts(f.driver()), std::vector<std::string>{Localized(c.settings)});
    } else {
      EXPECT_EQ(f.LastOpened(), c.settings);
    }
    // For battery device types, the opened settings screen also gets the row index, 0 here.
    if (IsBatteryDeviceType(c.type)) {
      EXPECT_EQ(f.opened_.back().args.index, 0);
    }
    f.BackToList();
    // Clears the opened screens so the accessories result is not mistaken for the settings screen.
    f.opened_.clear();
    f.list_->PartsManagementClick(0);
    f.Idle();
    EXPECT_EQ(f.LastOpened(), c.parts);
    f.BackToList();
  }
}

// The battery menu opened from a row's settings button, with the app's own
// screens: one keep-awake hold while it is open (10055 at once and every
// 10 s), none once it has closed.
TEST(DeviceListTapTest, TheBatteryMenuFromARowKeepsItsDeviceAwakeOnlyWhileOpen) {
  ListFixture f;
  // The router gets the app's screen table and services, so the settings tap below builds the real
  // battery menu.
  FillScreenTable(f.router_);
  f.router_.SetServices(&f.world_.services());
  const int32_t id = f.Add(kDeviceBatteryCamera, "Garden", "BAT-000001-AAAAA");
  f.Show();
  f.Device(id)->setStatus(kStatusOnline);
  f.Device(id)->setAuth(true);
  auto& fake = f.Fake(id);
  fake.ClearCalls();
  // Counts SetParam calls with the 10055 prefix. rfind with position 0 only matches at the start
  // of the string.
  auto keep_awakes = [&] {
    size_t n = 0;
    for (const std::string& call : fake.CallsOf("SetParam")) n += call.rfind("SetParam 10055", 0) == 0;
    return n;
  };
  const auto relay = f.world_.services().relay;
  ASSERT_NE(relay, nullptr);

  // FinishAnimations completes the push, so the top controller is the opened menu.
  f.driver().Tap(*f.Row(0).lbSetBtn);
  f.driver().FinishAnimations();
  auto* opened = dynamic_cast<QVTBatteryDoorbellController*>(f.nav_->top_view_controller());
  ASSERT_NE(opened, nullptr) << f.driver().Dump();
  // A weak pointer lets the test check later that nothing keeps the menu alive after it is closed.
  std::weak_ptr<ui::ViewController> menu = opened->weak_from_this();
  EXPECT_EQ(relay->KeepAwakeHolders(), 1);
  EXPECT_EQ(keep_awakes(), 1u);
  // After 10 s of the manual clock, a second keep-awake has gone out.
  f.driver().Advance(std::chrono::seconds(10));
  EXPECT_EQ(keep_awakes(), 2u);

  // Back to the list: the menu goes, and with it the only hold.
  f.driver().Tap("<QVTBatteryDoorbellController>/NavigationBar/Button[loc_Back]");
  f.driver().FinishAnimations();
  f.Idle();
  EXPECT_EQ(f.nav_->top_view_controller(), f.list_.get());
  // The menu controller has been destroyed, not just hidden.
  EXPECT_TRUE(menu.expired());
  EXPECT_EQ(relay->KeepAwakeHolders(), 0);
  EXPECT_FALSE(relay->HasKeepAwakeTimer());
  // After a further 60 s, no more keep-awake calls have been made.
  f.driver().Advance(std::chrono::seconds(60));
  EXPECT_EQ(keep_awakes(), 2u) << "the device may sleep again";
}

// ---------------------------------------------------------------- arming

TEST(DeviceListArmingTest, TheButtonSendsTheCommandAndShowsTheStateReadBack) {
  ListFixture f;
  const int32_t camera = f.Add(kDeviceAlarmCamera, "Hall", "CAM-000001-AAAAA");
  const int32_t wvr = f.Add(kDeviceWVR, "Box", "WVR-000001-AAAAA");
  // Both devices are online before Show, so their arm buttons are usable at once.
  f.Device(camera)->setStatus(kStatusOnline);
  f.Device(wvr)->setStatus(kStatusOnline);
  f.Show();
  struct Case {
    int32_t id;
    int32_t row;
    const char* set;
    const char* get;
  };
  // The camera and the WVR use different SetParam and GetParam codes for the same arm and
  // read-back sequence.
  for (const Case& c : {Case{camera, 0, "SetParam 10004 8", "GetParam 10003"},
                        Case{wvr, 1, "SetParam 8217 8", "GetParam 8474"}}) {
    SCOPED_TRACE(c.set);
    auto& fake = f.Fake(c.id);
    fake.ClearCalls();
    Button& arm = *f.Row(c.row).lbAlarmIPCBtn;
    EXPECT_FALSE(arm.selected());
    // The tap selects the button at once, before the device has answered.
    f.driver().Tap(arm);
    EXPECT_TRUE(arm.selected());
    EXPECT_EQ(fake.CallsOf("SetParam"), std::vector<std::string>{c.set});
    // {command 10 (arm), 0}
    const std::vector<uint8_t> armed = {10, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(fake.SetRecords().back(), armed);
    // At 1900 ms after the tap no read has gone out yet. The next 100 ms brings the read at
    // exactly 2 s.
    f.driver().Advance(std::chrono::milliseconds(1900));
    EXPECT_TRUE(fake.CallsOf("GetParam").empty());
    f.driver().Advance(std::chrono::milliseconds(100));
    EXPECT_EQ(fake.CallsOf("GetParam"), std::vector<std::string>{c.get});
    // The device says it stayed disarmed: the button shows that.
    fake.PlayArming(false);
    f.Idle();
    EXPECT_FALSE(f.Row(c.row).lbAlarmIPCBtn->selected());
    fake.PlayArming(true);
    f.Idle();
    EXPECT_TRUE(f.Row(c.row).lbAlarmIPCBtn->selected());
    // Tapped again: disarm (11).
    f.driver().Tap(*f.Row(c.row).lbAlarmIPCBtn);
    EXPECT_EQ(fake.SetRecords().back(), (std::vector<uint8_t>{11, 0, 0, 0, 0, 0, 0, 0}));
    // On to the 5-s poll's next read, which the next case starts after.
    f.driver().Advance(std::chrono::seconds(3));
  }
}

TEST(DeviceListArmingTest, ThePollRunsEveryFiveSecondsOnlyWhileTheListIsShown) {
  ListFixture f;
  const int32_t camera = f.Add(kDeviceAlarmCamera, "Hall", "CAM-000001-AAAAA");
  const int32_t wvr = f.Add(kDeviceWVR, "Box", "WVR-000001-AAAAA");
  const int32_t down = f.Add(kDeviceAlarmCamera, "Down", "CAM-000002-AAAAA");
  const int32_t plain = f.Add(kDeviceCamera, "Plain", "CAM-000003-AAAAA");
  // Only the online alarm camera and WVR are polled. The offline one and the plain camera get no
  // reads.
  for (int32_t id : {camera, wvr, plain}) f.Device(id)->setStatus(kStatusOnline);
  f.Device(down)->setStatus(kStatusOffline);
  f.Show();
  // Counts the GetParam calls made on one device's fake.
  auto count = [&](int32_t id) { return f.Fake(id).CountOf("GetParam"); };
  // At once when shown, then every 5 s.
  EXPECT_EQ(count(camera), 1u);
  EXPECT_EQ(count(wvr), 1u);
  f.driver().Advance(std::chrono::seconds(10));
  // 3 reads: one when the list is shown, then one at 5 s and one at 10 s.
  EXPECT_EQ(count(camera), 3u);
  EXPECT_EQ(f.Fake(wvr).CallsOf("GetParam").back(), "GetParam 8474");
  EXPECT_EQ(count(down), 0u);
  EXPECT_EQ(count(plain), 0u);
  // Another screen on top: no poll.
  f.nav_->PushViewController(std::make_shared<devicelist_test::OpenedScreen>(ScreenRole::kAddDevice), false);
  f.Idle();
  f.driver().Advance(std::chrono::seconds(20));
  EXPECT_EQ(count(camera), 3u);
  // Coming back to the list reads at once, which makes 4.
  f.BackToList();
  EXPECT_EQ(count(camera), 4u);
}

// ---------------------------------------------------------------- alarms and status

TEST(DeviceListAlarmTest, AWVRForwardsEveryFourthAlarmAndACameraAlarmRestartsTheCount) {
  ListFixture f;
  const int32_t wvr = f.Add(kDeviceWVR, "Box", "WVR-000001-AAAAA");
  const int32_t camera = f.Add(kDeviceCamera, "Porch", "CAM-000001-AAAAA");
  const int32_t down = f.Add(kDeviceCamera, "Down", "CAM-000002-AAAAA");
  f.Device(wvr)->setStatus(kStatusOnline);
  f.Device(camera)->setStatus(kStatusOnline);
  f.Device(down)->setStatus(kStatusOffline);
  f.Show();
  // Plays the alarm on a worker thread as a device would. Idle then delivers it on the main loop.
  auto alarm = [&](int32_t id, int32_t type = 1) {
    fakes::OnWorkerThread([&] { f.Fake(id).PlayAlarm(type); });
    f.Idle();
  };
  const std::string forwarded_wvr = "ChangeViewWith " + std::to_string(wvr);
  const std::string forwarded_camera = "ChangeViewWith " + std::to_string(camera);
  // Counting the WVR's alarms: the first three forward nothing, and the fourth is forwarded.
  for (int i = 0; i < 3; ++i) alarm(wvr);
  EXPECT_TRUE(f.delegate_.calls.empty());
  alarm(wvr);
  EXPECT_EQ(f.delegate_.calls, std::vector<std::string>{forwarded_wvr});
  // Two more, a camera's alarm (forwarded, the count starts again), then
  // three more are not enough.
  alarm(wvr);
  alarm(wvr);
  alarm(camera);
  for (int i = 0; i < 3; ++i) alarm(wvr);
  EXPECT_EQ(f.delegate_.calls, (std::vector<std::string>{forwarded_wvr, forwarded_camera}));
  alarm(wvr);
  EXPECT_EQ(f.delegate_.calls.size(), 3u);
  // A device that is not online forwards nothing.
  alarm(down);
  EXPECT_EQ(f.delegate_.calls.size(), 3u);
  // A WVR armed or disarmed (64, 65) plays the sound instead.
  for (int i = 0; i < 4; ++i) alarm(wvr, 64);
  EXPECT_EQ(f.delegate_.calls.size(), 3u);
  // A device deleted meanwhile: its late alarm does nothing.
  auto gone = f.Device(camera);
  auto& fake = f.Fake(camera);
  // Removing the device must succeed. Idle lets the removal finish before the late alarm is played
  // on the fake kept from before.
  ASSERT_TRUE(f.manager().RemoveDeviceByID(camera));
  f.Idle();
  fakes::OnWorkerThread([&] { fake.PlayAlarm(1); });
  f.Idle();
  EXPECT_EQ(f.delegate_.calls.size(), 3u);
}

TEST(DeviceListStatusTest, AWokenBatteryDeviceIsRestartedThreeTimesThenRests) {
  ListFixture f;
  const int32_t id = f.Add(kDeviceBatteryDoorbell, "Door", "BAT-000001-AAAAA");
  f.Show();
  auto device = f.Device(id);
  auto& fake = f.Fake(id);
  // Set to disconnected, the doorbell is woken by the tap below, and its row reads waking up.
  device->setStatus(kStatusDisconnected);
  f.TapRow(0);
  f.Idle();
  EXPECT_EQ(f.Row(0).lbStatus->text(), Localized("loc_WakingUp"));
  fake.ClearCalls();
  // Each of the first three offline reports brings one more Start: 1, 2, then 3. The device stays
  // waking throughout.
  for (int report = 1; report <= 3; ++report) {
    SCOPED_TRACE(report);
    fakes::OnWorkerThread([&] { fake.PlayStatus(kStatusOffline); });
    f.Idle();
    // Restarted on the manager's control queue, not on the reporting thread.
    EXPECT_TRUE(fakes::Eventually([&] { return fake.CountOf("Start") == static_cast<size_t>(report); }));
    EXPECT_TRUE(device->isWaking());
  }
  // The fourth offline report gets no restart. Waking ends and the row reads loc_Dormancy.
  fakes::OnWorkerThread([&] { fake.PlayStatus(kStatusOffline); });
  f.Idle();
  EXPECT_FALSE(device->isWaking());
  EXPECT_EQ(fake.CountOf("Start"), 3u);
  EXPECT_EQ(f.Row(0).lbStatus->text(), Localized("loc_Dormancy"));
}

TEST(DeviceListStatusTest, AListShownBeforeTheLoadEndedShowsTheLoadedDevices) {
  ListFixture f;
  f.Show();
  // Stored behind the list's back, then loaded.
  const int32_t id = f.Add(kDeviceCamera, "Porch", "CAM-000001-AAAAA");
  EXPECT_EQ(f.list_->tblDataView()->CellForRow({1, 0}), nullptr);
  // Reloading the stored devices gives the list its row, with the stored name.
  f.world_.Reload();
  f.Idle();
  QVTDeviceCell& cell = f.Row(0);
  EXPECT_EQ(cell.lbDeviceName->text(), "Porch");
  // Its row took the device's status slot: a later status shows.
  f.Play(id, kStatusOnline);
  EXPECT_EQ(f.Row(0).lbStatus->text(), Localized("loc_DeviceStatusConnected"));
}

TEST(DeviceListStatusTest, APushRegistrationHookHearsOfDevicesThatCameOnline) {
  ListFixture f;
  const int32_t camera = f.Add(kDeviceCamera, "Porch", "CAM-000001-AAAAA");
  f.Show();
  std::vector<int32_t> heard;
  // The hook records the ID of every device it is told about.
  f.list_->SetPushRegistrationHook([&](const DevicePtr& device) { heard.push_back(device->ID()); });
  // Checking login and then online are two reports, yet only the move to online is heard, once.
  f.Play(camera, kStatusCheckingLogin);
  f.Play(camera, kStatusOnline);
  // A snapshot (no status change) of an online device is not a new one.
  f.Fake(camera).PlaySnapshot(nullptr);
  f.Idle();
  EXPECT_EQ(heard, std::vector<int32_t>{camera});
  EXPECT_EQ(f.Row(0).lbStatus->text(), Localized("loc_DeviceStatusConnected"));
}

// ---------------------------------------------------------------- the battery doorbell's call

class DoorbellNoticeTest : public ::testing::Test {
 protected:
  // The porch camera is added first, so the doorbell is row index 1. That is the Index the notices
  // use.
  void SetUp() override {
    f_.Add(kDeviceCamera, "Porch", "CAM-000001-AAAAA");
    door_ = f_.Add(kDeviceBatteryDoorbell, "Door", "BAT-000001-AAAAA");
    f_.Show();
  }
  // Posts a doorbell notice with the row Index, the warn type and the send time. Idle then lets
  // the list handle it.
  void Notice(int64_t index, int64_t sendtimes, int64_t warnType = 2) {
    f_.world_.notifications().Post(AppNotification::kBatteryDoorBellNotice, nullptr,
                                   UserInfo{{"Index", index}, {"warnType", warnType}, {"sendtimes", sendtimes}});
    f_.Idle();
  }
  // Counts how many doorbell call screens have been opened so far.
  size_t Calls() const {
    size_t n = 0;
    for (const auto& o : f_.opened_) n += o.role == ScreenRole::kDoorbellCall;
    return n;
  }

  ListFixture f_;
  int32_t door_ = 0;
};

TEST_F(DoorbellNoticeTest, TwoNoticesWithOneSendTimePresentOneCallScreen) {
  f_.Device(door_)->setStatus(kStatusDisconnected);
  auto& fake = f_.Fake(door_);
  fake.ClearCalls();
  // The first notice opens the call screen with row index 1 and warn type 2, and records the
  // doorbell as the alarming one at index 1.
  Notice(1, 1700000000);
  ASSERT_EQ(Calls(), 1u);
  EXPECT_EQ(f_.opened_.back().args.index, 1);
  EXPECT_EQ(f_.opened_.back().args.warn_type, 2);
  EXPECT_NE(f_.list_->AlarmDB(), nullptr);
  EXPECT_EQ(f_.list_->AlarmDBIndex(), 1);
  // A sleeping doorbell is reconnected for the call.
  EXPECT_TRUE(fakes::Eventually([&] { return fake.CountOf("Start") == 1; }));
  // The call screen is closed and dismissed, so the list can present a new one.
  f_.driver().FinishAnimations();
  f_.list_->CloseDBAlarmNoticeView();
  f_.list_->DismissViewController(false);
  f_.Idle();
  // The same send time again opens no second call screen.
  Notice(1, 1700000000);
  EXPECT_EQ(Calls(), 1u);
  // A new event is shown; answering opens the doorbell's live view.
  Notice(1, 1700000009);
  EXPECT_EQ(Calls(), 2u);
  // Answering opens the live view. The alarming doorbell is cleared, and index 1 becomes the
  // playing doorbell.
  f_.list_->OpenDoorBellViewWith(1, true);
  f_.Idle();
  EXPECT_EQ(f_.LastOpened(), "battery-doorbell-live-view");
  EXPECT_EQ(f_.list_->AlarmDB(), nullptr);
  EXPECT_EQ(f_.list_->PlayingDBIndex(), 1);
}

TEST_F(DoorbellNoticeTest, NoCallWhileItsLiveViewIsOpenOrForADeviceNotListed) {
  f_.Device(door_)->setIsPlaying(1);
  // While the doorbell's live view is open, a notice opens no call screen.
  Notice(1, 5);
  EXPECT_EQ(Calls(), 0u);
  f_.Device(door_)->setIsPlaying(0);
  // Index 7 has no row, with only two devices, and -1 is below any row. Neither opens a call
  // screen.
  Notice(7, 6);
  Notice(-1, 7);
  EXPECT_EQ(Calls(), 0u);
  // With playing cleared and a valid index, a new send time opens the call screen.
  Notice(1, 8);
  EXPECT_EQ(Calls(), 1u);
}

TEST_F(DoorbellNoticeTest, ASavedNoticeIsReplayedWhenTheListAppearsOnlyForADeviceThatIsUpOrResting) {
  // The saved notice names the doorbell by its DID, not by its row index.
  const nlohmann::json saved = {{"terminalNo", "BAT-000001-AAAAA"}, {"warnType", 3}, {"sendtimes", 42}};
  for (int32_t status : {kStatusOffline, kStatusDisconnected}) {
    SCOPED_TRACE(status);
    f_.Device(door_)->setStatus(status);
    f_.world_.defaults().SetDictionary(UserDefaultKey::kBatteryDoorBellNotice, saved);
    // Pushing another screen and going back makes the list appear again, and that reads the saved
    // notice.
    f_.nav_->PushViewController(std::make_shared<devicelist_test::OpenedScreen>(ScreenRole::kAddDevice), false);
    f_.Idle();
    f_.BackToList();
    // The saved notice is removed each time the list appears, for both statuses.
    EXPECT_FALSE(f_.world_.defaults().Has(UserDefaultKey::kBatteryDoorBellNotice));
  }
  // One call screen in all, with the saved warn type 3 and send time 42.
  ASSERT_EQ(Calls(), 1u);
  EXPECT_EQ(f_.opened_.back().args.warn_type, 3);
  EXPECT_EQ(f_.list_->SendTimes(), 42);
}

}  // namespace
