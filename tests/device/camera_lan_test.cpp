// The camera object against the simulated camera over the LAN link on
// loopback: the camera comes online with its live view, pictures reach the
// image delegate, a snapshot and a local recording are written and stored
// as the live view stores them, talk reaches the camera, an alarm becomes a
// message with its picture, and card records are searched, played and
// downloaded.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "device/camera.h"
#include "device/media_layout.h"
#include "platform/audio/fake_backend.h"
#include "platform/core/files.h"
#include "platform/core/image.h"
#include "sdk/media/player_api.h"
#include "camera_fixture.h"
#include "store_fixture.h"
#include "store_message_source.h"
#include "testing/peers/media_fixtures/media_fixtures.h"
#include "testing/peers/sim_camera/lan_server.h"
#include "testing/peers/sim_camera/sim_camera.h"
#include "tests/sdk/media/media_tools.h"

namespace {

namespace sim = peers::sim_camera;
using qvt::QVTCamera;
using qvt_test::AlarmEventsCounter;
using qvt_test::Waiter;

// The camera logs in to the simulator with these credentials.
constexpr const char* kUser = "admin";
constexpr const char* kPassword = "lan-s3cret";
// Each picture heard is checked against this size.
constexpr int kWidth = 320;
constexpr int kHeight = 180;

sim::SimCameraOptions Options() {
  sim::SimCameraOptions options;
  options.identity.admin_user = kUser;
  options.identity.admin_password = kPassword;
  options.media.width = kWidth;
  options.media.height = kHeight;
  // The record test's wait for 30 pictures amounts to about a second at this rate.
  options.media.fps = 30;
  options.media.gop = 10;
  return options;
}

// What a live view and a record screen hear from the device.
class Screen : public qvt::QVTDeviceNotify,
               public qvt::QVTCameraImageDelegate,
               public qvt::QVTDeviceRemoteFile,
               public qvt::QVTRemoteRecordPlay {
 public:
  // Only status changes are counted; snapshot notices are ignored.
  void UpdateNotify(int32_t, bool isStatus) override {
    if (isStatus) waiter.Change([&] { ++status_events; });
  }
  void AlarmMessage(int32_t id, int32_t type, int32_t channel) override {
    waiter.Change([&] { alarms.push_back({id, type, channel}); });
  }
  // A picture counts as bad when its length is not the YUV length for its size, or when its size
  // is not the simulator's.
  void YUVData(const uint8_t*, int32_t len, int32_t width, int32_t height) override {
    waiter.Change([&] {
      ++pictures;
      bad_pictures += len != qvt::YUVDataLength(width, height) || width != kWidth || height != kHeight;
    });
  }
  // Keeps each found record's name, total count and size; the other values are not checked.
  void RemoteFile(const std::string& name, int32_t total, int32_t, const std::string&,
                  const std::string&, int32_t size, int32_t) override {
    waiter.Change([&] { files.push_back({name, total, size}); });
  }
  // The callback runs outside the waiter's lock, so it can stop a download without that lock held.
  void UpdatePlayBackRecvSize(int32_t bytes) override {
    if (on_progress) on_progress(bytes);
    waiter.Change([&] { progress = bytes; });
  }
  template <class Ready>
  bool Await(Ready&& ready) {
    return waiter.Await(std::forward<Ready>(ready));
  }
  // Reads the fields under the same mutex that the delegate calls write them with.
  template <class Fn>
  auto Locked(Fn&& fn) {
    std::lock_guard<std::mutex> lock(waiter.mutex());
    return fn();
  }

  struct File {
    std::string name;
    int32_t total, size;
  };
  Waiter waiter;
  int status_events = 0;
  std::vector<std::array<int32_t, 3>> alarms;
  int pictures = 0;
  int bad_pictures = 0;
  std::vector<File> files;
  int32_t progress = 0;
  std::function<void(int32_t)> on_progress;  // on the playback thread
};

class CameraLanTest : public qvt_test::StoreTest {
 protected:
  // The store opens and the server starts before the camera connects, so login and the first
  // status go through.
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(store_.Open());
    ASSERT_TRUE(server_.Start());
    QVTCamera::InitLib();
    camera_ = std::make_unique<QVTCamera>(7, qvt::DeviceServices{&center_, &loop_});
    camera_->setDeviceType(qvt::kDeviceCamera);
    camera_->setDeviceName("Hall");
    camera_->setUsername(kUser);
    camera_->setPassword(kPassword);
    // The link mode and the Create call both name TCP, and Create uses the server's loopback port.
    camera_->setLinkMode(kCameraLinkTcp);
    camera_->Create("SIMC-000001-ABCDE", "127.0.0.1", server_.port(), kUser, kPassword,
                    kCameraLinkTcp);
    // The delegates are set before Start, so the first status change and pictures are heard.
    camera_->setDelegate(&screen_);
    camera_->setImageDelegate(&screen_);
    camera_->setRemoteFileDelegate(&screen_);
    camera_->setRemoteRecordPlayDelegate(&screen_);
    ASSERT_TRUE(camera_->Start());
  }
  void TearDown() override {
    // The camera is destroyed before the library cleanup and the server stop, so no thread of its
    // own outlives them.
    camera_.reset();
    QVTCamera::CleanupLib();
    server_.Stop();
    StoreTest::TearDown();
  }

