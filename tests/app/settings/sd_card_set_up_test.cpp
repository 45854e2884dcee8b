// The SD-card page: with a fake camera, one table over the card's states
// (the text shown, whether Done and the format row are refused), the
// schedule Done writes, battery devices (the hidden row, the doorbell's
// leave-a-message write) and the format's confirmation and re-read; end to
// end with the simulated camera over the LAN, a card present, absent and
// with a file-system error. Pictures go to build/pictures/app/settings/.
#include "app/settings/sd_card_set_up_controller.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/kit/settings_cells.h"
#include "app/shell/mytoast.h"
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

using fakes::RecordOf;

using settings_test::ValueOf;

using settings_test::LastToast;

std::vector<int32_t> Schedule(const tag_STRU_RECORDSCH_PARAMS& r) {
  std::vector<int32_t> words(21);
  std::memcpy(words.data(), &r.schedule_sun_0, 21 * sizeof(int32_t));
  return words;
}

tag_STRU_RECORDSCH_PARAMS Card(int32_t state, int32_t timed = 0) {
  tag_STRU_RECORDSCH_PARAMS r{};
  r.record_cover = 1;
  r.time_schedule_enable = timed;
  r.sdcard_status = state;
  r.sdcard_totalsize = 30436;
  r.sdcard_remainsize = 1200;
  r.record_audio = 0;
  r.record_stream = 2;
  r.schedule_mon_1 = 0x0F0F;
  return r;
}

class SdCardPageTest : public settings_test::FakeCameraPages {
 protected:
  void Add(int32_t type) { AddCamera(type); }
  std::shared_ptr<QVTSDCardSetUpController> Open(int32_t index = 0) {
    return FakeCameraPages::Open<QVTSDCardSetUpController>(index);
  }
  void TapFormat(QVTSDCardSetUpController& page) {
    world_.driver().SelectRow(*page.table(), 2, 0);
    world_.driver().FinishAnimations();
  }
};

TEST_F(SdCardPageTest, EachStateShowsItsTextAndOnlyAUsableCardSavesOrFormats) {
  Add(kDeviceCamera);
  const struct {
    int32_t state;
    const char* text;
    bool usable;
  } cases[] = {{0, "loc_SDNotinsert", false},     {1, "loc_SDAlreadyInsert", true}, {2, "loc_SDVideoing", true},
               {3, "loc_FileSystemError", false}, {4, "loc_Formatting", false},     {7, "loc_SDUnknownState", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    world_.driver().FinishAnimations();  // the last case's toast has gone
    auto page = Open();
    EXPECT_EQ(camera_->CallsOf("GetParam").back(), "GetParam 8225");
    Answer(&QVTIpcParamDelegate::RecordSchedule, Card(c.state));
    if (c.state == 3) {
      // A file-system error offers the format at once.
      ASSERT_NE(Alert(), nullptr);
      EXPECT_EQ(Alert()->tag(), QVTSDCardSetUpController::kFileSystemAlertTag);
      EXPECT_EQ(Alert()->message(), Localized("loc_FormatSDCard"));
      world_.driver().SavePicture(settings_test::PictureDir() / "sd_card_file_system_error.png");
      world_.driver().PressAlertButton("loc_Cancel");
    }
    EXPECT_EQ(Alert(), nullptr);
    EXPECT_EQ(ValueOf(*page, {0, 0}), "30436 MB");
    EXPECT_EQ(ValueOf(*page, {0, 1}), Localized(c.text));
    if (c.state == 1) world_.driver().SavePicture(settings_test::PictureDir() / "sd_card_present.png");
    if (c.state == 0) world_.driver().SavePicture(settings_test::PictureDir() / "sd_card_absent.png");

    TapFormat(*page);
    if (c.usable) {
      ASSERT_NE(Alert(), nullptr);
      EXPECT_EQ(Alert()->tag(), QVTSDCardSetUpController::kFormatAlertTag);
      EXPECT_EQ(Alert()->title(), Localized("loc_Warn"));
      world_.driver().PressAlertButton("loc_Cancel");
    } else {
      EXPECT_EQ(Alert(), nullptr);
      EXPECT_EQ(LastToast(world_.driver()), Localized(c.text));
    }
    const size_t sets = camera_->CountOf("SetParam");
    world_.driver().FinishAnimations();  // the format row's toast has gone
    world_.driver().Tap("NavigationBar/Button[loc_Done]");
    EXPECT_EQ(camera_->CountOf("SetParam"), sets + (c.usable ? 1 : 0));
    if (!c.usable) {
      EXPECT_EQ(LastToast(world_.driver()), Localized(c.text));
    }
    world_.driver().FinishAnimations();
    EXPECT_EQ(stack_.Depth(), c.usable ? 1u : 2u);
    if (!c.usable) stack_.Pop();
  }
  EXPECT_EQ(camera_->CountOf("SetParam"), 2u) << "cancelled formats send nothing";
}

TEST_F(SdCardPageTest, DoneSetsTheScheduleByTimedRecording) {
  Add(kDeviceCamera);
  const struct {
    int32_t timed;
    int32_t word;  // every word; 99: as received
  } cases[] = {{1, -1}, {0, 0}, {5, 99}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.timed);
    auto page = Open();
    Answer(&QVTIpcParamDelegate::RecordSchedule, Card(2, c.timed));
    world_.driver().Toggle("TableView/Switch#2");
    Done();
    const auto written = RecordOf<tag_STRU_RECORDSCH_PARAMS>(camera_->SetRecords().back());
    EXPECT_EQ(camera_->CallsOf("SetParam").back(), "SetParam 8226 120");
    EXPECT_EQ(written.record_audio, 1);
    EXPECT_EQ(written.record_stream, 2);
    if (c.word == 99) {
      EXPECT_EQ(Schedule(written), Schedule(Card(2)));
    } else {
      EXPECT_EQ(Schedule(written), std::vector<int32_t>(21, c.word));
    }
  }
  // The timer switch turned on: all ones.
  auto page = Open();
  Answer(&QVTIpcParamDelegate::RecordSchedule, Card(1, 0));
  world_.driver().Toggle("TableView/Switch#3");
  Done();
  EXPECT_EQ(Schedule(RecordOf<tag_STRU_RECORDSCH_PARAMS>(camera_->SetRecords().back())), std::vector<int32_t>(21, -1));
}

