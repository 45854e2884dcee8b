// The device base object and the shared codes: type masks, the base's
// no-op operations, the status rule, Auth, the message wrappers over a
// store-backed source, and the media folder clean-up.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <thread>

#include "device/camera.h"
#include "device/device.h"
#include "device/wifi_video_recorder.h"
#include "device/message_source.h"
#include "platform/core/files.h"
#include "store_fixture.h"
#include "store_message_source.h"

namespace {

namespace fs = std::filesystem;
using qvt::MsgArray;
using qvt::QVTDevice;

// Walks every type from -3 to 70, so each value counts: only the seven types in cameras are
// cameras and only 1 and 2 are recorders. A new device type has to be added to one of these sets,
// or the loop fails.
TEST(DeviceCodes, TypeMasksPickTheObjectClass) {
  const std::set<int32_t> cameras = {0, 3, 4, 5, 8, 9, 21};
  const std::set<int32_t> recorders = {1, 2};
  for (int32_t type = -3; type <= 70; ++type) {
    EXPECT_EQ(qvt::IsCameraDeviceType(type), cameras.count(type) == 1) << type;
    EXPECT_EQ(qvt::IsRecorderDeviceType(type), recorders.count(type) == 1) << type;
  }
  // The int32_t limits and values just past the listed types must fall in neither class, so a
  // predicate may not accept ranges or wrap around.
  for (int32_t type : {INT32_MIN, -1, 6, 7, 10, 22, 32, 53, INT32_MAX}) {
    EXPECT_FALSE(qvt::IsCameraDeviceType(type) || qvt::IsRecorderDeviceType(type)) << type;
  }
  // Only these three named constants are checked for the battery predicate; no other type is
  // pinned down.
  EXPECT_TRUE(qvt::IsBatteryDeviceType(qvt::kDeviceBatteryCamera));
  EXPECT_TRUE(qvt::IsBatteryDeviceType(qvt::kDeviceBatteryDoorbell));
  EXPECT_FALSE(qvt::IsBatteryDeviceType(qvt::kDevicePanoramaCamera));

  // A type with no label, whether named or not, gives an empty key rather than a fallback.
  EXPECT_EQ(qvt::DeviceTypeLabelKey(qvt::kDeviceWVR), "loc_CloudBox");
  EXPECT_EQ(qvt::DeviceTypeLabelKey(qvt::kDeviceWiredDoorbell), "");
  EXPECT_EQ(qvt::DeviceTypeLabelKey(7), "");
  // The second argument changes only some keys. With true, disconnected reads as dormancy and
  // connecting as waking up, but wrong password keeps its key. Stopped and the unnamed 7 give no
  // key.
  EXPECT_EQ(qvt::StatusLabelKey(qvt::kStatusDisconnected, false), "loc_DeviceStatusDisconnect");
  EXPECT_EQ(qvt::StatusLabelKey(qvt::kStatusDisconnected, true), "loc_Dormancy");
  EXPECT_EQ(qvt::StatusLabelKey(qvt::kStatusConnecting, true), "loc_WakingUp");
  EXPECT_EQ(qvt::StatusLabelKey(qvt::kStatusWrongPassword, true), "loc_DeviceStatusErrUserPwd");
  EXPECT_EQ(qvt::StatusLabelKey(qvt::kStatusStopped, false), "");
  EXPECT_EQ(qvt::StatusLabelKey(7, false), "");
}

// Stands in for the camera object: implements a camera operation and
// counts every call that reaches it.
class CameraLike : public QVTDevice {
 public:
  using QVTDevice::CloseStream;
  using QVTDevice::OpenStream;
  using QVTDevice::QVTDevice;
  // The comma expression counts the call and then returns true. The using declarations above keep
  // the base overloads of OpenStream and CloseStream visible, which this override would otherwise
  // hide.
  bool OpenStream(int32_t) override { return ++calls, true; }
  bool CapturePictures(std::string_view) override { return ++calls, true; }
  int calls = 0;
};

// Every operation, through the base's interface, with its result as an int.
std::vector<std::pair<const char*, std::function<int(QVTDevice&)>>> AllOperations() {
  // These are static so that the lambdas, which capture nothing, can refer to them, and so they
  // outlive the returned vector.
  static const _Search_File_t search{};
  static const tagSTRU_TRANSMIT_FILE cert{};
  static const int record = 0;
  // Each entry yields an int. Bool results go through int{}, void calls go through a comma
  // expression that yields 0, and StopRecord already returns int. An expected 0 therefore means
  // false for bool operations and "ran without effect" for void ones.
  return {
      {"Start", [](QVTDevice& d) { return int{d.Start()}; }},
      {"Stop", [](QVTDevice& d) { return int{d.Stop()}; }},
      {"GetParam", [](QVTDevice& d) { return int{d.GetParam(8193)}; }},
      {"SetParam", [](QVTDevice& d) { return int{d.SetParam(&record, 8194, 4)}; }},
      {"OpenRecordStream", [](QVTDevice& d) { return int{d.OpenRecordStream(0)}; }},
      {"CloseStream", [](QVTDevice& d) { return int{d.CloseStream()}; }},
      {"OpenAudio", [](QVTDevice& d) { return int{d.OpenAudio(1)}; }},
      {"CloseAudio", [](QVTDevice& d) { return int{d.CloseAudio()}; }},
      {"StartTalk", [](QVTDevice& d) { return int{d.StartTalk()}; }},
      {"StopTalk", [](QVTDevice& d) { return int{d.StopTalk()}; }},
      {"PtzControl", [](QVTDevice& d) { return d.PtzControl(0), 0; }},
      {"SearchRecordFile", [](QVTDevice& d) { return d.SearchRecordFile(search), 0; }},
      {"SearchDeviceLog", [](QVTDevice& d) { return d.SearchDeviceLog(search), 0; }},
      {"PlayRecord", [](QVTDevice& d) { return int{d.PlayRecord("a.h264", 0)}; }},
      {"StopPlayRecord", [](QVTDevice& d) { return int{d.StopPlayRecord("a.h264")}; }},
      {"PausePlayRecord", [](QVTDevice& d) { return int{d.PausePlayRecord("a.h264")}; }},
      {"ResumePlayRecord", [](QVTDevice& d) { return int{d.ResumePlayRecord("a.h264")}; }},
      {"ChangePlayRecordPos", [](QVTDevice& d) { return int{d.ChangePlayRecordPos("a", 9)}; }},
      {"StartRecord", [](QVTDevice& d) { return int{d.StartRecord("a.mp4", 640, 480, 15)}; }},
      {"StopRecord", [](QVTDevice& d) { return d.StopRecord(); }},
      {"StartDownloadRecord", [](QVTDevice& d) { return int{d.StartDownloadRecord("a", "b")}; }},
      {"StopDownloadRecord", [](QVTDevice& d) { return int{d.StopDownloadRecord("a")}; }},
      {"GetFileMD5", [](QVTDevice& d) { return int{d.GetFileMD5()}; }},
      {"SendPushCert", [](QVTDevice& d) { return int{d.SendPushCert(cert)}; }},
      {"GetParamEx", [](QVTDevice& d) { return int{d.GetParamEx(&record, 8451, 4)}; }},
      {"OpenStream(channel)", [](QVTDevice& d) { return int{d.OpenStream(0, 1)}; }},
      {"CloseStream(channel)", [](QVTDevice& d) { return int{d.CloseStream(0)}; }},
      {"OpenSound", [](QVTDevice& d) { return int{d.OpenSound(0)}; }},
      {"CloseSound", [](QVTDevice& d) { return int{d.CloseSound(0)}; }},
      {"OpenTalk", [](QVTDevice& d) { return int{d.OpenTalk(0)}; }},
      {"CloseTalk", [](QVTDevice& d) { return int{d.CloseTalk(0)}; }},
      {"PtzControl(channel)", [](QVTDevice& d) { return d.PtzControl(0, 1), 0; }},
      {"PlayRecord(disk)", [](QVTDevice& d) { return int{d.PlayRecord("a", 0, 1, 0, 100)}; }},
      {"StopPlayRecord()", [](QVTDevice& d) { return int{d.StopPlayRecord()}; }},
      {"PausePlayRecord()", [](QVTDevice& d) { return int{d.PausePlayRecord()}; }},
      {"ResumePlayRecord()", [](QVTDevice& d) { return int{d.ResumePlayRecord()}; }},
      {"ChangePlayRecordPos(pos)", [](QVTDevice& d) { return int{d.ChangePlayRecordPos(5)}; }},
      {"ReconnectChannel", [](QVTDevice& d) { return d.ReconnectChannel(0), 0; }},
      {"updateListStatus", [](QVTDevice& d) { return d.updateListStatus(9), 0; }},
      {"Create", [](QVTDevice& d) { return d.Create("A-000001-B", "", 0, "", "", 1), 0; }},
      {"Destroy", [](QVTDevice& d) { return d.Destroy(), 0; }},
      {"Cleanup", [](QVTDevice& d) { return d.Cleanup(), 0; }},
  };
}

// None of the listed operations calls the two overloads CameraLike overrides; OpenStream(0, 1) is
// the two-argument overload. Every base default must return 0 or false, reach no override and
// leave status and auth untouched, Create, Destroy and Cleanup included.
TEST(Device, OperationsOfTheOtherClassDoNothing) {
  CameraLike camera(4);
  camera.setStatus(qvt::kStatusOnline);
  camera.setAuth(true);
  const QVTDevice& as_base = camera;
  for (const auto& [name, op] : AllOperations()) {
    EXPECT_EQ(op(camera), 0) << name;
  }
  // Nothing reached the camera's own operations, and no state moved.
  EXPECT_EQ(camera.calls, 0);
  EXPECT_EQ(as_base.Status(), qvt::kStatusOnline);
  EXPECT_TRUE(as_base.Auth());
  // What the class implements does run through the base interface.
  QVTDevice& base = camera;
  // Calls through the base reference dispatch virtually to the overrides, one count each, which is
  // why calls reaches exactly 2.
  EXPECT_TRUE(base.OpenStream(1));
  EXPECT_TRUE(base.CapturePictures("x.jpg"));
  EXPECT_EQ(camera.calls, 2);
}

// Screens ask for the view they need: a camera's camera operations, a
// recorder's recorder operations, null for the other class.
TEST(Device, NarrowViewsByClass) {
  // A plain base object exposes neither view.
  QVTDevice plain(1);
  EXPECT_EQ(plain.AsCamera(), nullptr);
  EXPECT_EQ(plain.AsRecorder(), nullptr);
  qvt::QVTCamera camera(2);
  QVTDevice& camera_base = camera;
  // The expected value goes through static_cast to the interface type, because with more than one
  // base the interface subobject need not share the object's address.
  EXPECT_EQ(camera_base.AsCamera(), static_cast<qvt::CameraOperations*>(&camera));
  EXPECT_EQ(camera_base.AsRecorder(), nullptr);
  qvt::QVTWifiVideoRecorder recorder(3);
  QVTDevice& recorder_base = recorder;
  EXPECT_EQ(recorder_base.AsRecorder(), static_cast<qvt::RecorderOperations*>(&recorder));
  EXPECT_EQ(recorder_base.AsCamera(), nullptr);
  // The view reaches the object's own operations: without a connection the
  // camera refuses, as the object itself does.
  EXPECT_FALSE(camera_base.AsCamera()->OpenAudio(1));
  EXPECT_FALSE(recorder_base.AsRecorder()->OpenStream(0, 2));
}

// The default constructor gives ID 0. A constructed device has no auth, snapshot, messages, day
// groups or delegate, status 0 and no name.
TEST(Device, ConstructionStartsEmpty) {
  QVTDevice plain;
  EXPECT_EQ(plain.ID(), 0);
  QVTDevice device(42);
  EXPECT_EQ(device.ID(), 42);
  EXPECT_FALSE(device.Auth());
  EXPECT_EQ(device.Snapshot(), nullptr);
  EXPECT_TRUE(device.MsgList().empty());
  EXPECT_TRUE(device.DayGroup().empty());
  EXPECT_EQ(device.delegate(), nullptr);
  EXPECT_EQ(device.Status(), 0);
  EXPECT_EQ(device.DeviceName(), "");
}

// The watcher reads the device at the moment of the callback, so the test can check what was
// already changed before the delegate was told.
class StatusWatcher : public qvt::QVTDeviceNotify {
 public:
  explicit StatusWatcher(const QVTDevice& device) : device_(device) {}
  void UpdateNotify(int32_t id, bool isStatus) override {
    ++calls;
    last_id = id;
    last_is_status = isStatus;
    // What the device already shows when the delegate hears of it.
    auth_seen = device_.Auth();
    snapshot_seen = device_.Snapshot() != nullptr;
    status_seen = device_.Status();
  }
  int calls = 0;
  int32_t last_id = -1;
  bool last_is_status = false;
  // These start as the opposite of what the test expects, so a callback that never ran, or never
  // read the device, fails the checks.
  bool auth_seen = true;
  bool snapshot_seen = true;
  int32_t status_seen = -1;

