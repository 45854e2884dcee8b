// The fakes themselves: fake devices log every call and answer as told,
// and play their events through the delegate slots; the fake links are
// what both clients make while installed, and the built-in links return.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "device/device_manager.h"
#include "sdk/camera/camera_client.h"
#include "sdk/camera/camera_commands.h"
#include "sdk/wvr/nas_api.h"
#include "testing/fakes/eventually.h"
#include "testing/fakes/fake_devices.h"
#include "testing/fakes/fake_links.h"

namespace {

using namespace std::chrono_literals;

class Listener : public qvt::QVTDeviceNotify,
                 public qvt::QVTIpcParamDelegate,
                 public qvt::QVTWVRParamDelegate,
                 public qvt::QVTCameraImageDelegate,
                 public qvt::QVTWVRImageDelegate {
 public:
  void UpdateNotify(int32_t id, bool isStatus) override {
    Add("UpdateNotify " + std::to_string(id) + " " + std::to_string(isStatus));
  }
  void AlarmMessage(int32_t id, int32_t type, int32_t channel) override {
    Add("AlarmMessage " + std::to_string(id) + " " + std::to_string(type) + " " +
        std::to_string(channel));
  }
  void ChannelEvent(int32_t channel, int32_t status) override {
    Add("ChannelEvent " + std::to_string(channel) + " " + std::to_string(status));
  }
  void SetParamReturn(int32_t code, int32_t result, int32_t id) override {
    Add("SetParamReturn " + std::to_string(code) + " " + std::to_string(result) + " " +
        std::to_string(id));
  }
  void DeviceStatusParam(const tag_STRU_STATUS_PARAMS& r, int32_t id) override {
    Add(std::string("DeviceStatusParam ") + r.sys_ver + " " + std::to_string(id));
  }
  void SetParamResult(int32_t code, int32_t result, int32_t id) override {
    Add("SetParamResult " + std::to_string(code) + " " + std::to_string(result) + " " +
        std::to_string(id));
  }
  void YUVData(const uint8_t*, int32_t len, int32_t w, int32_t h) override {
    Add("YUVData " + std::to_string(len) + " " + std::to_string(w) + "x" + std::to_string(h));
  }
  void YUVData(const uint8_t*, int32_t len, int32_t, int32_t, int32_t channel) override {
    Add("YUVData " + std::to_string(len) + " channel " + std::to_string(channel));
  }
  std::vector<std::string> heard;

 private:
  void Add(std::string line) { heard.push_back(std::move(line)); }
};

// Each device the maker builds is tracked by its id, so Camera(4) finds the camera object made
// with id 4 and Recorder(4) is null because id 4 was made as a camera.
TEST(FakeDevices, RecordCallsAnswerAsToldAndPlayThroughTheSlots) {
  fakes::FakeDevices devices;
  const qvt::DeviceMaker make = devices.Maker();
  auto camera_object = make(qvt::DeviceClass::kCamera, 4);
  auto recorder_object = make(qvt::DeviceClass::kRecorder, 5);
  auto camera = devices.Camera(4);
  auto recorder = devices.Recorder(5);
  ASSERT_NE(camera, nullptr);
  ASSERT_NE(recorder, nullptr);
  EXPECT_EQ(devices.Recorder(4), nullptr);
  EXPECT_EQ(devices.Made().size(), 2u);

  qvt::CameraOperations* ops = camera_object->AsCamera();
  ASSERT_NE(ops, nullptr);
  EXPECT_EQ(camera_object->AsRecorder(), nullptr);
  // Each call is logged as its name followed by its arguments, joined by single spaces, as the
  // expected Calls() list below shows.
  camera_object->Create("CAM-000001-AAAAA", "127.0.0.1", 81, "admin", "pw", 1);
  EXPECT_TRUE(camera_object->Start());
  EXPECT_TRUE(ops->OpenStream(1));
  // The told result applies to OpenAudio only, and the call is still logged even though it now
  // returns false.
  camera->SetResult("OpenAudio", false);
  EXPECT_FALSE(ops->OpenAudio(1));
  const int32_t value = 2;
  // SetParam is logged with its code and id, and the bytes it was handed are kept separately in
  // SetRecords.
  EXPECT_TRUE(camera_object->SetParam(&value, CGI_BAT_DOOR_CONTROL, 4));
  EXPECT_EQ(camera->Calls(),
            (std::vector<std::string>{"Create CAM-000001-AAAAA 127.0.0.1 81 admin pw 1", "Start",
                                      "OpenStream 1", "OpenAudio 1",
                                      "SetParam " + std::to_string(CGI_BAT_DOOR_CONTROL) + " 4"}));
  ASSERT_EQ(camera->SetRecords().size(), 1u);
  // These are the four bytes of the int32_t value 2 as laid out in memory on a little-endian host.
  EXPECT_EQ(camera->SetRecords()[0], (std::vector<uint8_t>{2, 0, 0, 0}));

  Listener listener;
  camera_object->setDelegate(&listener);
  camera_object->setIpcParamDelegate(&listener);
  camera_object->setImageDelegate(&listener);
  // Auth is set just before the events so that the status event below can be seen clearing it.
  camera_object->setAuth(true);
  // The listener is read right after this returns, so OnWorkerThread must finish the lambda first;
  // the delegate calls reach the listener on that worker thread with no main loop in between.
  fakes::OnWorkerThread([&] {
    camera->PlayStatus(qvt::kStatusOnline);
    camera->PlayAlarm(32);
    camera->PlaySetResult(CGI_SET_WIFI, 1);
    tag_STRU_STATUS_PARAMS status{};
    std::strcpy(status.sys_ver, "1.2.3");
    camera->PlayAnswer(&qvt::QVTIpcParamDelegate::DeviceStatusParam, status);
    // The expected length 1237 is 35*23 = 805 luma bytes plus two chroma planes of 18*12 = 216
    // bytes each, with odd sizes rounded up as I420 does.
    std::vector<uint8_t> picture(I420Size(35, 23));
    camera->PlayPicture(picture.data(), 35, 23);
  });
  EXPECT_FALSE(camera_object->Auth()) << "a status event drops Auth";
  EXPECT_EQ(camera_object->Status(), qvt::kStatusOnline);
  // Each event carries the device id 4 that Create was not given but the maker was; the camera
  // alarm reports channel 0.
  EXPECT_EQ(listener.heard,
            (std::vector<std::string>{"UpdateNotify 4 1", "AlarmMessage 4 32 0",
                                      "SetParamReturn " + std::to_string(CGI_SET_WIFI) + " 1 4",
                                      "DeviceStatusParam 1.2.3 4", "YUVData 1237 35x23"}));

  listener.heard.clear();
  recorder_object->setDelegate(&listener);
  recorder_object->setWvrParamDelegate(&listener);
  recorder_object->setWVRImageDelegate(&listener);
  ASSERT_NE(recorder_object->AsRecorder(), nullptr);
  EXPECT_TRUE(recorder_object->AsRecorder()->OpenStream(2, 1));
  recorder->PlayChannelEvent(2, qvt::kStatusDisconnected);
  recorder->PlaySetResult(8218, 1);
  // 64x36 gives 2304 luma bytes plus two 32*18 chroma planes, the 3456 expected below.
  std::vector<uint8_t> picture(I420Size(64, 36));
  recorder->PlayPicture(picture.data(), 64, 36, 3);
  // Played events and the delegate setters are not logged as calls; only the OpenStream made
  // through the recorder operations is.
  EXPECT_EQ(recorder->Calls(), std::vector<std::string>{"OpenStream 2 1"});
  EXPECT_EQ(listener.heard, (std::vector<std::string>{"ChannelEvent 2 11", "SetParamResult 8218 1 5",
                                                      "YUVData 3456 channel 3"}));

  camera.reset();
  camera_object.reset();
  // Made() shrinks only once both the test's handle and the made object are dropped, so the maker
  // holds neither.
  EXPECT_EQ(devices.Made().size(), 1u) << "the maker keeps no device alive";
}

TEST(FakeLinks, BothClientsMakeFakeLinksWhileInstalled) {
  {
    fakes::ScopedFakeLinks links;
    // Both init calls return 1 on success, which every later create call needs.
    ASSERT_EQ(device_net_work_initLib(""), 1);
    ASSERT_EQ(nas_net_work_initLib(""), 1);
    loginInfo login{};
    std::strcpy(login.szDid, "CAM-000001-AAAAA");
    const int camera = device_net_work_createInstance(&login, kCameraLinkP2p);
    const int nas = nas_net_work_createInstance(&login, kNasLinkTcp);
    ASSERT_GE(camera, 0);
    ASSERT_GE(nas, 0);
    // Each client's create call adds exactly one record to its own list, with the login and link
    // mode it was given.
    ASSERT_EQ(fakes::CameraLinks().size(), 1u);
    ASSERT_EQ(fakes::NasLinks().size(), 1u);
    EXPECT_EQ(fakes::CameraLinks().All()[0].link_mode, kCameraLinkP2p);
    EXPECT_STREQ(fakes::CameraLinks().All()[0].login.szDid, "CAM-000001-AAAAA");
    EXPECT_EQ(fakes::NasLinks().All()[0].link_mode, kNasLinkTcp);
    EXPECT_EQ(fakes::CameraLinks().Alive(), 1u);
    EXPECT_EQ(device_net_work_destroyInstance(camera), 1);
    // Destroying a link lowers Alive and empties its slot in At, but the record stays in the list.
    EXPECT_EQ(fakes::CameraLinks().Alive(), 0u);
    EXPECT_EQ(fakes::CameraLinks().At(0), nullptr);
    nas_net_work_cleanupLib();
    device_net_work_cleanupLib();
  }
  // The built-in links again: nothing more is recorded.
  ASSERT_EQ(device_net_work_initLib(""), 1);
  loginInfo login{};
  const int camera = device_net_work_createInstance(&login, kCameraLinkTcp);
  EXPECT_GE(camera, 0);
  // The size is still 1: records outlive the uninstall, and links the built-in code makes are not
  // added.
  EXPECT_EQ(fakes::CameraLinks().size(), 1u);
  device_net_work_cleanupLib();
}

TEST(Eventually, WaitsBoundedAndAsksOnceMoreAtTheEnd) {
  int asked = 0;
  // The predicate is always false, so this runs the whole 20ms; it is asked at 5ms steps and once
  // more at the deadline, hence at least 2 asks.
  EXPECT_FALSE(fakes::Eventually([&] { return ++asked < 0; }, 20ms, 5ms));
  EXPECT_GE(asked, 2);
  std::atomic<bool> flag{false};
  std::thread setter([&] {
    std::this_thread::sleep_for(5ms);
    flag = true;
  });
  // The flag turns true after about 5ms, well inside the 5s bound, so this returns true early
  // instead of waiting the whole bound.
  EXPECT_TRUE(fakes::Eventually([&] { return flag.load(); }, 5s));
  setter.join();
}

}  // namespace
