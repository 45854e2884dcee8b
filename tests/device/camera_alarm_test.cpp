// The camera object's status events, alarms and alarm pictures: an alarm
// becomes a stored message, the picture is asked for at once or (alarm
// cameras) ten seconds later on the main loop's clock, and the answer is
// written under the device's day folder, its path stored and "AlarmEvents"
// posted.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "camera_fixture.h"
#include "platform/core/files.h"
#include "platform/core/image.h"
#include "sdk/camera/camera_commands.h"
#include "testing/peers/media_fixtures/media_fixtures.h"

namespace {

using namespace std::chrono_literals;
using qvt::QVTCamera;
using qvt_test::AlarmEventsCounter;
using qvt_test::CameraTest;
using qvt_test::FakeCameraLink;

// The manual clock starts at 1700000000 s: 2023-11-15 12:13:20 at UTC+14.
constexpr const char* kZone = "QVT-14";
// The day folder name in every stored path; it is the manual clock's start read in kZone, so it
// holds only while the zone is set.
constexpr const char* kDay = "2023-11-15";

// Encodes a 64x48 test picture; a different index gives different pixels, which lets a test tell
// apart the pictures that two alarms received.
std::vector<uint8_t> Jpeg(int index = 0) {
  return qvt::fixtures::EncodeJpeg(qvt::fixtures::MakeTestPlanes(64, 48, index));
}

// Records each delegate call as one line so that a test can compare the whole sequence of calls;
// isStatus picks the word "status" or "snapshot".
class NotifyLog : public qvt::QVTDeviceNotify {
 public:
  void UpdateNotify(int32_t id, bool isStatus) override {
    calls.push_back("UpdateNotify " + std::to_string(id) + (isStatus ? " status" : " snapshot"));
  }
  void AlarmMessage(int32_t id, int32_t type, int32_t channel) override {
    calls.push_back("AlarmMessage " + std::to_string(id) + " " + std::to_string(type) + " " +
                    std::to_string(channel));
  }
  std::vector<std::string> calls;
};

// Sets a fixed time zone for each test, so the local stamps in picture names and day folders do
// not depend on the machine.
class AlarmTest : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    // The zone is set after the base SetUp, so the store and fake links exist before it.
    zone_ = std::make_unique<qvt_test::ScopedTimeZone>(kZone);
  }
  void TearDown() override {
    CameraTest::TearDown();
    // The zone is dropped only after CameraTest::TearDown has destroyed the cameras, so nothing
    // can stamp a file after the zone is restored.
    zone_.reset();
  }

  // Plays the camera answering a snapshot request on the calling thread; the invoker takes a
  // mutable pointer, hence the const_cast.
  void AnswerSnapshot(FakeCameraLink& link, const std::vector<uint8_t>& bytes) {
    link.InvokeGetResult(CGI_SNAPSHOT, const_cast<uint8_t*>(bytes.data()),
                         static_cast<int>(bytes.size()));
  }
  // Snapshot requests sent so far. A marker request first goes through the
  // link's sending thread, so every earlier request has been seen.
  size_t SnapshotRequests(FakeCameraLink& link) {
    // Counts the status requests already sent, then sends one more to serve as a marker.
    const size_t markers = SentCount(link, "get_status.cgi");
    EXPECT_GT(link.GetParam(CGI_GET_STATUS), 0);
    // Each pass waits for one more send than was seen. The loop ends when the marker shows up or a
    // wait fails, and the link sends in order, so every snapshot request queued before the marker
    // has been counted by then.
    for (size_t sent = link.Sent().size();
         SentCount(link, "get_status.cgi") == markers && link.AwaitSent(sent + 1);) {
      sent = link.Sent().size();
    }
    // If the wait timed out, the test fails here instead of returning a stale count. The counts
    // are cumulative: a second call includes the first call's snapshots.
    EXPECT_EQ(SentCount(link, "get_status.cgi"), markers + 1);
    return SentCount(link, "snapshot.cgi");
  }
  // The alarm messages of one device from the test store; 7 is MakeCamera's default id.
  qvt::MsgArray Messages(int32_t id = 7) {
    qvt::MsgArray msgs;
    source_.GetDeviceMessageByMsgType(id, qvt::kMsgAlarm, msgs);
    // Oldest first (rows of one second carry the same time).
    std::sort(msgs.begin(), msgs.end(),
              [](const qvt::MsgPtr& a, const qvt::MsgPtr& b) { return a->MessageID < b->MessageID; });
    return msgs;
  }
  // The picture at a stored path, decoded.
  std::optional<qvt::Image> PictureAt(const std::string& relative) {
    // Gives nothing when the file cannot be read, so a test can assert that a picture both exists
    // and decodes.
    const auto bytes = qvt::ReadFile(documents_ / relative);
    if (!bytes) return std::nullopt;
    return qvt::DecodeJpeg(*bytes);
  }

  // Held by pointer so that it can be made in SetUp and released at the end of TearDown.
  std::unique_ptr<qvt_test::ScopedTimeZone> zone_;
};