 private:
  const QVTDevice& device_;
};

TEST(Device, AStatusEventDropsAuthAndSnapshotBeforeTheDelegateHears) {
  QVTDevice device(7);
  StatusWatcher watcher(device);
  device.setDelegate(&watcher);
  // Named, unnamed and large values are all taken as statuses and stored as given. Auth and
  // snapshot are set again before each event, so every event must clear them anew.
  for (int32_t status : {0, 1, 2, 3, 4, 5, 9, 10, 11, 12, 100, 101, 65535, 6}) {
    device.setAuth(true);
    device.setSnapshot(std::make_shared<qvt::Image>());
    const int before = watcher.calls;
    // ProcessEvent has to clear auth and snapshot and store the status before it calls
    // UpdateNotify with the device ID and true. Notifying first would make auth_seen or
    // snapshot_seen true.
    device.ProcessEvent(status);
    EXPECT_EQ(watcher.calls, before + 1) << status;
    EXPECT_EQ(watcher.last_id, 7);
    EXPECT_TRUE(watcher.last_is_status);
    EXPECT_FALSE(watcher.auth_seen) << status;
    EXPECT_FALSE(watcher.snapshot_seen) << status;
    EXPECT_EQ(watcher.status_seen, status);
  }
  // Without a delegate the state still changes.
  device.setDelegate(nullptr);
  device.setAuth(true);
  device.ProcessEvent(qvt::kStatusOnline);
  EXPECT_FALSE(device.Auth());
  EXPECT_EQ(device.Status(), qvt::kStatusOnline);
}

// Auth needs an exact match of both user name and password: case and a trailing space both matter,
// and an empty stored user name never authenticates, even when everything is empty.
TEST(Device, AuthNeedsTheThirdUserAndPasswordExactly) {
  struct Case {
    const char* user3;
    const char* pwd3;
    const char* username;
    const char* password;
    bool auth;
  };
  const Case cases[] = {
      {"admin", "secret", "admin", "secret", true},
      {"admin", "other", "admin", "secret", false},
      {"Admin", "secret", "admin", "secret", false},
      {"admin", "secret", "admin ", "secret", false},
      {"", "", "", "", false},  // no stored user name
      {"", "secret", "admin", "secret", false},
  };
  for (const Case& c : cases) {
    QVTDevice device(1);
    device.setUsername(c.username);
    device.setPassword(c.password);
    // The buffers start zeroed and memcpy copies only strlen bytes, so each copied string stays
    // NUL-terminated inside its 64 bytes.
    char user3[64] = {};
    char pwd3[64] = {};
    std::memcpy(user3, c.user3, std::strlen(c.user3));
    std::memcpy(pwd3, c.pwd3, std::strlen(c.pwd3));
    device.UpdateAuth(user3, pwd3);
    EXPECT_EQ(device.Auth(), c.auth) << c.user3 << "/" << c.pwd3;
  }
  // A field filled to its last byte is read within the field only.
  QVTDevice device(1);
  // All 64 bytes of user3 are 'u' with no terminator, so UpdateAuth must compare at most 64 bytes
  // of the field. Here that matches the 64-character stored name.
  const std::string long_user(64, 'u');
  device.setUsername(long_user);
  device.setPassword("p");
  char user3[64];
  std::memset(user3, 'u', sizeof(user3));
  // Only the first byte is set; the remaining 63 are zero, so the password reads as "p".
  char pwd3[64] = {'p'};
  device.UpdateAuth(user3, pwd3);
  EXPECT_TRUE(device.Auth());
}

using qvt_test::StoreMessageSource;

// Six messages are stored: five for device 1 and one alarm for device 2. The per-device counts and
// cross-device clean-up checks below rest on this split.
class DeviceMessages : public qvt_test::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(store_.Open());
    // Device 1: an alarm, a snapshot, a local recording on channel 3, a
    // device record on channel 2 and one of yesterday; device 2: one alarm.
    alarm_ = store_.InsertAlarmMessage(qvt::kMsgAlarm, 1, 32, "", "", "cam");
    store_.ModifyMessageImagePath(alarm_, "1/day/Alarm-1.jpg");
    store_.InsertMessage(qvt::kMsgSnapshot, 1, -1, "1/d/Snapshot-1.jpg", "2024-06-01 10:00:00",
                         "2024-06-01 10:00:00", 0, "", 0, "cam");
    store_.InsertMessage(qvt::kMsgLocalRecord, 1, -1, "1/d/LocalRecord-1.mp4",
                         "2024-06-01 11:00:00", "2024-06-01 11:05:00", 0, "", 3, "cam");
    store_.InsertMessage(qvt::kMsgRemoteRecord, 1, 5, "rec1.h264", "2024-06-01 12:00:00",
                         "2024-06-01 12:10:00", 777, "", 2, "cam");
    store_.InsertMessage(qvt::kMsgRemoteRecord, 1, 5, "rec0.h264", "2024-05-31 12:00:00",
                         "2024-05-31 12:10:00", 555, "", 2, "cam");
    store_.InsertAlarmMessage(qvt::kMsgAlarm, 2, 40, "", "", "bell");
  }

  int32_t alarm_ = 0;
};