  // Opens the live view and waits for the first pictures.
  void OpenLive() {
    // The live view opens on stream 0; three pictures show that the stream flows and that the size
    // checks have run.
    ASSERT_TRUE(camera_->OpenStream(0));
    ASSERT_TRUE(screen_.Await([&] { return screen_.pictures >= 3; }));
  }
  int Pictures() {
    return screen_.Locked([&] { return screen_.pictures; });
  }
  qvt::MsgArray Messages(int32_t type) {
    qvt::MsgArray msgs;
    source_.GetDeviceMessageByMsgType(camera_->ID(), type, msgs);
    return msgs;
  }

  qvt_test::ScopedTimeZone zone_{"QVT-14"};
  qvt::FakeAudioBackend audio_;
  qvt::ScopedAudioBackend scoped_audio_{&audio_};
  qvt::ManualClock clock_;
  qvt::MainLoop loop_{clock_};
  qvt::ScopedMainLoop scoped_loop_{loop_};
  qvt::NotificationCenter center_;  // the camera's
  qvt_test::StoreMessageSource source_{store_};
  qvt::ScopedMessageSource scoped_source_{source_};
  // The server takes the simulator by reference, so the simulator is declared first.
  sim::SimCamera sim_{Options()};
  sim::LanServer server_{sim_};
  Screen screen_;  // outlives the camera object
  std::unique_ptr<QVTCamera> camera_;
};

