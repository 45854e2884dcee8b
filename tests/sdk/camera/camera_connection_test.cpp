/*
 * Tests the camera connection through FakeCameraLink, which records the request texts it sends and
 * lets a test feed answers, frames and statuses straight into its dispatch paths. Events collects
 * every callback the link delivers, in arrival order and under a mutex. RegisterAll points each
 * callback slot of the link at one Events. Take drains the list, so each check sees only what
 * happened since the previous one. Most tests call Start before dispatching because a stopped link
 * mutes most callbacks. RecordingClock replaces real sleeps, so pacing and battery waits can be
 * checked as lists of milliseconds.
 */
#include "sdk/camera/camera_connection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/fakes/fake_camera_link.h"

namespace {

using fakes::FakeCameraLink;

// The user "admin" and password "pw" reappear in the expected request texts as loginuse, loginpas,
// user and pwd.
loginInfo TestLogin() {
  loginInfo login{};
  strcpy(login.szUser, "admin");
  strcpy(login.szPwd, "pw");
  strcpy(login.szIp, "127.0.0.1");
  login.nPort = 81;
  strcpy(login.szDid, "TSTA-000001-ABCDE");
  return login;
}

// Everything that reaches the caller, in order.
struct Events {
  // kind names the callback that fired; code and value hold the two integers it carried, and bytes
  // holds any payload or text, so one defaulted == compares whole vectors of events.
  struct Event {
    std::string kind;
    int code;
    int value;
    std::string bytes;
    bool operator==(const Event&) const = default;
  };
  // Guards list because callbacks can arrive from the link's sender thread while the test thread
  // calls Take.
  std::mutex mutex;
  std::vector<Event> list;