TEST_F(AlarmTest, AlarmBecomesAMessageAndThenItsPicture) {
  QVTCamera& camera = MakeCamera(qvt::kDeviceCamera);
  FakeCameraLink& link = Link();
  NotifyLog notify;
  AlarmEventsCounter events(center_, loop_);
  camera.setDelegate(&notify);

  // The alarm is handled on the calling thread; the message is stored and the request sent before
  // the call returns, so the checks below need no loop run.
  link.InvokeAlarm(32);
  EXPECT_EQ(camera.AlarmType(), 32);
  qvt::MsgArray msgs = Messages();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0]->SubType, 32);
  EXPECT_EQ(msgs[0]->picPath, "");
  EXPECT_EQ(camera.CurrentAlarmID(), msgs[0]->MessageID);
  EXPECT_EQ(notify.calls, std::vector<std::string>{"AlarmMessage 7 32 0"});
  // A plain camera asks for the picture at once, without any loop time passing.
  EXPECT_EQ(SnapshotRequests(link), 1u);
  EXPECT_EQ(events.Count(), 0);

  AnswerSnapshot(link, Jpeg());
  EXPECT_EQ(events.Heard(), 0) << "told from the main loop, not on the client's thread";
  // The clock never advanced, so the stamp is the clock's start, 121320, under device folder 7.
  const std::string relative = std::string("7/") + kDay + "/Alarm-20231115121320.jpg";
  msgs = Messages();
  EXPECT_EQ(msgs[0]->picPath, relative);
  const auto picture = PictureAt(relative);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 64);
  EXPECT_EQ(picture->height, 48);
  // Only the day folder is kept out of backup, not the device folder above it.
  EXPECT_TRUE(qvt::IsExcludedFromBackup(documents_ / "7" / kDay));
  EXPECT_FALSE(qvt::IsExcludedFromBackup(documents_ / "7"));
  EXPECT_EQ(events.Count(), 1);
  // Once served, the awaited id returns to -1, so the next snapshot answer is not taken as an
  // alarm picture.
  EXPECT_EQ(camera.CurrentAlarmID(), -1);
  ASSERT_TRUE(camera.Snapshot());
  EXPECT_EQ(camera.Snapshot()->width, 64);
  EXPECT_EQ(notify.calls.back(), "UpdateNotify 7 snapshot");

  // A snapshot nobody awaits as an alarm picture only renews Snapshot.
  loop_.AdvanceAndRun(1s);
  AnswerSnapshot(link, Jpeg(1));
  EXPECT_EQ(events.Count(), 1);
  EXPECT_EQ(qvt::FolderSize(documents_ / "7"), qvt::FileSize(documents_ / relative));
  camera.setDelegate(nullptr);
}

