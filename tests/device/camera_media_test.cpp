// The camera object's media over a fake client link and the real play
// library: live pictures, snapshots and recordings, listening and talk,
// the card's record search, playback with pause, resume and seek, and
// downloads.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "camera_fixture.h"
#include "platform/core/files.h"
#include "platform/core/image.h"
#include "sdk/camera/camera_commands.h"
#include "testing/peers/media_fixtures/media_fixtures.h"
#include "tests/sdk/media/media_tools.h"

namespace {

using qvt::QVTCamera;
using qvt_test::CameraTest;
using qvt_test::FakeCameraLink;
using qvt_test::Waiter;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
// Frame type codes written into each fake media frame's header. ClipFrames picks 0 or 1 by the
// encoded frame's key flag, and the download test uses 16 for plain record data.
constexpr uint8_t kFrameIFrame = 0;
constexpr uint8_t kFramePFrame = 1;
constexpr uint8_t kFrameRecordData = 16;

// One clip as the camera sends it: I-frame first, frame numbers and times.
std::vector<std::vector<uint8_t>> ClipFrames(int frames) {
  std::vector<std::vector<uint8_t>> out;
  // The clip is encoded with a GOP of 6, and its frames come back in stream order, each one
  // flagged as key or not.
  const auto clip = qvt::fixtures::EncodeH264Clip(kWidth, kHeight, frames, /*gop=*/6);
  for (size_t i = 0; i < clip.size(); ++i) {
    // Frame i gets number i and time i*66, so frame 3 carries time 198. The camera receives
    // increasing numbers and times, as it would from a real device.
    out.push_back(qvt::fixtures::MakeMediaFrame(clip[i].key ? kFrameIFrame : kFramePFrame,
                                                clip[i].payload, static_cast<uint32_t>(i),
                                                static_cast<uint32_t>(i * 66)));
  }
  return out;
}

// Pushes each frame through the link's live video callback in order, the same path the client uses
// for live data.
void FeedLive(FakeCameraLink& link, const std::vector<std::vector<uint8_t>>& frames) {
  for (const auto& f : frames) link.InvokeVideoFrame(f.data(), static_cast<int>(f.size()));
}

// A copy of one delegate picture, so its bytes can still be checked after the YUVData call has
// returned.
struct Yuv {
  int32_t len, width, height;
  std::vector<uint8_t> data;
};

// Collects pictures under the Waiter's mutex, so the test thread can wait for and read pictures on
// whatever thread the camera delivers them.
class ImageSink : public qvt::QVTCameraImageDelegate {
 public:
  void YUVData(const uint8_t* yuv, int32_t len, int32_t width, int32_t height) override {
    // Appending inside Change lets a thread blocked in AwaitCount re-check its condition.
    waiter.Change([&] {
      pictures.push_back({len, width, height, std::vector<uint8_t>(yuv, yuv + len)});
    });
  }
  // The count is cumulative over the whole test, so a second feed round waits for 2 * frames
  // pictures, not frames.
  bool AwaitCount(size_t n) {
    return waiter.Await([&] { return pictures.size() >= n; });
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(waiter.mutex());
    return pictures.size();
  }
  // Returns a copy taken under the lock, so a concurrent push_back cannot reallocate the vector
  // while it is being read.
  Yuv At(size_t i) {
    std::lock_guard<std::mutex> lock(waiter.mutex());
    return pictures.at(i);
  }
  Waiter waiter;
  std::vector<Yuv> pictures;
};

// Keeps every reported size in order. The tests compare sizes right after invoking frames, with no
// wait and no lock, so they rely on each report arriving inside the invoke call.
class ProgressSink : public qvt::QVTRemoteRecordPlay {
 public:
  void UpdatePlayBackRecvSize(int32_t bytes) override { sizes.push_back(bytes); }
  std::vector<int32_t> sizes;
};

TEST_F(CameraTest, LiveVideoReachesTheImageDelegateAsYuvPictures) {
  const auto frames = ClipFrames(6);
  // One media frame for each encoded frame. The later count waits depend on this.
  ASSERT_EQ(frames.size(), 6u);
  QVTCamera& camera = MakeCamera(qvt::kDeviceCamera);
  FakeCameraLink& link = Link();
  ImageSink sink;
  // The delegate is set before the stream opens, so no decoded picture is missed.
  camera.setImageDelegate(&sink);

  ASSERT_TRUE(camera.OpenStream(1));
  const int32_t live = camera.playid();
  ASSERT_GE(live, 0);
  FeedLive(link, frames);
  ASSERT_TRUE(sink.AwaitCount(frames.size()));
  const Yuv first = sink.At(0);
  EXPECT_EQ(first.width, kWidth);
  EXPECT_EQ(first.height, kHeight);
  // I420 size: 320 * 240 * 3 / 2 = 115200 bytes.
  EXPECT_EQ(first.len, kWidth * kHeight * 3 / 2);
  // The picture is the scene that was encoded, not just any bytes.
  const auto scene = qvt::fixtures::MakeTestI420(kWidth, kHeight, 0);
  // A PSNR above 30 dB against test pattern 0 shows that the first picture is the decoded first
  // frame.
  EXPECT_GT(qvt::fixtures::Psnr(scene, first.data), 30.0);

  // A second open fails and leaves the running stream alone.
  EXPECT_FALSE(camera.OpenStream(0));
  EXPECT_EQ(camera.playid(), live);
  FeedLive(link, frames);
  // Pictures keep coming after the refused open, so the total reaches 12.
  ASSERT_TRUE(sink.AwaitCount(2 * frames.size()));

  // Closed: the client's stream is gone first, then the instance.
  EXPECT_TRUE(camera.CloseStream());
  EXPECT_EQ(camera.playid(), -1);
  const size_t seen = sink.Count();
  FeedLive(link, frames);
  // The pause gives any late picture time to arrive. The count must stay unchanged.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(sink.Count(), seen);
  // The delegate is cleared before the sink leaves scope, because the fixture still owns the
  // camera after this body ends.
  camera.setImageDelegate(nullptr);
}

TEST_F(CameraTest, LiveOperationsNeedAnOpenStream) {
  QVTCamera& camera = MakeCamera(qvt::kDeviceCamera);
  const std::string file = (documents_ / "x.mp4").string();
  EXPECT_FALSE(camera.OpenAudio(1));
  EXPECT_FALSE(camera.StartTalk());
  EXPECT_FALSE(camera.StartRecord(file, kWidth, kHeight, 15));
  EXPECT_FALSE(camera.CapturePictures((documents_ / "x.jpg").string()));
  // StopRecord returns an int, and 0 means no recording was stopped.
  EXPECT_EQ(camera.StopRecord(), 0);

  ASSERT_TRUE(camera.OpenStream(0));
  // With the stream open, each call is still refused for an empty path, a zero width or a zero
  // last argument.
  EXPECT_FALSE(camera.StartRecord("", kWidth, kHeight, 15));
  EXPECT_FALSE(camera.StartRecord(file, 0, kHeight, 15));
  EXPECT_FALSE(camera.StartRecord(file, kWidth, kHeight, 0));
  EXPECT_FALSE(camera.CapturePictures(""));
}

TEST_F(CameraTest, SnapshotAndLocalRecordingOfTheLiveStream) {
  const auto frames = ClipFrames(12);
  QVTCamera& camera = MakeCamera(qvt::kDeviceCamera);
  FakeCameraLink& link = Link();
  const std::string jpeg = (documents_ / "snap.jpg").string();
  const std::string mp4 = (documents_ / "rec.mp4").string();

  ASSERT_TRUE(camera.OpenStream(0));
  ASSERT_TRUE(camera.StartRecord(mp4, kWidth, kHeight, 15));
  // The capture waits for the next decoded picture.
  auto capture = std::async(std::launch::async, [&] { return camera.CapturePictures(jpeg); });
  // Up to 20 rounds of 50 ms (about one second). Each round feeds the 12-frame clip again, until
  // the capture returns.
  for (int round = 0; round < 20 && capture.wait_for(std::chrono::milliseconds(50)) !=
                                        std::future_status::ready;
       ++round) {
    FeedLive(link, frames);
  }
  ASSERT_TRUE(capture.get());
  // 1 here, against 0 when nothing was recording, tells that a recording was running and has been
  // stopped.
  EXPECT_EQ(camera.StopRecord(), 1);

  const auto bytes = qvt::ReadFile(jpeg);
  ASSERT_TRUE(bytes);
  const auto picture = qvt::DecodeJpeg(*bytes);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, kWidth);
  EXPECT_EQ(picture->height, kHeight);
  const auto streams = media_tools::Streams(mp4);
  // When no stream is found, the raw ffprobe output is printed to help diagnose the failure.
  ASSERT_FALSE(streams.empty()) << media_tools::Run("ffprobe " + mp4);
  EXPECT_EQ(streams[0].at("codec_name"), "h264");
  EXPECT_EQ(streams[0].at("width"), std::to_string(kWidth));
  // An empty string means the decoder printed no errors over the whole file.
  EXPECT_EQ(media_tools::DecodeErrors(mp4), "");
}