  void Add(Event e) {
    std::lock_guard<std::mutex> g(mutex);
    list.push_back(std::move(e));
  }
  std::vector<Event> Take() {
    std::lock_guard<std::mutex> g(mutex);
    // Returns the collected list and leaves an empty one behind, so two Take calls never see the
    // same event twice.
    return std::exchange(list, {});
  }
  static Events& Of(void* self) { return *static_cast<Events*>(self); }
  // Copies exactly size bytes, embedded zeros included, so a binary answer such as a JPEG compares
  // byte for byte; value records size.
  static void Get(int code, void* record, int size, void* self) {
    Of(self).Add({"get", code, size, std::string(static_cast<const char*>(record), static_cast<size_t>(size))});
  }
  static void Set(int code, int result, void* self) { Of(self).Add({"set", code, result, ""}); }
  static void Status(int status, void* self) { Of(self).Add({"status", status, 0, ""}); }
  static void Mode(int mode, void* self) { Of(self).Add({"mode", mode, 0, ""}); }
  static void Alarm(int code, void* self) { Of(self).Add({"alarm", code, 0, ""}); }
  static void Media(const void*, int length, void* self) { Of(self).Add({"media", 0, length, ""}); }
  // Stores size as code, the length of text up to its first zero as value, and name as bytes.
  static void RecordName(const char* name, const char* text, int size, void* self) {
    Of(self).Add({"name", size, static_cast<int>(strlen(text)), name});
  }
  static void SearchRecord(const tag_STRU_SDCARD_RECORD_FILE* file, void* self) {
    Of(self).Add({"record", file->number, file->total, file->name});
  }
  // Packs count and time into bytes as "count/time": count 1 and time 9 give "1/9", with index as
  // code and type as value.
  static void Log(int count, int index, int time, int type, void* self) {
    Of(self).Add({"log", index, type, std::to_string(count) + "/" + std::to_string(time)});
  }
};

// Video, audio and playback all share Media, so their events are all "media" and tests tell them
// apart only by count.
void RegisterAll(FakeCameraLink& link, Events* events) {
  link.SetParamCallbacks(&Events::Get, &Events::Set, events);
  link.SetEventCallback(&Events::Status, events);
  link.SetP2pModeCallback(&Events::Mode, events);
  link.SetAlarmCallback(&Events::Alarm, events);
  link.SetVideoCallback(&Events::Media, events);
  link.SetAudioCallback(&Events::Media, events);
  link.SetPlaybackCallback(&Events::Media, events);
  link.SetRecordNameCallback(&Events::RecordName, events);
  link.SetSearchRecordCallback(&Events::SearchRecord, events);
}

// rfind from position 0 can only match at the start, so this is a prefix test without scanning the
// whole text.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

TEST(CameraConnection, SavedWifiSettingReportsItsResultAndQueuesTheReboot) {
  Events events;  // outlives the link, whose stop still reports
  FakeCameraLink link(TestLogin());
  RegisterAll(link, &events);
  link.Answer("set_wifi.cgi", "var result=0;\r\n");
  link.Start();

  tag_STRU_WIFI_PARAMS wifi{};
  wifi.enable = 1;
  strcpy(wifi.ssid, "home");
  // SetParam returns a positive byte count when the request is queued and 0 when it is refused.
  ASSERT_GT(link.SetParam(CGI_SET_WIFI, &wifi, sizeof(wifi)), 0);
  // Waits for two texts because a successful Wi-Fi save is followed by the reboot request.
  ASSERT_TRUE(link.AwaitSent(2));
  const std::vector<std::string> sent = link.Sent();
  EXPECT_TRUE(StartsWith(sent[0], "GET set_wifi.cgi?enable=1&ssid=home&")) << sent[0];
  EXPECT_EQ(sent[1], "GET reboot.cgi?&loginuse=admin&loginpas=pw&user=admin&pwd=pw& ");
  // A result of 0 from the camera is reported to the caller as 1.
  EXPECT_EQ(events.Take(), (std::vector<Events::Event>{{"set", CGI_SET_WIFI, 1, ""}}));

  // Refused: the result is reported and nothing follows. A marker request
  // behind it shows the sender has dispatched the answer by then.
  link.Answer("set_wifi.cgi", "var result=-1;\r\n");
  ASSERT_GT(link.SetParam(CGI_SET_WIFI, &wifi, sizeof(wifi)), 0);
  // The status and ONVIF requests act as markers: once both are sent, the refused answer has been
  // handled, so no reboot is queued between them.
  ASSERT_GT(link.GetParam(CGI_GET_STATUS), 0);
  ASSERT_TRUE(link.AwaitSent(4));
  ASSERT_GT(link.GetParam(CGI_GET_ONVIF), 0);
  ASSERT_TRUE(link.AwaitSent(5));
  const std::vector<std::string> after = link.Sent();
  EXPECT_TRUE(StartsWith(after[3], "GET get_status.cgi?"));
  EXPECT_TRUE(StartsWith(after[4], "GET get_onvif.cgi?"));
  // Result -1 is reported as 0, and positions 3 and 4 hold the markers rather than a reboot.
  EXPECT_EQ(events.Take(), (std::vector<Events::Event>{{"set", CGI_SET_WIFI, 0, ""}}));
}

TEST(CameraConnection, AnswerClasses) {
  Events events;  // outlives the link, whose stop still reports
  FakeCameraLink link(TestLogin());
  RegisterAll(link, &events);
  link.Start();
  using E = Events::Event;

  // A status field of 0 counts as success (1), while a quoted "fail" result counts as failure (0).
  link.Dispatch(CGI_SET_NETWORK, "var status=0;");
  link.Dispatch(CGI_SET_DDNS, "var result=\"fail\";");
  EXPECT_EQ(events.Take(), (std::vector<E>{{"set", CGI_SET_NETWORK, 1, ""}, {"set", CGI_SET_DDNS, 0, ""}}));

  // Two-step tests report once, under the first step's code.
  link.Dispatch(CGI_WIFI_SCAN, "var result=0;");
  link.Dispatch(CGI_MAILTEST, "var result=0;");
  link.Dispatch(CGI_FTPTEST, "var result=-1;");
  // Neither first step reports anything yet; the report waits for the second step's answer.
  EXPECT_TRUE(events.Take().empty());
  ASSERT_TRUE(link.AwaitSent(2));
  EXPECT_TRUE(StartsWith(link.Sent()[0], "GET get_wifi_scan_result.cgi?"));
  EXPECT_TRUE(StartsWith(link.Sent()[1], "GET test_mail.cgi?"));
  link.Dispatch(CGI_TEST_MAIL, "var result=0;");
  link.Dispatch(CGI_TEST_FTP, "var result=1;");
  EXPECT_EQ(events.Take(), (std::vector<E>{{"set", CGI_MAILTEST, 1, ""}, {"set", CGI_FTPTEST, 0, ""}}));

  // Records: the scan list arrives as 8212 with the whole list.
  link.Dispatch(CGI_GET_WIFI_SCAN_RESULT, "var ap_number=1;var ap_ssid[0] =\"n\";");
  link.Dispatch(CGI_GET_PARAMS_WIFI, "var wifi_ssid=\"x\";");  // lacks wifi_enable: dropped
  link.Dispatch(CGI_GET_ONVIF, "var onvifenable=1;");
  auto records = events.Take();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].code, CGI_WIFI_SCAN);
  // 6532 is the size of the scan-list record handed to the caller, not the length of the answer
  // text.
  EXPECT_EQ(records[0].value, 6532);
  EXPECT_EQ(records[1].code, CGI_GET_ONVIF);
  EXPECT_EQ(records[1].value, 4);

  // Raw bytes go out as received, embedded zeros and all; none is nothing.
  const std::string jpeg("\xFF\xD8\x00\x01\xFF\xD9", 6);
  link.Dispatch(CGI_SNAPSHOT, jpeg);
  // A zero-length answer produces no callback, so the expected list holds the snapshot only once.
  link.DispatchAnswer(CGI_SNAPSHOT, jpeg.data(), 0);
  EXPECT_EQ(events.Take(), (std::vector<E>{{"get", CGI_SNAPSHOT, 6, jpeg}}));

  // Texts.
  link.Dispatch(CGI_P2P_GET_FILE_MD5, "var filemd5= d41d8cd9;\r\n");
  link.Dispatch(CGI_P2P_GET_FILE_MD5, "var result=-1;");
  link.Dispatch(CGI_DEVICE_TEXT, "hello");
  link.Dispatch(CGI_DEVICE_TEXT, std::string(1024, 'x'));
  // The MD5 value has its leading space and trailing CRLF trimmed to 8 bytes, a refused request
  // gives an empty get, and the 1024-byte device text produces no event.
  EXPECT_EQ(events.Take(), (std::vector<E>{{"get", CGI_P2P_GET_FILE_MD5, 8, "d41d8cd9"},
                                           {"get", CGI_P2P_GET_FILE_MD5, 0, ""},
                                           {"get", CGI_DEVICE_TEXT, 5, "hello"}}));

  // Login check and file transfer get their results handed over.
  link.Dispatch(CGI_CHECK_USER, "var result= 0;");
  link.Dispatch(CGI_CHECK_USER, "var result=-1;");
  link.Dispatch(CGI_P2P_UPGRADE_FIRMWARE, "var result= -3;");
  link.Dispatch(CGI_P2P_TRANSFER_FIRMWARE_DATA, "var result= 1;");
  link.Dispatch(CGI_P2P_TRANSFER_FIRMWARE_END, "var nothing=1;");
  // Login-check results are inverted into success flags (0 becomes 1, -1 becomes 0), while
  // transfer results pass unchanged and a missing result becomes kCameraNoResult.
  EXPECT_EQ(link.handed, (std::vector<std::pair<std::string, int>>{
                             {"check_user", 1}, {"check_user", 0}, {"transfer", -3}, {"transfer", 1},
                             {"transfer", kCameraNoResult}}));
  link.Dispatch(CGI_P2P_UPGRADE_CONFIRM, "var result= 1;");
  link.Dispatch(CGI_P2P_UPGRADE_CONFIRM, "var result=1;");
  // Only the form with a space after '=' yields 1 here; the compact form is reported as
  // kCameraNoResult.
  EXPECT_EQ(events.Take(), (std::vector<E>{{"set", CGI_P2P_UPGRADE_CONFIRM, 1, ""},
                                           {"set", CGI_P2P_UPGRADE_CONFIRM, kCameraNoResult, ""}}));

  // Lists: one callback per entry.
  link.Dispatch(CGI_GET_RECORD_FILE, "record_num0=2;record_name0[0]=\"a\";record_size0[0]=10;record_name0[1]=\"b\";");
  // Entries are numbered from 1 with the list total beside them, and an entry without a size field
  // gets size 0.
  EXPECT_EQ(events.Take(), (std::vector<E>{{"name", 10, 0, "a"}, {"record", 1, 2, "a"},
                                           {"name", 0, 0, "b"}, {"record", 2, 2, "b"}}));
  // Registers the device-log callback; the first argument is left null.
  link.SearchDeviceLog(nullptr, &Events::Log, &events);
  link.Dispatch(CGI_GET_MCLOG, "logcnt=1;type[0]=4;time[0]=9;");
  // The single log entry arrives as index 0 with type 4, and count and time packed as "1/9".
  EXPECT_EQ(events.Take(), (std::vector<E>{{"log", 0, 4, "1/9"}}));

  // Dropped: answers whose rule reports nothing, and unknown codes.
  link.Dispatch(CGI_SET_FACTORY_PARAM, "var result=0;");
  link.Dispatch(CGI_LIVESTREAM_RECORD, "var result=0;");
  link.Dispatch(12345, "var result=0;");
  // A null answer with a nonzero size is dropped, as are the three answers above.
  link.DispatchAnswer(CGI_SET_NETWORK, nullptr, 5);
  EXPECT_TRUE(events.Take().empty());
}

