// The other-types list end to end: a battery doorbell that is the simulated
// camera over the LAN link, its card holding pictures.
// Tapping a picture row that is not on the phone downloads the card
// picture (file-data frames) into <Documents>/ID/DID/name.jpg byte for
// byte, and the row then shows it; a camera that goes silent mid-download
// is stopped by the check, also after a completed download.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/main/screen_table.h"
#include "app/records/cloud_cells.h"
#include "app/records/cloud_news_controller.h"
#include "app/records/video_download.h"
#include "device/device_codes.h"
#include "platform/core/files.h"
#include "platform/ui/navigation_controller.h"
#include "records_test_util.h"
#include "sdk/camera/camera_api_types.h"
#include "testing/peers/sim_camera/lan_server.h"
#include "testing/peers/sim_camera/sim_camera.h"
#include "testing/screen_world/screen_world.h"

namespace {

using namespace qvt;
using namespace qvt::ui;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace sim = peers::sim_camera;

std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CloudNewsSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    options_.identity.admin_password = "pw";
    options_.identity.device_id = "DBL-000001-ABCDE";  // a battery device's form
    camera_ = std::make_unique<sim::SimCamera>(options_);
    server_ = std::make_unique<sim::LanServer>(*camera_);
    ASSERT_TRUE(server_->Start());
    for (const char* name : {"door_40_1.jpg", "door_0_2.jpg", "door_0_3.jpg"}) {
      sim::CardFile file;
      file.name = name;
      file.time = 1900000000;
      file.picture = true;
      file.frames.push_back(camera_->Media().Picture(static_cast<int>(pictures_.size()), 100 * 1024));
      pictures_.push_back(file.frames[0]);
      camera_->AddCardFile(file);
    }
    // Stored as a camera, so the manager starts its LAN link at once
    // (a battery device rests asleep until the relay wakes it), then
    // listed as the battery doorbell it is for the page.
    id_ = world_.AddDevice(kDeviceCamera, "Door", options_.identity.device_id, "127.0.0.1", server_->port(),
                           kCameraLinkTcp);
    ASSERT_GE(id_, 1);
    device_ = world_.manager().DeviceAtIndex(0);
    ASSERT_NE(device_, nullptr);
    device_->setDeviceType(kDeviceBatteryDoorbell);
    FillScreenTable(router_);
    router_.SetServices(&world_.services());
  }
  void TearDown() override {
    VideoDownload::sharedDownloadManager().Detach();
    nav_.reset();
    page_.reset();
    world_.driver().SetRoot(std::make_shared<ViewController>());
    world_.driver().RunUntilIdle();
    device_.reset();
    server_->Stop();
  }

  void Open() {
    nav_ = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    nav_->SetNavigationBarHidden(true, false);
    world_.driver().SetRoot(nav_);
    ScreenArgs args;
    args.index = 0;
    page_ = std::dynamic_pointer_cast<QVTCloudNewsController>(router_.Make(ScreenRole::kWVRRecordSearch, args));
    ASSERT_NE(page_, nullptr);
    nav_->PushViewController(page_, false);
    world_.driver().FinishAnimations();
    // The card's pictures as the doorbell lists them.
    for (size_t i = 0; i < pictures_.size(); ++i) {
      const char* names[] = {"door_40_1.jpg", "door_0_2.jpg", "door_0_3.jpg"};
      page_->RemoteFile(names[i], 3, static_cast<int32_t>(i + 1), "2030-03-05 07:0" + std::to_string(i) + ":00",
                        "2030-03-05 07:0" + std::to_string(i) + ":00", static_cast<int32_t>(pictures_[i].size()), 0);
    }
  }
  // The row of a card picture by name.
  QVTCloudPictureCell* Row(const std::string& name) {
    TableView& table = *page_->CloudTableView();
    table.LayoutIfNeeded();
    for (size_t i = 0; i < page_->Rows().size(); ++i) {
      if (page_->Rows()[i]->picPath != name) continue;
      table.ScrollToRow({0, static_cast<int>(i)}, TableViewScrollPosition::kTop, false);
      table.LayoutIfNeeded();
      return dynamic_cast<QVTCloudPictureCell*>(table.CellForRow({0, static_cast<int>(i)}));
    }
    return nullptr;
  }
  fs::path Target(const std::string& name) {
    return AppPaths::Documents() / std::to_string(id_) / options_.identity.device_id / name;
  }
  size_t LogCount(const std::string& text) {
    size_t n = 0;
    for (const std::string& line : camera_->LogLines()) n += line.find(text) != std::string::npos;
    return n;
  }

  screen_world::ScreenWorld world_{{.fake_devices = false, .screen = {375, 667}}};
  sim::SimCameraOptions options_;
  std::unique_ptr<sim::SimCamera> camera_;
  std::unique_ptr<sim::LanServer> server_;
  std::vector<std::vector<uint8_t>> pictures_;
  int32_t id_ = -1;
  DevicePtr device_;
  ScreenRouter router_;
  std::shared_ptr<NavigationController> nav_;
  std::shared_ptr<QVTCloudNewsController> page_;
};

TEST_F(CloudNewsSimTest, ATappedPictureRowDownloadsTheCardPictureWhole) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_EQ(page_->Rows().size(), 3U);
  QVTCloudPictureCell* cell = Row("door_40_1.jpg");
  ASSERT_NE(cell, nullptr);
  world_.driver().Tap(*cell->CloudPictureImage);
  VideoDownload& download = VideoDownload::sharedDownloadManager();
  ASSERT_TRUE(world_.RunUntil([&] { return !download.isDownloading(); }, 10s));
  EXPECT_GE(download.Progress(), 1.0F);
  EXPECT_EQ(ReadAll(Target("door_40_1.jpg")), pictures_[0]);
  ASSERT_TRUE(world_.RunUntil([&] { return LogCount("playback stop door_40_1.jpg") == 1; }, 5s));

  cell = Row("door_40_1.jpg");
  ASSERT_NE(cell, nullptr);
  EXPECT_FALSE(cell->CloudPictureImage->image().empty());
  EXPECT_NE(cell->CloudPictureImage->image().size(), ui::Image::Named("index_noicon").size());
  world_.driver().SavePicture(records_test::PictureDir() / "sim_other_types_downloaded.png");
}

TEST_F(CloudNewsSimTest, ASilentCameraIsStoppedByTheCheckEvenAfterACompletedDownload) {
  ASSERT_NO_FATAL_FAILURE(Open());
  VideoDownload& download = VideoDownload::sharedDownloadManager();
  world_.driver().Tap(*Row("door_0_2.jpg")->CloudPictureImage);
  ASSERT_TRUE(world_.RunUntil([&] { return !download.isDownloading(); }, 10s));
  ASSERT_GE(download.Progress(), 1.0F);

  // The next picture: one chunk of 32 KiB, then nothing.
  sim::Faults faults;
  faults.stall_streams_after = 1;
  camera_->SetFaults(faults);
  world_.driver().Tap(*Row("door_0_3.jpg")->CloudPictureImage);
  ASSERT_TRUE(world_.RunUntil([&] { return download.Progress() > 0; }, 10s));
  EXPECT_LT(download.Progress(), 1.0F);
  world_.driver().Advance(19s);
  EXPECT_TRUE(download.isDownloading()) << "data came in since the start";
  world_.driver().Advance(21s);  // 40 s: the second check sees no change
  EXPECT_FALSE(download.isDownloading());
  EXPECT_TRUE(world_.RunUntil([&] { return LogCount("playback stop door_0_3.jpg") == 1; }, 5s));
  camera_->SetFaults({});
}

}  // namespace