TEST_F(CameraTest, AudioAndTalkRideOnTheLiveInstance) {
  QVTCamera& camera = MakeCamera(qvt::kDeviceCamera);
  ASSERT_TRUE(camera.OpenStream(0));
  EXPECT_TRUE(camera.OpenAudio(1));
  EXPECT_TRUE(camera.StartTalk());
  EXPECT_TRUE(camera.StopTalk());
  EXPECT_TRUE(camera.CloseAudio());
  // Stop takes talk, audio and stream down; the connection stays.
  EXPECT_TRUE(camera.StartTalk());
  EXPECT_TRUE(camera.Stop());
  EXPECT_EQ(camera.playid(), -1);
  // StopTalk now fails, which shows that Stop already ended talk.
  EXPECT_FALSE(camera.StopTalk());
  EXPECT_GE(camera.userid(), 0);
}

// Flattens each callback's arguments into one pipe-joined string, so a single vector comparison
// checks every field and its order.
class RemoteFiles : public qvt::QVTDeviceRemoteFile, public qvt::DeviceLogDelegate {
 public:
  void RemoteFile(const std::string& name, int32_t total, int32_t number,
                  const std::string& start, const std::string& end, int32_t size,
                  int32_t channel) override {
    files.push_back(name + "|" + std::to_string(total) + "|" + std::to_string(number) + "|" +
                    start + "|" + end + "|" + std::to_string(size) + "|" +
                    std::to_string(channel));
  }
  void DeviceLog(int32_t count, int32_t index, const std::string& time, int32_t type) override {
    logs.push_back(std::to_string(count) + "|" + std::to_string(index) + "|" + time + "|" +
                   std::to_string(type));
  }
  std::vector<std::string> files;
  std::vector<std::string> logs;
};