TEST(CameraConnection, StopMutesAllButStatusModeAndDeviceLog) {
  Events events;  // outlives the link, whose stop still reports
  FakeCameraLink link(TestLogin());
  RegisterAll(link, &events);
  link.SearchDeviceLog(nullptr, &Events::Log, &events);
  link.Start();
  link.Stop();
  // Stop reports one final status, which is why Events must outlive the link.
  EXPECT_EQ(events.Take(), (std::vector<Events::Event>{{"status", FakeCameraLink::kStatusOnStop, 0, ""}}));

  uint8_t frame[40] = {};
  link.Dispatch(CGI_SET_WIFI, "var result=0;");
  link.Dispatch(CGI_GET_ONVIF, "var onvifenable=1;");
  link.Dispatch(CGI_GET_RECORD_FILE, "record_num0=1;");
  link.InvokeAlarm(33);
  link.InvokeVideoFrame(frame, sizeof(frame));
  link.InvokeAudioFrame(frame, sizeof(frame));
  link.InvokePlaybackFrame(frame, sizeof(frame));
  link.InvokeStatus(9);
  link.InvokeP2pMode(7);
  link.InvokeDeviceLogEntry(1, 0, 5, 6);
  EXPECT_EQ(events.Take(), (std::vector<Events::Event>{
                               {"status", 9, 0, ""}, {"mode", 7, 0, ""}, {"log", 0, 6, "1/5"}}));
  // The Wi-Fi answer dispatched while stopped neither reports nor queues the reboot that it
  // triggers when running.
  EXPECT_TRUE(link.Sent().empty());  // no reboot queued while stopped

  link.Start();
  link.InvokeAlarm(33);
  link.Dispatch(CGI_SET_ALIAS, "var result=0;");
  // A fresh Start unmutes the alarm and setting callbacks again.
  EXPECT_EQ(events.Take(), (std::vector<Events::Event>{{"alarm", 33, 0, ""}, {"set", CGI_SET_ALIAS, 1, ""}}));
}