TEST_F(CameraLanTest, LiveViewComesOnlineAndWritesSnapshotAndRecording) {
  OpenLive();
  EXPECT_EQ(camera_->Status(), qvt::kStatusOnline);
  EXPECT_GE(screen_.Locked([&] { return screen_.status_events; }), 1);
  EXPECT_EQ(screen_.Locked([&] { return screen_.bad_pictures; }), 0);

  // As the live view does: the day folder, the file, then its message row.
  const auto stamp = qvt::DeviceMediaLayout::StampAt(clock_.WallNow());
  qvt::DeviceMediaLayout::EnsureDayFolder(camera_->ID(), stamp);
  const std::string snapshot = qvt::DeviceMediaLayout::Snapshot(camera_->ID(), stamp);
  // The file is written at the full path while the message keeps only the relative one, as the
  // live view stores it.
  ASSERT_TRUE(camera_->CapturePictures(qvt::DeviceMediaLayout::FullPath(snapshot).string()));
  ASSERT_GT(store_.InsertAlarmMessage(qvt::kMsgSnapshot, camera_->ID(), -1, snapshot, "", "Hall"),
            0);

  const std::string record = qvt::DeviceMediaLayout::LocalRecord(camera_->ID(), stamp);
  const std::string record_file = qvt::DeviceMediaLayout::FullPath(record).string();
  ASSERT_TRUE(camera_->StartRecord(record_file, kWidth, kHeight, 30));
  const int seen = Pictures();
  // At the simulator's 30 fps, 30 more pictures are about one second of recording.
  ASSERT_TRUE(screen_.Await([&] { return screen_.pictures >= seen + 30; }));  // a second
  // StopRecord reports 1 when the recording was closed.
  ASSERT_EQ(camera_->StopRecord(), 1);
  ASSERT_GT(store_.InsertMessage(qvt::kMsgLocalRecord, camera_->ID(), -1, record,
                                 "2023-11-15 12:13:20", "2023-11-15 12:13:21", 0, "", 0, "Hall"),
            0);

  // Talk: the microphone's audio reaches the camera as 256-byte blocks.
  ASSERT_TRUE(camera_->OpenAudio(1));
  ASSERT_TRUE(camera_->StartTalk());
  const std::vector<int16_t> tone = qvt::fixtures::SinePcm(440.0, 8000.0, 4096);
  // 4096 int16 samples make 8192 bytes, enough for the four 256-byte talk blocks awaited next.
  audio_.Capture(reinterpret_cast<const uint8_t*>(tone.data()), tone.size() * 2);
  EXPECT_TRUE(sim_.AwaitLog("talk frame: 256 bytes", 4));
  EXPECT_TRUE(camera_->Stop());
  // After Stop, the live play id returns to -1.
  EXPECT_EQ(camera_->playid(), -1);

  const qvt::MsgArray snapshots = Messages(qvt::kMsgSnapshot);
  ASSERT_EQ(snapshots.size(), 1u);
  // The file is read through the stored relative path, which shows that the row points at the
  // written file.
  const auto jpeg = qvt::ReadFile(documents_ / snapshots[0]->picPath);
  ASSERT_TRUE(jpeg);
  const auto picture = qvt::DecodeJpeg(*jpeg);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, kWidth);
  EXPECT_EQ(picture->height, kHeight);
  EXPECT_TRUE(qvt::IsExcludedFromBackup(documents_ / "7" / "2023-11-15"));

  const qvt::MsgArray records = Messages(qvt::kMsgLocalRecord);
  ASSERT_EQ(records.size(), 1u);
  const std::string mp4 = (documents_ / records[0]->picPath).string();
  // ffprobe lists the streams; its full output is shown if none are found.
  const auto streams = media_tools::Streams(mp4);
  ASSERT_FALSE(streams.empty()) << media_tools::Run("ffprobe " + mp4);
  EXPECT_EQ(streams[0].at("codec_name"), "h264");
  EXPECT_EQ(streams[0].at("width"), std::to_string(kWidth));
  EXPECT_EQ(streams[0].at("height"), std::to_string(kHeight));
  // An empty string means the recording decodes without errors.
  EXPECT_EQ(media_tools::DecodeErrors(mp4), "");
}

TEST_F(CameraLanTest, AlarmOnTheLiveStreamBecomesAMessageWithItsPicture) {
  AlarmEventsCounter events(center_, loop_);
  OpenLive();  // alarms travel on the live connection
  // An alarm frame with a four-byte zero payload, pushed onto the open live connection.
  sim_.PushLiveEvent(sim::CameraFrame(sim::kAlarmMotion, std::vector<uint8_t>(4, 0), 0, 0));
  // Runs the loop until the post arrives; the picture request and answer travel through the real
  // link meanwhile.
  ASSERT_TRUE(events.Await(1));
  EXPECT_EQ(screen_.Locked([&] { return screen_.alarms; }),
            (std::vector<std::array<int32_t, 3>>{{7, 32, 0}}));
  const qvt::MsgArray alarms = Messages(qvt::kMsgAlarm);
  ASSERT_EQ(alarms.size(), 1u);
  EXPECT_EQ(alarms[0]->SubType, 32);
  // The clock never moved, so the stamp is its start time.
  EXPECT_EQ(alarms[0]->picPath, "7/2023-11-15/Alarm-20231115121320.jpg");
  const auto jpeg = qvt::ReadFile(documents_ / alarms[0]->picPath);
  ASSERT_TRUE(jpeg);
  EXPECT_TRUE(qvt::DecodeJpeg(*jpeg));
  EXPECT_TRUE(camera_->Snapshot());
}