TEST_F(CameraTest, RecordSearchAndDeviceLogGiveLocalTimes) {
  qvt_test::ScopedTimeZone zone("QVT-14");  // UTC+14
  QVTCamera& camera = MakeCamera(qvt::kDeviceCamera);
  FakeCameraLink& link = Link();
  RemoteFiles receiver;
  camera.setRemoteFileDelegate(&receiver);
  camera.setLogDelegate(&receiver);

  _Search_File_t search{};
  search.start = {2023, 11, 15, 0, 0, 0};
  search.end = {2023, 11, 15, 23, 59, 59};
  // Both requests go out before any answer is injected. AwaitSent waits for the two, and only one
  // of them is the record-file request.
  camera.SearchRecordFile(search);
  camera.SearchDeviceLog(search);
  AwaitSent(link, 2);
  EXPECT_EQ(SentCount(link, "get_record_file.cgi"), 1u);

  tag_STRU_SDCARD_RECORD_FILE entry{};
  entry.total = 2;
  entry.number = 1;
  strcpy(entry.name, "20231115121320_010.h264");
  // Start and end are both derived from this time in the local zone, so a wrong zone would shift
  // both strings by hours.
  entry.time = 1700000000;
  entry.size = 12345;
  // The alarm flag is set, yet the expected channel field is 0.
  entry.alarm = 1;
  link.InvokeRecordEntry(&entry);
  // One callback per entry. Start and end are identical, and the size passes through unchanged.
  EXPECT_EQ(receiver.files,
            std::vector<std::string>{"20231115121320_010.h264|2|1|2023-11-15 12:13:20|"
                                     "2023-11-15 12:13:20|12345|0"});
  // Arguments: count 3, index 1, the same time value, and type 5. They come back in the same
  // joined format with the local time.
  link.InvokeDeviceLogEntry(3, 1, 1700000000, 5);
  EXPECT_EQ(receiver.logs, std::vector<std::string>{"3|1|2023-11-15 12:13:20|5"});
  camera.setRemoteFileDelegate(nullptr);
  camera.setLogDelegate(nullptr);
}

// The playback requests the link sent, as "streamid filename offset".
std::vector<std::string> PlaybackRequests(FakeCameraLink& link) {
  std::vector<std::string> out;
  for (const std::string& text : link.Sent()) {
    // Skips every other request the link recorded, such as parameter gets.
    if (text.find("livestream.cgi?streamid=") == std::string::npos) continue;
    // Takes the text after "key=" up to the next '&'. When no '&' follows, find returns npos and
    // substr stops at the end. Example: "streamid=4&filename=a.h264&offset=1000" gives "4 a.h264
    // 1000".
    auto field = [&](const std::string& key) {
      const size_t at = text.find(key + "=");
      return text.substr(at + key.size() + 1, text.find('&', at) - at - key.size() - 1);
    };
    out.push_back(field("streamid") + " " + field("filename") + " " + field("offset"));
  }
  return out;
}