TEST_F(SdCardPageTest, FormatConfirmedSendsTheCommandAndReadsAgainAtOnce) {
  Add(kDeviceCamera);
  auto page = Open();
  Answer(&QVTIpcParamDelegate::RecordSchedule, Card(1));
  TapFormat(*page);
  world_.driver().SavePicture(settings_test::PictureDir() / "sd_card_format_alert.png");
  world_.driver().PressAlertButton("loc_Determine");
  EXPECT_EQ(camera_->CallsOf("SetParam"), std::vector<std::string>{"SetParam 8228 0"});
  EXPECT_EQ(camera_->CallsOf("GetParam"), (std::vector<std::string>{"GetParam 8225", "GetParam 8225"}));
  Answer(&QVTIpcParamDelegate::RecordSchedule, Card(4));
  EXPECT_EQ(ValueOf(*page, {0, 1}), Localized("loc_Formatting"));
  // The file-system alert's confirmation formats too.
  Answer(&QVTIpcParamDelegate::RecordSchedule, Card(3));
  EXPECT_EQ(Alert(), nullptr) << "not asked for: ignored while editing";
  Answer(&QVTIpcParamDelegate::RecordSchedule, Card(3));
  page.reset();
}

TEST_F(SdCardPageTest, BatteryDevicesHideTheTimerAndTheDoorbellWritesItsMessageFlag) {
  Add(kDeviceBatteryCamera);
  const auto battery_camera = camera_;
  const int32_t doorbell_id = world_.AddDevice(kDeviceBatteryDoorbell, "Door", "CAM-000002-BBBBB");
  ASSERT_GE(doorbell_id, 1);
  const auto doorbell = world_.devices().Camera(doorbell_id);
  for (int32_t index : {0, 1}) {
    auto page = Open(index);
    camera_ = page->device() == battery_camera.get() ? battery_camera : doorbell;
    const int32_t type = camera_ == doorbell ? kDeviceBatteryDoorbell : kDeviceBatteryCamera;
    SCOPED_TRACE(type);
    EXPECT_EQ(camera_->CallsOf("GetParam"), (std::vector<std::string>{"GetParam 8225", "GetParam 9985"}));
    tag_STRU_STATUS_PARAMS status{};
    status.messagerecord = 1;
    Answer(&QVTIpcParamDelegate::RecordSchedule, Card(3));
    ASSERT_NE(Alert(), nullptr);
    world_.driver().PressAlertButton("loc_Cancel");
    Answer(&QVTIpcParamDelegate::DeviceStatusParam, status);
    ASSERT_NE(Alert(), nullptr) << "once for each answer";
    world_.driver().PressAlertButton("loc_Cancel");
    EXPECT_EQ(page->Messagerecord(), 1);
    EXPECT_EQ(page->table()->NumberOfRows(1), 3);
    page->table()->LayoutIfNeeded();
    EXPECT_TRUE(page->table()->CellForRow({1, 2})->hidden()) << "a gap where the row would be";
    EXPECT_FALSE(page->table()->CellForRow({1, 0})->hidden());
    if (type == kDeviceBatteryDoorbell) {
      world_.driver().SavePicture(settings_test::PictureDir() / "sd_card_doorbell.png");
    }
    stack_.Pop();
  }
}