TEST_F(CameraLanTest, UndecodableAlarmPictureIsAskedForThreeMoreTimes) {
  // Every snapshot answer becomes text that does not decode as a picture.
  sim_.SetAnswerOverride("snapshot.cgi", "no picture here");
  OpenLive();
  sim_.PushLiveEvent(sim::CameraFrame(sim::kAlarmMotion, std::vector<uint8_t>(4, 0), 0, 0));
  // Four requests: the alarm's first and three re-asks.
  ASSERT_TRUE(sim_.AwaitLog("snapshot.cgi", 4));
  // The last failure asks no more: a later request would follow at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(sim_.CountLog("snapshot.cgi"), 4u);
  EXPECT_EQ(camera_->snatCount(), 0);
  EXPECT_EQ(Messages(qvt::kMsgAlarm).at(0)->picPath, "");
}

TEST_F(CameraLanTest, CardRecordsAreFoundPlayedAndDownloaded) {
  _Search_File_t search{};
  // The range is meant to hold the simulator's card records; three are expected back.
  search.start = {2020, 2, 1, 0, 0, 0};
  search.end = {2020, 4, 1, 0, 0, 0};
  camera_->SearchRecordFile(search);
  ASSERT_TRUE(screen_.Await([&] { return screen_.files.size() == 3; }));
  // Copied under the lock, since the delegate writes the list from another thread.
  const Screen::File record = screen_.Locked([&] { return screen_.files[1]; });
  EXPECT_EQ(record.name, "20200301123000_1.h264");
  EXPECT_EQ(record.total, 3);

  // Playback: pictures reach the image delegate, the position the whole file.
  ASSERT_TRUE(camera_->PlayRecord(record.name, 0));
  // The reported bytes reach the record's listed size when the whole file has been played.
  ASSERT_TRUE(screen_.Await([&] { return screen_.progress == record.size; }));
  EXPECT_GT(Pictures(), 0);
  EXPECT_TRUE(camera_->StopPlayRecord(record.name));
  // The simulator logs the stop, which shows the request reached it.
  EXPECT_TRUE(sim_.AwaitLog("playback stop " + record.name));

  // A download stopped, as the download manager stops it, once the reported
  // bytes reach the file's size: the file holds every byte of it. The file
  // spans several data frames whose headers must not count.
  sim::CardFile big;
  big.name = "20200301090000.jpg";
  big.picture = true;
  // 3 × 32768 + 40 bytes span several data frames, and the i * 7 pattern makes any dropped,
  // repeated or header bytes change the file.
  std::vector<uint8_t> bytes(3 * 32768 + 40);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  big.frames.push_back(bytes);
  sim_.AddCardFile(big);
  const std::string path =
      qvt::DeviceMediaLayout::FullPath("7/2020-03-01/20200301090000.jpg").string();
  // The download writes into the day folder, so the test makes the folder first, as the live view
  // does.
  ASSERT_TRUE(qvt::CreateFolder(documents_ / "7" / "2020-03-01"));
  std::atomic<bool> stopping{false};
  std::atomic<bool> stopped{false};
  screen_.on_progress = [&](int32_t received) {
    // exchange lets only the first call that reaches the size stop the download; later progress
    // calls do nothing.
    if (received >= static_cast<int32_t>(bytes.size()) && !stopping.exchange(true)) {
      camera_->StopDownloadRecord(big.name);
      stopped = true;
    }
  };
  ASSERT_TRUE(camera_->StartDownloadRecord(big.name, path));
  ASSERT_TRUE(screen_.Await([&] { return stopped.load(); }));
  // After the stop, the playback play id returns to -1.
  EXPECT_EQ(camera_->playback_playid(), -1);
  EXPECT_EQ(qvt::ReadFile(path), bytes);
}

}  // namespace