TEST_F(DeviceMessages, WrappersLoadListsCountsAndDayGroups) {
  // The ScopedMessageSource installs the store-backed source for this scope only; the device
  // wrappers read through it and, as the last test shows, read nothing without it.
  StoreMessageSource source(store_);
  qvt::ScopedMessageSource installed(source);
  QVTDevice device(1);

  device.GetAllMsg();
  MsgArray all = device.MsgList();
  ASSERT_EQ(all.size(), 5u);
  // Newest first puts the alarm ahead of everything. Its 19-character date has the same length as
  // the fixed "2024-06-01 10:00:00" form.
  EXPECT_EQ(all[0]->MessageID, alarm_);  // newest first: stored just now
  EXPECT_EQ(all[0]->picPath, "1/day/Alarm-1.jpg");
  EXPECT_EQ(all[0]->SubType, 32);
  EXPECT_EQ(all[0]->HappenDate.size(), 19u);
  EXPECT_EQ(all[1]->picPath, "rec1.h264");
  EXPECT_EQ(all[1]->Channel, 2);  // this reader carries the channel
  EXPECT_EQ(all[1]->RecordSize, 777);
  EXPECT_EQ(all[1]->DeviceID, 0);  // only lists over all devices have it

  // Appending to the caller's list leaves MsgList alone.
  MsgArray mine = {std::make_shared<qvt::QVTMsg>()};
  device.GetAllMessageByType(qvt::kMsgRemoteRecord, mine);
  ASSERT_EQ(mine.size(), 3u);
  EXPECT_EQ(mine[0]->MessageID, 0);
  EXPECT_EQ(mine[1]->picPath, "rec1.h264");
  EXPECT_EQ(mine[1]->Channel, 0);  // readers by type leave the channel 0
  EXPECT_EQ(device.MsgList(), all);

  // Each Get call replaces MsgList rather than adding to it: GetSnapshot leaves the single
  // snapshot, with SubType -1 and size 0 as stored.
  device.GetSnapshot();
  ASSERT_EQ(device.MsgList().size(), 1u);
  EXPECT_EQ(device.MsgList()[0]->SubType, -1);
  EXPECT_EQ(device.MsgList()[0]->RecordSize, 0);
  // This call returns all three messages of that day whatever their type (snapshot, local record
  // and rec1), oldest first. The alarm has a different date.
  device.GetAlarmMsg("2024-06-01");
  ASSERT_EQ(device.MsgList().size(), 3u);
  EXPECT_EQ(device.MsgList()[0]->MsgType, qvt::kMsgSnapshot);  // oldest first
  device.GetRemoteRecordByDay("2024-05-31");
  ASSERT_EQ(device.MsgList().size(), 1u);
  EXPECT_EQ(device.MsgList()[0]->picPath, "rec0.h264");

  // There is one group per distinct day of remote records, in ascending date order, each with its
  // count: 2024-05-31 and 2024-06-01, one record each.
  device.GetRemoteRecordDayGroup();
  const MsgArray groups = device.DayGroup();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0]->HappenDate, "2024-05-31");
  EXPECT_EQ(groups[0]->Count, 1);
  EXPECT_EQ(groups[1]->HappenDate, "2024-06-01");
  EXPECT_EQ(groups[1]->Count, 1);

  // Each Get...Count call fills the value its accessor returns, so the accessors are read only
  // after the calls.
  device.GetMessageCount();
  device.GetSnapshotCount();
  device.GetLocalRecordCount();
  device.GetAlarmMessageCount();
  device.GetRemoteRecordCount();
  EXPECT_EQ(device.MessageCount(), 5);
  EXPECT_EQ(device.SnapshotCount(), 1);
  EXPECT_EQ(device.LocalRecordCount(), 1);
  EXPECT_EQ(device.AlarmMessageCount(), 1);
  EXPECT_EQ(device.RemoteRecordCount(), 2);

  // Device records of every device go.
  device.CleanupTempRemoteRecord();
  device.GetRemoteRecordCount();
  EXPECT_EQ(device.RemoteRecordCount(), 0);
  EXPECT_EQ(store_.GetDeviceMessageCount(2), 1);
}