TEST_F(AlarmTest, AlarmCameraAsksTenSecondsLaterAndServesAlarmsInOrder) {
  QVTCamera& camera = MakeCamera(qvt::kDeviceAlarmCamera);
  FakeCameraLink& link = Link();
  AlarmEventsCounter events(center_, loop_);

  link.InvokeAlarm(33);
  // The second alarm comes three seconds after the first, so its delayed request falls due at 13
  // s.
  loop_.AdvanceAndRun(3s);
  link.InvokeAlarm(64);
  const qvt::MsgArray stored = Messages();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(camera.AlarmIdArr(),
            (std::deque<int32_t>{stored[0]->MessageID, stored[1]->MessageID}));
  // Three seconds plus 7 s minus 1 ms is 9.999 s after the first alarm, just short of the delay.
  loop_.AdvanceAndRun(7s - 1ms);
  EXPECT_EQ(SnapshotRequests(link), 0u);
  loop_.AdvanceAndRun(1ms);  // ten seconds after the first alarm
  EXPECT_EQ(SnapshotRequests(link), 1u);

  // Answering the first request and moving on 3 s reaches 13 s, ten seconds after the second
  // alarm.
  AnswerSnapshot(link, Jpeg(0));
  loop_.AdvanceAndRun(3s);
  EXPECT_EQ(SnapshotRequests(link), 2u);
  AnswerSnapshot(link, Jpeg(1));

  const qvt::MsgArray msgs = Messages();
  // The stamps are the clock time when each answer arrived (121330 and 121333), not the times of
  // the alarms.
  EXPECT_EQ(msgs[0]->picPath, std::string("7/") + kDay + "/Alarm-20231115121330.jpg");
  EXPECT_EQ(msgs[1]->picPath, std::string("7/") + kDay + "/Alarm-20231115121333.jpg");
  // Each message got its own picture.
  const auto first = PictureAt(msgs[0]->picPath);
  const auto second = PictureAt(msgs[1]->picPath);
  ASSERT_TRUE(first && second);
  // Jpeg(0) and Jpeg(1) differ, so differing pixels show that the answers went to the alarms in
  // order.
  EXPECT_NE(first->pixels, second->pixels);
  EXPECT_TRUE(camera.AlarmIdArr().empty());
  EXPECT_EQ(events.Count(), 2);
}

TEST_F(AlarmTest, PicturesOfOneSecondKeepTheirOwnFiles) {
  MakeCamera(qvt::kDeviceAlarmCamera);
  FakeCameraLink& link = Link();
  // Both alarms fall in the same clock second and both requests are due at 10 s, so both pictures
  // are written within one second.
  link.InvokeAlarm(33);
  link.InvokeAlarm(34);
  loop_.AdvanceAndRun(10s);
  EXPECT_EQ(SnapshotRequests(link), 2u);
  AnswerSnapshot(link, Jpeg(0));
  AnswerSnapshot(link, Jpeg(1));
  const qvt::MsgArray msgs = Messages();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_NE(msgs[0]->picPath, msgs[1]->picPath);
  EXPECT_TRUE(PictureAt(msgs[0]->picPath));
  EXPECT_TRUE(PictureAt(msgs[1]->picPath));
}

TEST_F(AlarmTest, BatteryAndPanoramaCamerasGetNoPictureRequest) {
  for (int32_t type : {qvt::kDeviceBatteryCamera, qvt::kDeviceBatteryDoorbell,
                       qvt::kDevicePanoramaCamera}) {
    // Each type gets its own id, 30 + type, so messages from the loop's cameras do not mix; Link()
    // is the newest link, the one made for this camera.
    QVTCamera& camera = MakeCamera(type, true, /*id=*/30 + type);
    FakeCameraLink& link = Link();
    NotifyLog notify;
    camera.setDelegate(&notify);
    link.InvokeAlarm(40);
    // 11 s is past the ten-second delay, so neither an immediate nor a delayed request went out.
    loop_.AdvanceAndRun(11s);
    EXPECT_EQ(Messages(camera.ID()).size(), 1u) << type;
    EXPECT_EQ(SnapshotRequests(link), 0u) << type;
    EXPECT_EQ(notify.calls,
              std::vector<std::string>{"AlarmMessage " + std::to_string(camera.ID()) + " 40 0"});
    // A later snapshot answer still becomes the awaited picture.
    AnswerSnapshot(link, Jpeg());
    EXPECT_NE(Messages(camera.ID())[0]->picPath, "") << type;
    camera.setDelegate(nullptr);
  }
}