TEST_F(SdCardPageTest, TheDoorbellSendsTheScheduleThenItsMessageFlag) {
  Add(kDeviceBatteryDoorbell);
  auto page = Open();
  tag_STRU_STATUS_PARAMS status{};
  status.messagerecord = 1;
  Answer(&QVTIpcParamDelegate::DeviceStatusParam, status);
  Answer(&QVTIpcParamDelegate::RecordSchedule, Card(1));
  Done();
  EXPECT_EQ(camera_->CallsOf("SetParam"), (std::vector<std::string>{"SetParam 8226 120", "SetParam 8230 72"}));
  const auto control = RecordOf<CameraControlParam>(camera_->SetRecords()[1]);
  EXPECT_EQ(control.param, 37);
  EXPECT_EQ(control.value, 1);
  EXPECT_EQ(stack_.Depth(), 1u);
}

// ---------------------------------------------------------------- end to end

namespace sim = peers::sim_camera;

class SdCardPageSim : public settings_test::CameraLanSim {
 protected:
  std::shared_ptr<QVTSDCardSetUpController> Open() { return CameraLanSim::Open<QVTSDCardSetUpController>(); }
  ui::AlertView* Alert() { return dynamic_cast<ui::AlertView*>(world_.driver().TopDialog()); }
};

TEST_F(SdCardPageSim, SettingsRoundTripAndFormat) {
  auto page = Open();
  EXPECT_EQ(ValueOf(*page, {0, 1}), Localized("loc_SDAlreadyInsert"));
  world_.driver().SavePicture(settings_test::PictureDir() / "sd_card_sim.png");
  const bool timed = page->SDCardParam().time_schedule_enable != 0;
  world_.driver().Toggle("TableView/Switch#3");
  world_.driver().Toggle("TableView/Switch#2");
  const int32_t audio = page->SDCardParam().record_audio;
  Done();
  ASSERT_TRUE(camera_->AwaitLog("set_recordsch.cgi"));
  ASSERT_TRUE(world_.RunUntil([&] { return camera_->SettingNumber("record_time_enable") == (timed ? 0 : 1); }, 10s));
  EXPECT_EQ(camera_->SettingNumber("record_schedule_sun_0"), timed ? 0 : -1);
  EXPECT_EQ(camera_->SettingNumber("record_schedule_sat_2"), timed ? 0 : -1);
  EXPECT_EQ(camera_->SettingNumber("record_audio"), audio);

  page.reset();
  auto again = Open();
  EXPECT_EQ(again->SDCardParam().time_schedule_enable, timed ? 0 : 1);
  EXPECT_EQ(again->SDCardParam().record_audio, audio);
  world_.driver().SelectRow(*again->table(), 2, 0);
  world_.driver().FinishAnimations();
  const size_t reads = camera_->CountLog("get_record.cgi");
  world_.driver().PressAlertButton("loc_Determine");
  ASSERT_TRUE(camera_->AwaitLog("set_formatsd.cgi"));
  ASSERT_TRUE(camera_->AwaitLog("get_record.cgi", reads + 1));
  std::vector<std::string> order;
  for (const std::string& line : camera_->LogLines()) {
    if (line.find("set_formatsd.cgi") != std::string::npos) order.push_back("format");
    if (line.find("get_record.cgi") != std::string::npos && !order.empty()) order.push_back("read");
  }
  EXPECT_EQ(order, (std::vector<std::string>{"format", "read"}));
}

TEST_F(SdCardPageSim, NoCardIsSaidAndAFileSystemErrorIsFormattedAway) {
  camera_->SetCardState(0);
  auto page = Open();
  EXPECT_EQ(ValueOf(*page, {0, 1}), Localized("loc_SDNotinsert"));
  EXPECT_EQ(ValueOf(*page, {0, 0}), "0 MB");
  world_.driver().SavePicture(settings_test::PictureDir() / "sd_card_absent_sim.png");
  Done();
  EXPECT_EQ(stack_.Top(), page.get());
  EXPECT_EQ(camera_->CountLog("set_recordsch.cgi"), 0u);
  stack_.Pop();
  page.reset();

  camera_->SetCardState(3);
  auto broken = std::make_shared<QVTSDCardSetUpController>(world_.services(), 0);
  stack_.Push(broken);
  ASSERT_TRUE(world_.RunUntil([&] { return Alert() != nullptr; }, 10s));
  EXPECT_EQ(Alert()->tag(), QVTSDCardSetUpController::kFileSystemAlertTag);
  world_.driver().PressAlertButton("loc_Determine");
  ASSERT_TRUE(world_.RunUntil([&] { return camera_->CardState() == 1; }, 10s));
  ASSERT_TRUE(world_.RunUntil([&] { return broken->SDCardParam().sdcard_status == 1; }, 10s));
  EXPECT_EQ(ValueOf(*broken, {0, 1}), Localized("loc_SDAlreadyInsert"));
}

}  // namespace