// Two screens load the lists of different days for one device, on their
// own threads: each keeps its own list. The shared MsgList holds only the
// last load, as the old list wrappers do.
TEST_F(DeviceMessages, ListsByValueBelongToTheirCaller) {
  StoreMessageSource source(store_);
  qvt::ScopedMessageSource installed(source);
  QVTDevice device(1);
  MsgArray june_first, may_last;
  // The Read... functions return by value, so both threads can load different days at once, 50
  // times each, without touching MsgList.
  std::thread first([&] {
    for (int i = 0; i < 50; ++i) june_first = device.ReadMessagesOfTypeAndDay(qvt::kMsgRemoteRecord, "2024-06-01");
  });
  std::thread second([&] {
    for (int i = 0; i < 50; ++i) may_last = device.ReadMessagesOfTypeAndDay(qvt::kMsgRemoteRecord, "2024-05-31");
  });
  first.join();
  second.join();
  ASSERT_EQ(june_first.size(), 1u);
  EXPECT_EQ(june_first[0]->picPath, "rec1.h264");
  ASSERT_EQ(may_last.size(), 1u);
  EXPECT_EQ(may_last[0]->picPath, "rec0.h264");
  EXPECT_TRUE(device.MsgList().empty()) << "reading by value leaves the shared list alone";

  // 2024-06-01 holds three messages of device 1 in all. Device 1 has five messages in total, two
  // of them remote records, on two days.
  EXPECT_EQ(device.ReadMessagesOfDay("2024-06-01").size(), 3u);
  EXPECT_EQ(device.ReadAllMsg().size(), 5u);
  EXPECT_EQ(device.ReadMessagesOfType(qvt::kMsgRemoteRecord).size(), 2u);
  EXPECT_EQ(device.ReadDayGroup(qvt::kMsgRemoteRecord).size(), 2u);

  // The shared list is whichever screen loaded last.
  device.GetRemoteRecordByDay("2024-06-01");
  device.GetRemoteRecordByDay("2024-05-31");
  ASSERT_EQ(device.MsgList().size(), 1u);
  EXPECT_EQ(device.MsgList()[0]->picPath, "rec0.h264");
}