// A callback in progress holds off Stop and the clearing of its slot: once
// either returns, the context it used may be freed.
TEST(CameraConnection, StopAndClearingWaitForACallbackInProgress) {
  // entered tells the test the callback has begun, release lets it finish, and exited is read from
  // the stopping thread, hence atomic.
  struct Gate {
    std::promise<void> entered;
    std::promise<void> release;
    std::atomic<bool> exited{false};
  };
  // The same wait is checked once through Stop and once by clearing the callback slot.
  for (const bool by_stop : {true, false}) {
    SCOPED_TRACE(by_stop ? "stop" : "clear");
    Gate gate;
    FakeCameraLink link(TestLogin());
    link.SetParamCallbacks(
        nullptr,
        [](int, int, void* ctx) {
          auto* g = static_cast<Gate*>(ctx);
          g->entered.set_value();
          g->release.get_future().wait();
          g->exited = true;
        },
        &gate);
    link.Start();
    // This dispatch blocks inside the callback until release is set.
    std::thread dispatcher([&] { link.Dispatch(CGI_SET_ALIAS, "var result=0;"); });
    gate.entered.get_future().wait();
    bool exited_when_done = false;
    std::thread stopper([&] {
      if (by_stop) {
        link.Stop();
      } else {
        link.SetParamCallbacks(nullptr, nullptr, nullptr);
      }
      // Records whether the callback had finished by the time Stop or the clearing returned; true
      // means the call waited for it.
      exited_when_done = gate.exited.load();
    });
    // Without this pause release could come before the stopper starts waiting, and the check would
    // pass even if nothing waited.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let it reach the wait
    gate.release.set_value();
    stopper.join();
    dispatcher.join();
    EXPECT_TRUE(exited_when_done);
  }
}