TEST_F(AlarmTest, UndecodablePictureIsAskedForAtMostThreeMoreTimes) {
  QVTCamera& camera = MakeCamera(qvt::kDeviceCamera);
  FakeCameraLink& link = Link();
  AlarmEventsCounter events(center_, loop_);
  link.InvokeAlarm(32);
  const int32_t awaited = camera.CurrentAlarmID();
  ASSERT_GT(awaited, 0);
  EXPECT_EQ(SnapshotRequests(link), 1u);

  // Three hundred bytes of one repeated value, which do not decode as a picture.
  const std::vector<uint8_t> garbage(300, 0x5a);
  for (size_t failed = 1; failed <= 4; ++failed) {
    AnswerSnapshot(link, garbage);
    EXPECT_FALSE(camera.Snapshot());
    // The first request plus at most three re-asks: failed = 1, 2, 3 gives 2, 3, 4 requests, and
    // the fourth failure leaves the count at 4.
    EXPECT_EQ(SnapshotRequests(link), std::min<size_t>(failed, 3) + 1) << failed;
  }
  // The counter ends at 0 once the re-asks are used, but the alarm stays awaited.
  EXPECT_EQ(camera.snatCount(), 0);
  EXPECT_EQ(camera.CurrentAlarmID(), awaited);
  EXPECT_EQ(Messages()[0]->picPath, "");
  EXPECT_EQ(events.Count(), 0);

  // Still awaited: the next snapshot answer, whoever asked, is its picture.
  AnswerSnapshot(link, Jpeg());
  EXPECT_TRUE(PictureAt(Messages()[0]->picPath));
  EXPECT_EQ(events.Count(), 1);
}

TEST_F(AlarmTest, PushedAlarmTakesTheSameRoad) {
  QVTCamera& camera = MakeCamera(qvt::kDeviceBatteryDoorbell);
  // What the app shell does for a pushed alarm.
  const int32_t id = source_.InsertAlarmMsg(camera.ID(), 40, "", camera.DeviceName());
  // With the count at 0, an undecodable answer here would be asked for no more.
  camera.setSnatCount(0);
  camera.setCurrentAlarmID(id);
  // Sends the request directly, without an alarm from the link; the answer below stands for the
  // camera's reply.
  ASSERT_TRUE(camera.GetParam(CGI_SNAPSHOT));
  AnswerSnapshot(Link(), Jpeg());
  EXPECT_TRUE(PictureAt(Messages()[0]->picPath));
}

TEST_F(AlarmTest, AFailedInsertStillAsksForThePictureButQueuesNoId) {
  QVTCamera& alarm_camera = MakeCamera(qvt::kDeviceAlarmCamera, true, 7);
  FakeCameraLink& alarm_link = Link();
  QVTCamera& camera = MakeCamera(qvt::kDeviceCamera, true, 8);
  FakeCameraLink& link = Link();
  NotifyLog notify;
  NotifyLog notify_camera;
  alarm_camera.setDelegate(&notify);
  camera.setDelegate(&notify_camera);

  // Closing the store makes each message insert fail for both cameras.
  store_.Close();
  alarm_link.InvokeAlarm(33);
  link.InvokeAlarm(32);
  EXPECT_EQ(alarm_camera.CurrentAlarmID(), -1);
  EXPECT_EQ(camera.CurrentAlarmID(), -1);
  EXPECT_TRUE(alarm_camera.AlarmIdArr().empty());
  // The plain camera still asks at once, and both delegates still hear their alarms, even with no
  // message stored.
  EXPECT_EQ(SnapshotRequests(link), 1u);
  EXPECT_EQ(notify.calls, std::vector<std::string>{"AlarmMessage 7 33 0"});
  EXPECT_EQ(notify_camera.calls, std::vector<std::string>{"AlarmMessage 8 32 0"});
  // No message to give the picture to.
  AnswerSnapshot(link, Jpeg());
  // An answer that no stored alarm awaits only renews Snapshot; no device folder 8 is made.
  EXPECT_TRUE(camera.Snapshot());
  EXPECT_FALSE(std::filesystem::exists(documents_ / "8"));

  // The failed alarm's delayed request still goes out, and it holds up no
  // later alarm: its answer is the later alarm's picture.
  ASSERT_TRUE(store_.Open());
  // The new alarm comes at 5 s, and the failed alarm's delayed request falls due at 10 s.
  loop_.AdvanceAndRun(5s);
  alarm_link.InvokeAlarm(33);
  loop_.AdvanceAndRun(5s);
  // That request is the failed alarm's; its answer goes to the new alarm, the only id queued.
  EXPECT_EQ(SnapshotRequests(alarm_link), 1u);
  AnswerSnapshot(alarm_link, Jpeg());
  const qvt::MsgArray msgs = Messages(7);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_TRUE(PictureAt(msgs[0]->picPath));
  EXPECT_TRUE(alarm_camera.AlarmIdArr().empty());
  // At 15 s, the new alarm's own delayed request still goes out.
  loop_.AdvanceAndRun(5s);
  EXPECT_EQ(SnapshotRequests(alarm_link), 2u);
  alarm_camera.setDelegate(nullptr);
  camera.setDelegate(nullptr);
}