TEST_F(DeviceMessages, WithoutAManagerTheWrappersReadNothing) {
  // No ScopedMessageSource is installed in this test, so there is no shared source.
  ASSERT_EQ(qvt::DeviceMessageSource::Shared(), nullptr);
  QVTDevice device(1);
  device.AppendToMsgList(std::make_shared<qvt::QVTMsg>());
  // Without a source GetSnapshot still empties the list, dropping the message appended just
  // before, and the count reads 0.
  device.GetSnapshot();
  EXPECT_TRUE(device.MsgList().empty());
  device.GetMessageCount();
  EXPECT_EQ(device.MessageCount(), 0);
}

TEST_F(DeviceMessages, MessagesOverAllDevicesCarryTheirDevice) {
  qvt::StoreRows rows;
  // GetMsg reads alarms across all devices; each converted row carries its DeviceID, but no name.
  store_.GetMsg(qvt::kMsgAlarm, rows);
  ASSERT_EQ(rows.size(), 2u);
  std::set<int32_t> devices;
  for (const auto& row : rows) {
    const qvt::MsgPtr msg = qvt::MsgFromStoreRow(row);
    devices.insert(msg->DeviceID);
    EXPECT_EQ(msg->DeviceName, "");
    EXPECT_EQ(msg->MsgType, qvt::kMsgAlarm);
  }
  EXPECT_EQ(devices, (std::set<int32_t>{1, 2}));
}

TEST_F(DeviceMessages, CleanupFilesRemovesOnlyTheDevicesFolder) {
  const fs::path mine = documents_ / "1";
  // The folder "12" starts with the same character as "1", so the removal must match the whole
  // folder name and not a prefix. The database file must survive too.
  const fs::path other = documents_ / "12";
  ASSERT_TRUE(qvt::CreateFolder(mine / "2024-06-01"));
  ASSERT_TRUE(qvt::WriteFileAtomically(mine / "2024-06-01" / "Alarm-1.jpg", "jpeg"));
  ASSERT_TRUE(qvt::CreateFolder(other));
  QVTDevice device(1);
  device.CleanupFiles();
  EXPECT_FALSE(fs::exists(mine));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(fs::exists(DatabaseFile()));
  // The second call finds no folder and must still return without failing.
  device.CleanupFiles();  // nothing left: no error
}

}  // namespace
