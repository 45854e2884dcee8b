// Delegate calls moved onto the main loop: arguments are copied when the
// call is made, the call runs on the loop, and once the adapter is gone a
// call it queued is dropped. ScreenDelegates puts adapters and direct
// receivers into the slots and gives them back when it goes.
#include "device/main_thread_delegates.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/main_loop.h"

namespace {

// Implements five delegate interfaces at once and turns each call into one line of text in heard,
// so a test can compare the calls it got, in order, as a list of strings.
class Screen : public qvt::QVTDeviceNotify,
               public qvt::QVTIpcParamDelegate,
               public qvt::QVTWVRParamDelegate,
               public qvt::QVTDeviceRemoteFile,
               public qvt::QVTRemoteRecordPlay {
 public:
  explicit Screen(qvt::MainLoop& loop) : loop_(loop) {}
  void UpdateNotify(int32_t id, bool isStatus) override {
    Add("UpdateNotify " + std::to_string(id) + " " + std::to_string(isStatus));
  }
  void WifiParam(const tag_STRU_WIFI_PARAMS& r) override { Add(std::string("WifiParam ") + r.ssid); }
  void AlarmParam(const tag_STRU_ALARM_PARAMS&, int32_t id) override {
    Add("AlarmParam " + std::to_string(id));
  }
  void SnapshotArea(const uint8_t* jpeg, int32_t size) override {
    Add("SnapshotArea " + std::string(reinterpret_cast<const char*>(jpeg), size));
  }
  void PushCert(const std::string& md5, int32_t id) override {
    Add("PushCert " + md5 + " " + std::to_string(id));
  }
  void WVRWifiParam(const tag_STRU_NAS_WIFI_PARAM&) override { Add("WVRWifiParam"); }
  void RemoteFile(const std::string& name, int32_t total, int32_t number, const std::string&,
                  const std::string&, int32_t, int32_t) override {
    Add("RemoteFile " + name + " " + std::to_string(number) + "/" + std::to_string(total));
  }
  void UpdatePlayBackRecvSize(int32_t bytes) override { Add("Progress " + std::to_string(bytes)); }

  std::vector<std::string> heard;
  bool all_on_loop = true;

 private:
  void Add(std::string line) {
    // Stays false once any single call arrives off the loop thread, so one check at the end covers
    // every call.
    all_on_loop = all_on_loop && loop_.IsLoopThread();
    heard.push_back(std::move(line));
  }
  qvt::MainLoop& loop_;
};

// Members are built in declaration order: the loop needs the clock and the screen keeps a
// reference to the loop, so these three must stay in this order.
class MainThreadDelegatesTest : public ::testing::Test {
 protected:
  qvt::ManualClock clock_;
  qvt::MainLoop loop_{clock_};
  Screen screen_{loop_};
};

TEST_F(MainThreadDelegatesTest, CallsAreCopiedThenRunOnTheLoop) {
  qvt::MainThreadIpcParam ipc(loop_, &screen_);
  qvt::MainThreadNotify notify(loop_, &screen_);
  // The worker plays a device thread: its calls through both adapters are only queued, and the
  // join below makes sure all six are waiting before the loop runs.
  std::thread worker([&] {
    auto wifi = std::make_unique<tag_STRU_WIFI_PARAMS>();
    std::strcpy(wifi->ssid, "attic");
    ipc.WifiParam(*wifi);
    std::strcpy(wifi->ssid, "changed");  // the caller's record is only valid during the call
    std::string jpeg = "JFIF";
    ipc.SnapshotArea(reinterpret_cast<const uint8_t*>(jpeg.data()), 4);
    // Overwriting the buffer after the call must not show up in what the screen hears, which shows
    // SnapshotArea kept its own copy of the bytes.
    jpeg = "xxxx";
    // A null picture of size zero is still delivered, as a SnapshotArea line with nothing after
    // the prefix.
    ipc.SnapshotArea(nullptr, 0);
    ipc.AlarmParam(tag_STRU_ALARM_PARAMS{}, 7);
    ipc.PushCert("d41d8cd9", 7);
    notify.UpdateNotify(7, true);
  });
  worker.join();
  EXPECT_TRUE(screen_.heard.empty());
  loop_.RunUntilIdle();
  // The six calls come out in the order they were made, even though two different adapters queued
  // them.
  EXPECT_EQ(screen_.heard, (std::vector<std::string>{"WifiParam attic", "SnapshotArea JFIF",
                                                      "SnapshotArea ", "AlarmParam 7",
                                                      "PushCert d41d8cd9 7", "UpdateNotify 7 1"}));
  EXPECT_TRUE(screen_.all_on_loop);
}

TEST_F(MainThreadDelegatesTest, AGoneAdapterDropsWhatItQueued) {
  auto wvr = std::make_unique<qvt::MainThreadWVRParam>(loop_, &screen_);
  auto files = std::make_unique<qvt::MainThreadRemoteFile>(loop_, &screen_);
  auto progress = std::make_unique<qvt::MainThreadRecordPlay>(loop_, &screen_);
  std::thread([&] {
    wvr->WVRWifiParam(tag_STRU_NAS_WIFI_PARAM{});
    files->RemoteFile("a.h264", 2, 1, "s", "e", 10, 0);
    progress->UpdatePlayBackRecvSize(4096);
  }).join();
  // Resetting wvr and progress before the loop runs leaves their queued calls behind; only the
  // call queued through files, still alive, reaches the screen.
  wvr.reset();
  progress.reset();
  loop_.RunUntilIdle();
  EXPECT_EQ(screen_.heard, std::vector<std::string>{"RemoteFile a.h264 1/2"});
}

class Pictures : public qvt::QVTCameraImageDelegate {
 public:
  void YUVData(const uint8_t*, int32_t len, int32_t, int32_t) override {
    thread = std::this_thread::get_id();
    ++count;
    last_len = len;
  }
  int count = 0;
  int32_t last_len = 0;
  std::thread::id thread;
};

// Exposes the device's image delegate slot and ProcessEvent so the test can raise a picture and a
// status change from another thread.
class Picturing : public qvt::QVTDevice {
 public:
  using QVTDevice::QVTDevice;
  void Picture(int32_t w, int32_t h) {
    std::vector<uint8_t> yuv(I420Size(w, h));
    // The lambda captures yuv by reference, so it relies on the receiver being called before
    // Picture returns, which a direct receiver gives.
    image_delegate_.Call([&](qvt::QVTCameraImageDelegate& d) {
      d.YUVData(yuv.data(), qvt::YUVDataLength(w, h), w, h);
    });
  }
  void Status(int32_t status) { ProcessEvent(status); }
};

TEST_F(MainThreadDelegatesTest, ScreenDelegatesPutItsReceiversInAndTakeThemOut) {
  auto device = std::make_shared<Picturing>(3);
  Pictures pictures;
  {
    qvt::ScreenDelegates delegates(loop_, device);
    // Direct puts the image receiver into its slot as it is, with no loop adapter. That is why
    // ImageDelegate below equals &pictures, while the other two slots only need to be non-null.
    delegates.Notify(&screen_).IpcParam(&screen_).Direct<qvt::QVTCameraImageDelegate>(&pictures);
    delegates.Notify(&screen_);  // one receiver per protocol
    EXPECT_EQ(device->delegate(), nullptr) << "nothing before Take";
    delegates.Take();
    EXPECT_TRUE(delegates.Holds());
    EXPECT_NE(device->delegate(), nullptr);
    EXPECT_NE(device->IpcParamDelegate(), nullptr);
    EXPECT_EQ(device->ImageDelegate(), &pictures);
    std::thread([&] {
      device->Picture(35, 23);  // straight to the receiver, on this thread
      device->Status(qvt::kStatusOnline);
    }).join();
    EXPECT_EQ(pictures.count, 1);
    // 35 by 23 gives 805 luma bytes; rounding up, each chroma plane is 18 by 12, or 216 bytes, so
    // 805 + 432 = 1237.
    EXPECT_EQ(pictures.last_len, 35 * 23 + 2 * 18 * 12) << "odd sizes round the chroma up";
    EXPECT_NE(pictures.thread, std::this_thread::get_id());
    std::thread([&] { device->Status(qvt::kStatusOffline); }).join();  // queued, never run
  }
  // Leaving the scope destroys delegates, which empties all three slots on the device.
  EXPECT_EQ(device->delegate(), nullptr);
  EXPECT_EQ(device->IpcParamDelegate(), nullptr);
  EXPECT_EQ(device->ImageDelegate(), nullptr);
  // The loop runs only after the delegates are gone, so whatever the two status changes queued is
  // drained here.
  loop_.RunUntilIdle();
  EXPECT_TRUE(screen_.heard.empty()) << "the calls queued for a gone screen are dropped";
}

}  // namespace