// Sleeps are recorded and take no time.
class RecordingClock final : public qvt::Clock {
 public:
  // Time advances only by the recorded sleeps, so the pacer sees exactly the delays it asked for.
  TimePoint Now() const override { return TimePoint(elapsed_); }
  std::chrono::system_clock::time_point WallNow() const override { return {}; }
  void SleepFor(qvt::Duration d) override {
    std::lock_guard<std::mutex> g(mutex_);
    sleeps_.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    elapsed_ += d;
  }
  bool WaitUntil(std::unique_lock<std::mutex>&, std::condition_variable&, TimePoint,
                 const std::function<bool()>& ready) override {
    // Never blocks: the condition is checked once and the result returned at once.
    return ready();
  }
  std::vector<int64_t> Take() {
    std::lock_guard<std::mutex> g(mutex_);
    return std::exchange(sleeps_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<int64_t> sleeps_;
  qvt::Duration elapsed_{0};
};

// Builds a frame whose header announces a 4-byte payload; the payload bytes stay zero, since only
// the header stamps matter to pacing.
std::vector<uint8_t> Frame(uint8_t type, uint32_t number, uint32_t seconds, uint16_t ms) {
  MediaFrameHeader h;
  h.magic = kMediaFrameMagic;
  h.type = type;
  h.frame_number = number;
  h.seconds = seconds;
  h.milliseconds = ms;
  h.len = 4;
  std::vector<uint8_t> frame(kMediaFrameHeaderSize + 4);
  WriteMediaFrameHeader(h, frame.data());
  return frame;
}

TEST(CameraConnection, PlaybackPacing) {
  RecordingClock clock;
  Events events;
  FakeCameraLink link(TestLogin(), &clock);
  RegisterAll(link, &events);
  link.Start();
  auto play = [&](uint8_t type, uint32_t number, uint32_t seconds, uint16_t ms) {
    const auto f = Frame(type, number, seconds, ms);
    link.InvokePlaybackFrame(f.data(), static_cast<int>(f.size()));
  };
  play(kFrameH264I, 7, 10, 100);
  play(kFrameAudio, 99, 50, 999);  // neither waits nor moves the pacer
  play(kFrameH264P, 8, 10, 140);
  play(kFrameRecordData, 3, 0, 0);
  play(kFrameH264P, 9, 11, 20);
  // The 880 is the stamp gap from 10 s 140 ms to 11 s 20 ms; the audio frame at 50 s is ignored by
  // the pacer.
  EXPECT_EQ(clock.Take(), (std::vector<int64_t>{40, 40, 880}));
  EXPECT_EQ(events.Take().size(), 5u);  // every frame is delivered

  play(kFrameH264P, 20, 11, 60);   // out of sequence
  play(kFrameH264P, 21, 11, 60);   // same stamp: no wait, and the next counts as first
  play(kFrameH264P, 22, 11, 100);
  play(kFrameH264P, 23, 11, 50);   // running backwards: no wait
  play(kFrameH264P, 24, 11, 90);
  play(kFrameH264P, 25, 11, 65000);  // a broken stamp waits no longer than the cap
  EXPECT_EQ(clock.Take(), (std::vector<int64_t>{40, 40, 40, kPlaybackMaxDelayMs}));

  // Muted frames are not delivered but still paced.
  link.Stop();
  events.Take();
  play(kFrameH264P, 26, 11, 65010);
  // Pacing continues after Stop: 65010 minus the previous 65000 gives a 10 ms sleep even though
  // nothing is delivered.
  EXPECT_EQ(clock.Take(), (std::vector<int64_t>{10}));
  EXPECT_TRUE(events.Take().empty());
}

TEST(CameraConnection, StartingAWorkerTwiceMakesOneThread) {
  FakeCameraLink link(TestLogin());
  link.StopSendCommandThread();  // never started: nothing to do
  std::thread a([&] { link.StartSendCommandThread(); });
  std::thread b([&] { link.StartSendCommandThread(); });
  a.join();
  b.join();
  link.StartSendCommandThread();
  EXPECT_TRUE(link.Running(CameraWorker::kSendCommand));
  link.StopSendCommandThread();
  EXPECT_FALSE(link.Running(CameraWorker::kSendCommand));
  // Two concurrent starts and a third start while running together made only one sender thread.
  EXPECT_EQ(link.SenderThreadsStarted(), 1);
  link.StartSendCommandThread();  // after a stop it starts again
  link.StopSendCommandThread();
  EXPECT_EQ(link.SenderThreadsStarted(), 2);
}

TEST(CameraConnection, BatteryStartRunsThreeConnectThreadsUntilStopped) {
  RecordingClock clock;
  FakeCameraLink link(TestLogin(), &clock);
  link.StartSendBatCommandThread();
  link.JoinBatteryThreads();
  std::vector<int> modes = link.BatteryModes();
  std::sort(modes.begin(), modes.end());
  // The threads finish in any order, so the modes are sorted before comparing.
  EXPECT_EQ(modes, (std::vector<int>{30, 31, 32}));
  // Each of the three connect threads sleeps 20 ms through the recording clock.
  EXPECT_EQ(clock.Take(), (std::vector<int64_t>{20, 20, 20}));

  link.SetBatteryStop();  // final: a later battery start starts nothing
  link.StartSendBatCommandThread();
  link.JoinBatteryThreads();
  EXPECT_EQ(link.BatteryModes().size(), 3u);
  EXPECT_TRUE(clock.Take().empty());
}

TEST(CameraConnection, RequestOperations) {
  FakeCameraLink link(TestLogin());
  EXPECT_EQ(link.GetParam(CGI_GET_STATUS), 0);  // link down
  link.Start();

  tag_STRU_NETWORK_PARAMS net{};
  EXPECT_EQ(link.SetParam(CGI_SET_NETWORK, &net, sizeof(net) - 1), 0);  // wrong size
  EXPECT_EQ(link.GetParam(CGI_SET_NETWORK), 0);  // a set code without its record
  EXPECT_EQ(link.GetParam(424242), 0);
  EXPECT_EQ(link.SearchRecordFile(nullptr), 0);
  EXPECT_EQ(link.PlayRecord(nullptr), 0);

  const std::string formatsd = "GET set_formatsd.cgi?&loginuse=admin&loginpas=pw&user=admin&pwd=pw& ";
  EXPECT_EQ(link.SetParam(CGI_SET_FORMATSD, nullptr, 0),
            static_cast<int>(kCameraQueueHeadSize + formatsd.size()));
  EXPECT_GT(link.PtzControl(6), 0);
  const CameraRecordPageRequest page{3, 50};
  EXPECT_GT(link.SearchRecordPage(&page), 0);
  // The path carries an embedded zero; only the part before it reaches the request, as the check
  // on sent[3] shows.
  const char path[] = "/mnt/a.bin\0tail";
  EXPECT_GT(link.GetFileMD5(CGI_P2P_GET_FILE_MD5, path, sizeof(path)), 0);
  _Search_File_t search{};
  EXPECT_GT(link.SearchRecordFile(&search), 0);

  ASSERT_TRUE(link.AwaitSent(5));
  const auto sent = link.Sent();
  EXPECT_EQ(sent[0], formatsd);
  EXPECT_EQ(sent[1], "GET decoder_control.cgi?loginuse=admin&loginpas=pw&command=6&onestep=1 ");
  EXPECT_EQ(sent[2], "GET get_record_file.cgi?PageIndex=3&PageSize=50&loginuse=admin&loginpas=pw& ");
  EXPECT_TRUE(StartsWith(sent[3], "GET p2p_get_file_md5.cgi?filename=/mnt/a.bin&loginuse=")) << sent[3];
  // A full search with no page given asks for pages of 2048.
  EXPECT_NE(sent[4].find("PageSize=2048"), std::string::npos);
}

TEST(CameraConnection, CommandQueueElements) {
  FakeCameraLink link(TestLogin());  // not started: the queue is ours alone
  const std::string text = "GET x.cgi? ";
  ASSERT_EQ(link.QueueCommandElement(42, text.data(), static_cast<int>(text.size())),
            static_cast<int>(kCameraQueueHeadSize + text.size()));
  // A zero length, a null buffer and a length over the element maximum are each refused with 0.
  EXPECT_EQ(link.QueueCommandElement(1, text.data(), 0), 0);
  EXPECT_EQ(link.QueueCommandElement(1, nullptr, 4), 0);
  EXPECT_EQ(link.QueueCommandElement(1, text.data(), kCameraQueueElementMax + 1), 0);

  std::vector<uint8_t> buffer(kCameraQueueElementMax);
  uint32_t code = 0;
  // A read returns the payload length and fills in the element's code.
  ASSERT_EQ(link.ReadCommandElement(&code, buffer.data(), buffer.size()), static_cast<int>(text.size()));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<long>(text.size())), text);
  EXPECT_EQ(link.ReadCommandElement(&code, buffer.data(), buffer.size()), 0);  // empty

  // An element larger than the reader's buffer puts the queue out of step.
  ASSERT_GT(link.QueueCommandElement(7, buffer.data(), 100), 0);
  // A buffer one byte short gives -1 and discards the queue contents, so the next read finds it
  // empty.
  EXPECT_EQ(link.ReadCommandElement(&code, buffer.data(), 99), -1);
  EXPECT_EQ(link.ReadCommandElement(&code, buffer.data(), buffer.size()), 0);  // cleared

  // Full: the element that does not fit is refused whole.
  int written = 0;
  while (link.QueueCommandElement(1, buffer.data(), 8000) > 0) ++written;
  // Integer division: only whole elements of 8000 bytes plus their head fit, and a remainder too
  // small for one more is left unused.
  EXPECT_EQ(written, kCameraCommandQueueSize / (8000 + static_cast<int>(kCameraQueueHeadSize)));
}

}  // namespace