TEST_F(AlarmTest, StatusEventClearsLoginAndSnapshotButNotTheAwaitedPicture) {
  QVTCamera& camera = MakeCamera(qvt::kDeviceCamera);
  FakeCameraLink& link = Link();
  NotifyLog notify;
  camera.setDelegate(&notify);
  // A snapshot taken while no alarm is awaited, so that the status change has one to clear.
  AnswerSnapshot(link, Jpeg());
  camera.setAuth(true);
  ASSERT_TRUE(camera.Snapshot());

  link.InvokeAlarm(32);
  link.InvokeStatus(qvt::kStatusOffline);
  EXPECT_EQ(camera.Status(), qvt::kStatusOffline);
  EXPECT_FALSE(camera.Auth());
  EXPECT_FALSE(camera.Snapshot());
  EXPECT_EQ(notify.calls.back(), "UpdateNotify 7 status");
  // updateListStatus takes the same path as a status event from the link.
  camera.updateListStatus(qvt::kStatusConnecting);  // a forced status takes the same road
  EXPECT_EQ(camera.Status(), qvt::kStatusConnecting);

  // The alarm raised before the status change is still awaited, so this answer becomes its
  // picture.
  AnswerSnapshot(link, Jpeg());
  EXPECT_TRUE(PictureAt(Messages()[0]->picPath));
  camera.setDelegate(nullptr);
}

// Alarms and answers on two threads at once: every stored alarm is either
// served with a picture of its own or still queued, never both or lost.
TEST_F(AlarmTest, AlarmsAndAnswersOnTwoThreads) {
  QVTCamera& camera = MakeCamera(qvt::kDeviceAlarmCamera);
  FakeCameraLink& link = Link();
  AlarmEventsCounter events(center_, loop_);
  const std::vector<uint8_t> jpeg = Jpeg();
  constexpr int kRounds = 20;
  std::atomic<int> raised{0};
  std::thread alarms([&] {
    for (int i = 0; i < kRounds; ++i) {
      // raised is counted before each alarm starts, so the answer thread's i-th answer waits until
      // at least i + 1 alarms have begun.
      raised.fetch_add(1);
      link.InvokeAlarm(33);
    }
  });
  // Each answer follows the start of an alarm, so the two overlap.
  std::thread answers([&] {
    for (int i = 0; i < kRounds; ++i) {
      while (raised.load() <= i) std::this_thread::yield();
      // Fed straight in on a second thread. The loop never runs, so no delayed request goes out,
      // and each answer is served only if an id is queued when it arrives.
      camera.ProcessGetParam(CGI_SNAPSHOT, jpeg.data(), static_cast<int32_t>(jpeg.size()));
    }
  });
  alarms.join();
  answers.join();

  const qvt::MsgArray msgs = Messages();
  ASSERT_EQ(msgs.size(), static_cast<size_t>(kRounds));
  std::deque<int32_t> waiting;
  std::set<std::string> paths;
  for (const qvt::MsgPtr& m : msgs) {
    if (m->picPath.empty()) {
      // Messages with no picture must make up the camera's queue exactly, oldest first.
      waiting.push_back(m->MessageID);
    } else {
      // Each served path must be unique and must decode.
      EXPECT_TRUE(paths.insert(m->picPath).second) << m->picPath;
      EXPECT_TRUE(PictureAt(m->picPath)) << m->picPath;
    }
  }
  EXPECT_EQ(camera.AlarmIdArr(), waiting);
  EXPECT_FALSE(paths.empty());
  // One post for each served picture: Count runs the loop before it counts.
  EXPECT_EQ(events.Count(), static_cast<int>(paths.size()));
}

}  // namespace
