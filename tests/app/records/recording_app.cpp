// The app as far as a live view's recording goes, to be killed while it
// records: the simulated camera on the LAN link on loopback, added to a new
// home through the device manager, its live video open and a recording
// started through the live view's media saver. Once the recording runs it
// prints (its only line on standard output; diagnostics go to standard
// error)
//   recording <device id> <path relative to the documents folder>
// and records until it is killed (it ends by itself after a minute).
//   recording_app <home folder>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "app/liveview/live_media_saver.h"
#include "device/camera.h"
#include "device/device_codes.h"
#include "device/device_manager.h"
#include "platform/clock/clock.h"
#include "sdk/camera/camera_api_types.h"
#include "platform/core/files.h"
#include "platform/core/main_loop.h"
#include "testing/peers/sim_camera/lan_server.h"
#include "testing/peers/sim_camera/sim_camera.h"

namespace {

constexpr char kDid[] = "SIMC-000001-ABCDE";
constexpr char kPassword[] = "pw";
constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int kFps = 15;

struct PictureCount : qvt::QVTCameraImageDelegate {
  void YUVData(const uint8_t*, int32_t, int32_t, int32_t) override { ++pictures; }
  std::atomic<int> pictures{0};
};

int Fail(const char* what) {
  fprintf(stderr, "recording_app: %s\n", what);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return Fail("usage: recording_app <home folder>");
  // The libraries' diagnostics go to standard error; standard output
  // carries the one report line.
  FILE* report = fdopen(dup(STDOUT_FILENO), "w");
  if (!report || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return Fail("no report stream");
  qvt::AppPaths::SetHome(argv[1]);
  alarm(60);

  peers::sim_camera::SimCameraOptions options;
  options.identity.device_id = kDid;
  options.identity.admin_password = kPassword;
  options.media.width = kWidth;
  options.media.height = kHeight;
  options.media.fps = kFps;
  peers::sim_camera::SimCamera camera(options);
  peers::sim_camera::LanServer server(camera);
  if (!server.Start()) return Fail("the camera does not listen");

  qvt::QVTCamera::InitLib();
  qvt::QVTDeviceManager manager;
  const int32_t id = manager.AddDevice("Porch", kDid, "127.0.0.1", server.port(), "admin", kPassword,
                                       kCameraLinkTcp, qvt::kDeviceCamera);
  const qvt::DevicePtr device = manager.GetDeviceByID(id);
  if (!device) return Fail("the camera was not added");
  PictureCount count;
  device->setImageDelegate(&count);
  if (!device->OpenStream(0)) return Fail("no live video");
  for (int i = 0; i < 2000 && count.pictures < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (count.pictures < 3) return Fail("no pictures");

  qvt::MainLoop loop(qvt::DefaultClock());
  auto saver = std::make_shared<qvt::LiveMediaSaver>(device, &manager, qvt::DefaultClock(), loop);
  if (!saver->StartLocalRecord(kWidth, kHeight, kFps)) return Fail("the recording did not start");
  fprintf(report, "recording %d %s\n", id, saver->DBFilePath().c_str());
  fflush(report);
  for (;;) pause();  // until killed, as a crashed or frozen app is
}