TEST_F(CameraTest, PlaybackPauseResumeAndSeekKeepTheBytePosition) {
  const auto frames = ClipFrames(3);
  QVTCamera& camera = MakeCamera(qvt::kDeviceCamera);
  FakeCameraLink& link = Link();
  ImageSink pictures;
  ProgressSink progress;
  camera.setImageDelegate(&pictures);
  camera.setRemoteRecordPlayDelegate(&progress);
  const std::string name = "20231115121320_010.h264";

  EXPECT_FALSE(camera.PlayRecord("", 0));
  // Playback starts at byte offset 1000 of the record.
  ASSERT_TRUE(camera.PlayRecord(name, 1000));
  EXPECT_GE(camera.playback_playid(), 0);
  int32_t expected = 1000;
  std::vector<int32_t> reported;
  for (const auto& f : frames) {
    link.InvokePlaybackFrame(f.data(), static_cast<int>(f.size()));
    // Progress is the start offset plus every byte received so far. For example, 1000 plus the
    // first frame's full size is the first report.
    expected += static_cast<int32_t>(f.size());  // frame headers counted
    reported.push_back(expected);
  }
  EXPECT_EQ(progress.sizes, reported);
  ASSERT_TRUE(pictures.AwaitCount(1));  // playback pictures reach the image delegate too
  EXPECT_EQ(pictures.At(0).width, kWidth);

  // Pausing drops the playback instance, while PlayBackPos keeps the last byte position.
  EXPECT_TRUE(camera.PausePlayRecord(name));
  EXPECT_EQ(camera.playback_playid(), -1);
  EXPECT_EQ(camera.PlayBackPos(), expected);
  link.InvokePlaybackFrame(frames[0].data(), static_cast<int>(frames[0].size()));
  EXPECT_EQ(progress.sizes.size(), reported.size());  // nothing while paused

  // Resume asks again from the saved position, and the seek then restarts at byte 77.
  ASSERT_TRUE(camera.ResumePlayRecord(name));
  ASSERT_TRUE(camera.ChangePlayRecordPos(name, 77));
  EXPECT_TRUE(camera.StopPlayRecord(name));
  EXPECT_FALSE(camera.StopPlayRecord(""));
  // Seven requests: start at 1000 (streamid 4); pause (17); resume as 17 followed by 4 at the
  // saved position; seek as 17 followed by 4 at 77; stop (17). The refused empty-name stop sends
  // nothing.
  AwaitSent(link, 7);
  const std::string e = std::to_string(expected);
  EXPECT_EQ(PlaybackRequests(link),
            (std::vector<std::string>{"4 " + name + " 1000", "17 " + name + " 0",
                                      "17 " + name + " 0", "4 " + name + " " + e,
                                      "17 " + name + " 0", "4 " + name + " 77",
                                      "17 " + name + " 0"}));
  camera.setImageDelegate(nullptr);
  camera.setRemoteRecordPlayDelegate(nullptr);
}

TEST_F(CameraTest, PlaybackNameIsCutTo127Bytes) {
  QVTCamera& camera = MakeCamera(qvt::kDeviceCamera);
  const std::string name(128, 'n');
  // A 128-byte name is still accepted. Only the first 127 bytes go into the request.
  ASSERT_TRUE(camera.PlayRecord(name, 0));
  AwaitSent(Link(), 1);
  EXPECT_EQ(PlaybackRequests(Link()), std::vector<std::string>{"4 " + name.substr(0, 127) + " 0"});
}

TEST_F(CameraTest, DownloadWritesTheRecordAndReportsItsBytes) {
  QVTCamera& camera = MakeCamera(qvt::kDeviceCamera);
  FakeCameraLink& link = Link();
  ProgressSink progress;
  camera.setRemoteRecordPlayDelegate(&progress);
  const std::string name = "20231115121320_010.h264";
  const std::string path = (documents_ / "download.h264").string();

  EXPECT_FALSE(camera.StartDownloadRecord("", path));
  ASSERT_TRUE(camera.StartDownloadRecord(name, path));
  std::vector<uint8_t> expected;
  for (int i = 0; i < 3; ++i) {
    // Three 1000-byte payloads filled with 'a', 'b' and 'c' make the file's content easy to check
    // byte for byte.
    std::vector<uint8_t> payload(1000, static_cast<uint8_t>('a' + i));
    expected.insert(expected.end(), payload.begin(), payload.end());
    const auto frame = qvt::fixtures::MakeMediaFrame(kFrameRecordData, payload, i);
    link.InvokePlaybackFrame(frame.data(), static_cast<int>(frame.size()));
  }
  // Progress counts the record's bytes, which is what its size is given in.
  EXPECT_EQ(progress.sizes, (std::vector<int32_t>{1000, 2000, 3000}));
  EXPECT_TRUE(camera.StopDownloadRecord(name));
  EXPECT_EQ(camera.playback_playid(), -1);
  // The file holds just the payloads, 3000 bytes in order, with no frame headers.
  EXPECT_EQ(qvt::ReadFile(path), expected);
  AwaitSent(link, 2);
  // A download uses the same start and stop requests as playback, at offset 0.
  EXPECT_EQ(PlaybackRequests(link),
            (std::vector<std::string>{"4 " + name + " 0", "17 " + name + " 0"}));
  camera.setRemoteRecordPlayDelegate(nullptr);
}

}  // namespace
