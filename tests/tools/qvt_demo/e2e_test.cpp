// The demo's scenario end to end, against the world of simulated devices
// and servers in a child process: every step succeeds, and then the
// evidence is read back with tools that share no code with the client: the
// store with the sqlite3 program, the recording with ffprobe and ffmpeg, the
// pictures by decoding them. Once the app stopped, no connection, play
// instance or thread of the device model is left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/audio/fake_backend.h"
#include "platform/core/files.h"
#include "platform/core/image.h"
#include "tests/device/store_fixture.h"
#include "tests/platform/core/temp_dir.h"
#include "tests/sdk/media/media_tools.h"
#include "tools/qvt_demo/scenario.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int kRecordSeconds = 10;

void ExpectPicture(const std::filesystem::path& file) {
  const auto jpeg = qvt::ReadFile(file);
  ASSERT_TRUE(jpeg) << file;
  const auto picture = qvt::DecodeJpeg(*jpeg);
  ASSERT_TRUE(picture) << file;
  EXPECT_EQ(picture->width, kWidth) << file;
  EXPECT_EQ(picture->height, kHeight) << file;
}

// The camera by its DID over P2P, as the demo runs it, and over the LAN.
class EndToEnd : public ::testing::TestWithParam<qvt::demo::CameraLink> {};

TEST_P(EndToEnd, DemoScenarioLeavesItsRecordsAndNothingRunning) {
  // The camera's sound plays into the fake back end, not a sound server.
  qvt::FakeAudioBackend audio;
  qvt::ScopedAudioBackend scoped_audio(&audio);
  TempDir dir;
  qvt::demo::DemoOptions options;
  options.home = dir.path() / "home";
  options.peers_program = QVT_BINARY_DIR "/tools/qvt_demo_peers/qvt_demo_peers";
  options.peers_args = {"--size", std::to_string(kWidth) + "x" + std::to_string(kHeight)};
  options.record_length = std::chrono::seconds(kRecordSeconds);
  options.camera_link = GetParam();
  const qvt::demo::DemoReport report = qvt::demo::RunDemo(options, stdout);
  for (const auto& step : report.steps) EXPECT_TRUE(step.ok) << step.title << ": " << step.detail;
  ASSERT_TRUE(report.ok());

  // The store, as the sqlite3 program reads it: the three devices as added,
  // and the snapshot, the alarm with its picture and the recording.
  const bool p2p = GetParam() == qvt::demo::CameraLink::kP2p;
  const std::filesystem::path& db = report.database;
  EXPECT_EQ(qvt_test::FileMode(db), 0600u);
  EXPECT_EQ(
      qvt_test::Sqlite3Cli(db, "select ID, deviceid, link_mode, device_type from tblDevice order by ID"),
      "1|" + report.camera_did + (p2p ? "|1|0\n2|" : "|0|0\n2|") + report.wvr_did + "|0|1\n3|" + report.battery_did + "|0|8\n");
  const std::string day =
      qvt_test::Sqlite3Cli(db, "select substr(happen_time, 1, 10) from tblMessage where ID = 1");
  ASSERT_EQ(day.size(), 11u) << day;
  const std::string folder = "1/" + day.substr(0, 10) + "/";
  const std::string rows =
      qvt_test::Sqlite3Cli(db, "select device_id, msg_type, sub_type, picpath like '" + folder +
                                   "%', happen_time <= end_time from tblMessage order by ID");
  // The recording's row goes in as it starts, before the alarm's.
  EXPECT_EQ(rows, "1|1|-1|1|1\n1|2|-1|1|1\n1|0|32|1|1\n");
  auto picpath = [&](int type) {
    std::string text =
        qvt_test::Sqlite3Cli(db, "select picpath from tblMessage where msg_type = " + std::to_string(type));
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return report.documents / text;
  };
  EXPECT_EQ(picpath(1), report.snapshot);
  EXPECT_EQ(picpath(0), report.alarm_picture);
  EXPECT_EQ(picpath(2), report.recording);

  // The pictures decode to the camera's size.
  ExpectPicture(report.snapshot);
  ExpectPicture(report.alarm_picture);

  // The recording: H.264 and AAC, the length asked for, decoding cleanly.
  const std::string mp4 = report.recording.string();
  const auto streams = media_tools::Streams(mp4);
  ASSERT_EQ(streams.size(), 2u) << media_tools::Run("ffprobe " + media_tools::Quote(mp4));
  EXPECT_EQ(streams[0].at("codec_name"), "h264");
  EXPECT_EQ(streams[0].at("width"), std::to_string(kWidth));
  EXPECT_EQ(streams[0].at("height"), std::to_string(kHeight));
  EXPECT_EQ(streams[1].at("codec_name"), "aac");
  EXPECT_EQ(streams[1].at("sample_rate"), "8000");
  const double seconds = std::stod(media_tools::Run(
      "ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 " + media_tools::Quote(mp4)));
  EXPECT_GE(seconds, kRecordSeconds);
  EXPECT_LT(seconds, kRecordSeconds + 2.5);
  EXPECT_EQ(media_tools::DecodeErrors(mp4), "");

  // The relay: the battery camera registered with every server, and the
  // whole wake-up went out through the servers and on the LAN.
  const auto& world = report.world_status;
  EXPECT_EQ(world.value("relay_wake", nlohmann::json()), nlohmann::json({10, 10, 10})) << world.dump();
  for (const auto& n : world.value("relay_register", nlohmann::json::array())) EXPECT_GE(n.get<int>(), 1);
  EXPECT_EQ(world.value("battery_unicast_wakes", 0), 10);
  EXPECT_EQ(world.value("battery_broadcast_wakes", 0), 51);
  EXPECT_EQ(world.value("battery_other_packets", -1), 0);
  // The push server is up and heard nothing: the scenario runs no app.
  EXPECT_EQ(world.value("push_requests", nlohmann::json()), nlohmann::json::object()) << world.dump();

  // Nothing left running.
  EXPECT_EQ(report.slots_after_release.cameras, 0);
  EXPECT_EQ(report.slots_after_release.recorders, 0);
  EXPECT_EQ(report.slots_after_release.players, 0);
  EXPECT_EQ(report.slots_after_release.p2p_sessions, 0);
  EXPECT_TRUE(report.threads_left.empty()) << ::testing::PrintToString(report.threads_left);
}

INSTANTIATE_TEST_SUITE_P(Link, EndToEnd,
                         ::testing::Values(qvt::demo::CameraLink::kP2p, qvt::demo::CameraLink::kLan),
                         [](const auto& info) { return std::string(qvt::demo::CameraLinkName(info.param)); });

}  // namespace
