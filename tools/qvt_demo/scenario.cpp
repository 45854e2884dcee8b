/*
 * Runs the demo scenario: Demo::Run calls its steps in a fixed order through Step, which prints a
 * timed title, runs a member that fills a detail text, and records the result in the DemoReport. A
 * PeerWorld child process provides the simulated devices and answers "status" questions about what
 * they saw. The device manager, the relay socket manager and a main loop thread are the app side
 * under test. Screen is the delegate of every device and an observer of the notification center,
 * counting what arrives under one mutex so steps can wait on it with bounded timeouts. Later steps
 * rely on Demo fields that earlier steps fill.
 */
#include "tools/qvt_demo/scenario.h"

#include <signal.h>

#include <array>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <utility>

extern "C" {
#include <libavformat/avformat.h>
}

#include "base/util.h"
#include "device/app_keys.h"
#include "device/camera.h"
#include "device/device_manager.h"
#include "device/media_layout.h"
#include "device/socket_manager.h"
#include "device/wifi_video_recorder.h"
#include "p2p/init_string.h"
#include "platform/core/dispatch.h"
#include "platform/core/files.h"
#include "platform/core/image.h"
#include "platform/core/main_loop.h"
#include "platform/core/notification_center.h"
#include "platform/core/user_defaults.h"
#include "sdk/camera/camera_api_types.h"
#include "sdk/camera/camera_commands.h"
#include "sdk/common/did_family.h"
#include "sdk/wvr/nas_api_types.h"
#include "sdk/wvr/nas_command.h"
#include "testing/fakes/eventually.h"
#include "tools/qvt_demo/peer_world.h"

namespace qvt::demo {

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;
using nlohmann::json;

// An empty file written into every home this demo prepares. On a later run, its presence is what
// lets PrepareHome delete a folder that is not empty.
constexpr char kHomeMarker[] = ".qvt-demo-home";
// The number of WVR channels that WvrLive opens and that Screen counts per channel.
constexpr int kWvrChannels = 4;
// The live view's choices: sub-stream 0 (HD), audio stream 1, recording at
// 20 frames per second for HD; the four-channel view asks stream 2.
constexpr int32_t kHdSubStream = 0;
constexpr int32_t kAudioStream = 1;
constexpr int32_t kHdRecordRate = 20;
constexpr int32_t kWvrViewStream = 2;

// The attribute makes the compiler check the arguments against the format string. Output longer
// than 1023 characters is cut off, and vsnprintf still ends the buffer with a terminating zero.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  return text;
}

// For example, 1536 bytes gives "1.5 KiB".
std::string Kib(uint64_t bytes) { return Format("%.1f KiB", static_cast<double>(bytes) / 1024.0); }

// Each digit indexes the 16-character table with RandomU32() % 16. Launch uses 64 digits for the
// push token.
std::string RandomHex(size_t digits) {
  std::string text;
  for (size_t i = 0; i < digits; ++i) text += "0123456789abcdef"[RandomU32() % 16];
  return text;
}

// The demo's home is emptied at each run; only a folder this demo made (or
// an empty or missing one) may be.
bool PrepareHome(const std::filesystem::path& home, std::string* error) {
  std::error_code ec;
  // A missing home goes straight to creation. An existing home is removed only when it is an empty
  // directory or holds the marker, so a plain file or a folder of other content is refused before
  // anything is deleted.
  if (std::filesystem::exists(home, ec)) {
    const bool empty = std::filesystem::is_directory(home, ec) && std::filesystem::is_empty(home, ec);
    if (!empty && !std::filesystem::exists(home / kHomeMarker, ec)) {
      *error = home.string() + " is not empty and is not a demo home; choose another folder";
      return false;
    }
    // This also removes the marker. It is written again below, so the next run may empty the
    // folder again.
    std::filesystem::remove_all(home, ec);
    if (ec) {
      *error = "cannot empty " + home.string() + ": " + ec.message();
      return false;
    }
  }
  // The new folder gets an empty marker file. Failing to create either one fails the preparation.
  if (!CreateFolder(home, &ec) || !WriteFileAtomically(home / kHomeMarker, std::string_view{})) {
    *error = "cannot create " + home.string();
    return false;
  }
  return true;
}

// What the screens of the app would hear from the devices: counted, with
// bounded waits for the scenario.
class Screen final : public QVTDeviceNotify,
                     public QVTIpcParamDelegate,
                     public QVTCameraImageDelegate,
                     public QVTWVRParamDelegate,
                     public QVTWVRImageDelegate {
 public:
  // QVTIpcParamDelegate
  void DeviceStatusParam(const tag_STRU_STATUS_PARAMS& status, int32_t deviceId) override {
    Change([&] {
      // Keyed by device id, so status answers from the battery camera, which also lands here, stay
      // apart from the camera's. strnlen stops at the field's size, so a field without a
      // terminating zero is copied only up to its end.
      camera_status_[deviceId] =
          std::string(status.deviceid, strnlen(status.deviceid, sizeof(status.deviceid)));
      camera_firmware_[deviceId] =
          std::string(status.sys_ver, strnlen(status.sys_ver, sizeof(status.sys_ver)));
    });
  }
  void UserInfoParam(const tag_STRU_USER_INFO&) override {
    Change([&] { ++camera_user_answers_; });
  }
  // QVTCameraImageDelegate
  void YUVData(const uint8_t*, int32_t len, int32_t width, int32_t height) override {
    Change([&] {
      ++camera_pictures_;
      camera_size_ = {width, height};
      // A picture whose length differs from what YUVDataLength gives for its width and height is
      // counted as bad. CameraLive accepts no bad pictures.
      bad_pictures_ += len != YUVDataLength(width, height);
    });
  }
  // QVTWVRParamDelegate
  void WVRDeviceStatusParam(const tag_STRU_NAS_STATUS_PARAM& status) override {
    Change([&] {
      wvr_status_ = std::string(status.deviceid, strnlen(status.deviceid, sizeof(status.deviceid)));
    });
  }
  void WVRUserInfoParam(const tag_STRU_NAS_USER_INFO&) override {
    Change([&] { ++wvr_user_answers_; });
  }
  // QVTWVRImageDelegate
  void YUVData(const uint8_t*, int32_t len, int32_t width, int32_t height, int32_t channel) override {
    Change([&] {
      // A channel outside 0..3 still updates the size and the bad count, but it is not counted per
      // channel.
      if (channel >= 0 && channel < kWvrChannels) ++wvr_pictures_[static_cast<size_t>(channel)];
      wvr_size_ = {width, height};
      bad_pictures_ += len != YUVDataLength(width, height);
    });
  }
  // QVTDeviceNotify
  void AlarmMessage(int32_t deviceId, int32_t alarmType, int32_t channel) override {
    // Stored as {device id, alarm type, channel}. Alarm compares the first entry with the stored
    // alarm message.
    Change([&] { alarms_.push_back({deviceId, alarmType, channel}); });
  }

  // Notifications of the app shell's observers.
  void Observe(NotificationCenter& center) {
    // Registered with this screen as the owner. StopApp removes both observers through the same
    // pointer.
    center.AddObserver(this, std::string(AppNotification::kAlarmEvents),
                       [this](const Notification&) { Change([&] { ++alarm_events_; }); });
    center.AddObserver(
        this, std::string(AppNotification::kBatteryDoorBellNotice),
        [this](const Notification& n) { Change([&] { doorbell_notices_.push_back(n.user_info); }); });
  }

  // Waits on changed_ until `ready` holds. The check runs at once and again after each Change,
  // always with mutex_ held, so `ready` must not call Read or Await. Returns false when `limit`
  // passes first.
  template <class Ready>
  bool Await(Ready&& ready, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return ready(*this); });
  }
  template <class Fn>
  auto Read(Fn&& read) {
    std::lock_guard<std::mutex> lock(mutex_);
    return read(*this);
  }

  // Guarded by mutex_.
  std::map<int32_t, std::string> camera_status_, camera_firmware_;
  int camera_user_answers_ = 0;
  int camera_pictures_ = 0;
  std::pair<int, int> camera_size_{0, 0};
  std::string wvr_status_;
  int wvr_user_answers_ = 0;
  std::array<int, kWvrChannels> wvr_pictures_{};
  std::pair<int, int> wvr_size_{0, 0};
  int bad_pictures_ = 0;
  std::vector<std::array<int32_t, 3>> alarms_;
  int alarm_events_ = 0;
  std::vector<json> doorbell_notices_;

 private:
  // Every callback and observer changes the fields through here, which is what wakes Await. The
  // notify comes after the lock is released, so woken waiters can take the mutex at once.
  template <class Fn>
  void Change(Fn&& fn) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      fn();
    }
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
};

// The tracks of a written MP4 as libavformat reads them.
std::string DescribeRecording(const std::filesystem::path& path, bool* both_tracks) {
  *both_tracks = false;
  AVFormatContext* format = nullptr;
  // When opening fails, no context exists and nothing needs closing. When stream info cannot be
  // found, the text stays empty and no track is reported.
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) != 0) return "not readable as MP4";
  std::string text;
  bool video = false, audio = false;
  if (avformat_find_stream_info(format, nullptr) >= 0) {
    text =
        Format("%.1f s", format->duration > 0 ? static_cast<double>(format->duration) / AV_TIME_BASE : 0.0);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
      const AVCodecParameters* p = format->streams[i]->codecpar;
      const char* name = avcodec_get_name(p->codec_id);
      if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
        video = true;
        text += Format(", video %s %dx%d", name, p->width, p->height);
      } else if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
        audio = true;
        text += Format(", audio %s %d Hz", name, p->sample_rate);
      }
    }
  }
  // Closed whether or not stream info was read. *both_tracks is true only when at least one video
  // and one audio stream were seen.
  avformat_close_input(&format);
  *both_tracks = video && audio;
  return text;
}

class Demo {
 public:
  Demo(const DemoOptions& options, FILE* out) : options_(options), out_(out) {}

  DemoReport Run() {
    started_ = SteadyClock::now();
    fprintf(out_, "qvt demo: the device model against simulated devices on loopback (camera over %s)\n\n",
            options_.camera_link == CameraLink::kLan ? "the LAN" : "P2P");
    // Without the world or a launch, no other step runs.
    if (Step("Start the simulated devices and servers", &Demo::StartWorld) &&
        Step("Launch the app on a fresh store", &Demo::Launch)) {
      // The three adds are joined with & instead of &&, so each add is tried and reported even
      // when an earlier one fails.
      const bool added = Step("Add the camera by its DID", &Demo::AddCamera) &
                         Step("Add the WVR by its address", &Demo::AddWvr) &
                         Step("Add the battery camera (it sleeps)", &Demo::AddBattery);
      if (added && Step("Load the device list from the store and start it, as at the next launch",
                        &Demo::LoadDevices)) {
        Step("The camera answers and accepts the login", &Demo::CameraAnswers);
        Step("The WVR answers and accepts the login", &Demo::WvrAnswers);
        const bool live = Step("Live video and sound from the camera", &Demo::CameraLive);
        Step("Live video of the WVR's four channels", &Demo::WvrLive);
        bool recording = false;
        // Snapshot and recording need live camera pictures. The recording runs across the alarm
        // and wake steps and is stopped only after them.
        if (live) {
          Step("Snapshot", &Demo::Snapshot);
          recording = Step("Recording starts", &Demo::StartRecording);
        }
        Step("The camera raises an alarm", &Demo::Alarm);
        Step("Wake the battery camera through the relay", &Demo::WakeBattery);
        if (recording) Step("Recording stops", &Demo::StopRecording);
      }
      Step("Stop the app", &Demo::StopApp);
    } else if (launched_) {
      Step("Stop the app", &Demo::StopApp);
    }
    // The child is stopped whenever it was started, whatever failed before.
    if (world_started_) Step("Stop the simulated devices and servers", &Demo::StopWorld);
    PrintSummary();
    return std::move(report_);
  }

 private:
  using StepFn = bool (Demo::*)(std::string* detail);

  bool Step(const std::string& title, StepFn fn) {
    // Every call prints and records exactly one step, so the numbers follow the call order 1, 2,
    // 3. The flush shows the title while a slow step is still running.
    const int number = static_cast<int>(report_.steps.size()) + 1;
    fprintf(out_, "[%5.1f s] %2d. %s\n", Elapsed(), number, title.c_str());
    fflush(out_);
    std::string detail;
    const bool ok = (this->*fn)(&detail);
    fprintf(out_, "          %s: %s\n", ok ? "done" : "FAILED", detail.c_str());
    fflush(out_);
    report_.steps.push_back({title, ok, detail});
    return ok;
  }
  double Elapsed() const { return std::chrono::duration<double>(SteadyClock::now() - started_).count(); }

  // ------------------------------------------------------------------ world

  bool StartWorld(std::string* detail) {
    std::string error;
    // The home is prepared before the world starts, because the world's log is written into it.
    if (!PrepareHome(options_.home, &error)) {
      *detail = error;
      return false;
    }
    report_.peers_log = options_.home / "peers.log";
    std::vector<std::string> args = options_.peers_args;
    args.insert(args.end(), {"--log", report_.peers_log.string()});
    // Allows 20 s for the child to answer "@ready".
    if (!world_.Start(options_.peers_program, args, 20000, &error)) {
      *detail = error + " (its log: " + report_.peers_log.string() + ")";
      return false;
    }
    world_started_ = true;
    // Checked before any World(...) call, because World uses at(), which throws on a missing part.
    if (!ReadyIsComplete(world_.ready())) {
      *detail = "the world's description of itself is incomplete: " + world_.ready().dump();
      return false;
    }
    user_ = world_.ready().value("user", "");
    password_ = world_.ready().value("password", "");
    // Stays empty on the LAN, so the detail gains no P2P text. On P2P it receives StartCameraP2p's
    // text, which begins with a space so it follows the endpoint directly.
    std::string p2p;
    if (options_.camera_link == CameraLink::kP2p && !StartCameraP2p(World("camera").value("did", ""), &p2p)) {
      *detail = p2p;
      return false;
    }
    report_.camera_did = World("camera").value("did", "");
    report_.wvr_did = World("wvr").value("did", "");
    report_.battery_did = World("battery").value("did", "");
    *detail =
        Format("camera %s at %s%s, WVR %s at %s, relay servers %s port %d, battery camera %s asleep at %s",
               report_.camera_did.c_str(), Endpoint(World("camera")).c_str(), p2p.c_str(),
               report_.wvr_did.c_str(), Endpoint(World("wvr")).c_str(),
               JoinHosts(World("relay").at("hosts")).c_str(), World("relay").value("port", 0),
               report_.battery_did.c_str(), World("battery").value("address", "").c_str());
    return true;
  }

  // The camera's P2P side, logged in with the rendezvous servers that the
  // app's DID family table names for its DID. `*text` tells where they are,
  // or why the side does not run.
  bool StartCameraP2p(const std::string& did, std::string* text) {
    // The buffer starts zeroed and is filled from the DID's family. A negative result and a list
    // with no server names both end the step.
    char init_string[kInitServerBufferSize] = {};
    P2PServerNames names;
    if (GetInitServerByDID(did.c_str(), init_string) < 0 ||
        p2p_init_string_servers(init_string, &names) < 1) {
      *text = "the app knows no rendezvous servers for the camera's DID " + did;
      return false;
    }
    std::string servers;
    // Names are joined with commas. For example, servers a and b are sent as "camera-p2p a,b".
    for (int i = 0; i < names.count; ++i) servers += (i ? "," : "") + std::string(names.names[i]);
    std::string error;
    if (!world_.Ask("camera-p2p " + servers, 20000, &error)) {
      *text = "the camera's P2P side does not start: " + error;
      return false;
    }
    *text = " and by DID over P2P (rendezvous servers " + servers + ")";
    return true;
  }

  // Every part the scenario reads, with its type.
  static bool ReadyIsComplete(const json& w) {
    // A field passes on an exact type match. An integer field also passes on is_number_integer,
    // because the JSON parser stores non-negative integers as number_unsigned, not number_integer.
    const auto has = [](const json& o, const char* key, json::value_t type) {
      return o.is_object() && o.contains(key) &&
             (o.at(key).type() == type ||
              (type == json::value_t::number_integer && o.at(key).is_number_integer()));
    };
    using T = json::value_t;
    if (!has(w, "user", T::string) || !has(w, "password", T::string)) return false;
    for (const char* part : {"camera", "wvr", "battery"}) {
      if (!has(w, part, T::object) || !has(w.at(part), "did", T::string) ||
          !has(w.at(part), "address", T::string) || !has(w.at(part), "port", T::number_integer)) {
        return false;
      }
    }
    if (!has(w, "relay", T::object) || !has(w.at("relay"), "hosts", T::array) ||
        !has(w.at("relay"), "port", T::number_integer)) {
      return false;
    }
    // Every host must be a string, because JoinHosts and Launch call get<std::string> on each one,
    // and that call throws on other types.
    for (const json& host : w.at("relay").at("hosts")) {
      if (!host.is_string()) return false;
    }
    return true;
  }
  // A part of the world's description (checked complete at its start).
  const json& World(const char* part) const { return world_.ready().at(part); }

  static std::string Endpoint(const json& device) {
    // The address and port joined by a colon. A missing field gives an empty address or port 0.
    return device.value("address", "") + ":" + std::to_string(device.value("port", 0));
  }
  static std::string JoinHosts(const json& hosts) {
    std::string text;
    // Comma-separated, with no leading comma.
    for (const auto& h : hosts) text += (text.empty() ? "" : ",") + h.get<std::string>();
    return text;
  }

  bool StopWorld(std::string* detail) {
    // The world's final status is kept before it quits. An unanswered ask leaves world_status
    // null, and only Quit's result decides the step.
    report_.world_status = world_.Ask("status").value_or(json());
    if (!world_.Quit()) {
      *detail = "the world did not stop cleanly (its log: " + report_.peers_log.string() + ")";
      return false;
    }
    *detail = "stopped; its log: " + report_.peers_log.string();
    return true;
  }

  // ------------------------------------------------------------------ launch

  bool Launch(std::string* detail) {
    // The folders of the app; the push token the platform would have handed
    // the app (the relay client's terminal number).
    AppPaths::SetHome(options_.home);
    // Read after SetHome, so the store's path lies inside this run's home.
    report_.documents = AppPaths::Documents();
    report_.database = report_.documents / QVTDBHelper::kDatabaseFileName;
    // The token is written and synchronised before any library starts.
    UserDefaults::Standard().SetString(UserDefaultKey::kNewDeviceToken, RandomHex(64));
    UserDefaults::Standard().Synchronize();

    // The main thread's run loop drives the relay client's timers.
    loop_ = std::make_unique<MainLoop>();
    // Made on this thread before the loop thread starts. StopApp releases it and loop_ only after
    // the thread is joined.
    scoped_loop_ = std::make_unique<ScopedMainLoop>(*loop_);
    loop_thread_ = std::thread([this] {
      SetCurrentThreadName("main loop");
      loop_->Run();
    });
    // Observing starts before the libraries, so notifications posted while they start are counted.
    screen_.Observe(NotificationCenter::Default());

    // As the app delegate starts: the relay client and its sockets, then
    // (three seconds later on a phone) both libraries and the device list.
    const json& relay = World("relay");
    RelaySettings settings;
    const json& hosts = relay.at("hosts");
    // Copies no more hosts than the settings have slots. Hosts that are missing leave the
    // settings' defaults in place.
    for (size_t i = 0; i < settings.server_hosts.size() && i < hosts.size(); ++i) {
      settings.server_hosts[i] = hosts.at(i).get<std::string>();
    }
    // The settings' own value is the default, so a description without the field keeps it. The
    // JSON int is narrowed to 16 bits.
    settings.server_port = static_cast<uint16_t>(relay.value("port", int{settings.server_port}));
    settings.device_wake_port =
        static_cast<uint16_t>(World("battery").value("wake_port", int{settings.device_wake_port}));
    QVTSocketManager::ConfigureShared(settings);
    relay_ = QVTSocketManager::sharedSocket();
    relay_->CreateUdpSocket();
    manager_ = &QVTDeviceManager::sharedDeviceManager();
    manager_->InitLib();
    // Set as soon as the libraries are up, so a failure below still leads Run to StopApp.
    launched_ = true;
    manager_->GetAllDevice();
    if (!manager_->WaitIdle(10s)) {
      *detail = "the device list did not load";
      return false;
    }
    // Waits up to 3 s for all three relay servers. The census runs either way, so StopApp always
    // has a baseline to compare against.
    const bool connected = Poll(3s, [&] {
      return relay_->IsServerConnected(0) && relay_->IsServerConnected(1) && relay_->IsServerConnected(2);
    });
    report_.threads_at_launch = TakeThreadCensus();
    *detail =
        Format("store %s, %u devices; relay client %s", report_.database.c_str(), manager_->DeviceCount(),
               connected ? "connected to the three relay servers" : "NOT connected to the relay servers");
    // The fresh store must exist and hold no devices.
    return connected && std::filesystem::exists(report_.database) && manager_->DeviceCount() == 0;
  }

  // ------------------------------------------------------------------ adding

  bool AddCamera(std::string* detail) {
    const json& camera = World("camera");
    // On P2P the address is empty and the port 0, so the link goes by DID alone. The DID is passed
    // in both cases.
    const bool p2p = options_.camera_link == CameraLink::kP2p;
    // By DID over P2P; on the LAN the add screen takes the DID with the
    // address and port the LAN search found.
    report_.camera_id =
        manager_->AddDevice("Front door", report_.camera_did, p2p ? "" : camera.value("address", ""),
                            p2p ? 0 : camera.value("port", 0), user_, password_,
                            p2p ? kCameraLinkP2p : kCameraLinkTcp, kDeviceCamera);
    *detail = Format(
        "\"Front door\", id %d, %s", report_.camera_id,
        p2p ? ("P2P by DID " + report_.camera_did).c_str() : ("LAN link to " + Endpoint(camera)).c_str());
    // A positive id means the manager accepted the device.
    return report_.camera_id > 0;
  }

  bool AddWvr(std::string* detail) {
    const json& wvr = World("wvr");
    report_.wvr_id = manager_->AddDevice("Garage WVR", report_.wvr_did, wvr.value("address", ""),
                                         wvr.value("port", 0), user_, password_, kNasLinkTcp, kDeviceWVR);
    *detail = Format("\"Garage WVR\", id %d, LAN link to %s", report_.wvr_id, Endpoint(wvr).c_str());
    return report_.wvr_id > 0;
  }

  bool AddBattery(std::string* detail) {
    const json& battery = World("battery");
    report_.battery_id =
        manager_->AddDevice("Garden battery camera", report_.battery_did, battery.value("address", ""),
                            battery.value("port", 0), user_, password_, kCameraLinkTcp, kDeviceBatteryCamera);
    if (report_.battery_id <= 0) {
      *detail = Format("refused (%d)", report_.battery_id);
      return false;
    }
    // Registered with every relay server.
    json status;
    // Asks the world's status every 100 ms for up to 3 s. A failed ask gives null, and the next
    // poll tries again. It succeeds once every relay_register count is at least 1.
    const bool registered = Poll(3s, [&] {
      status = world_.Ask("status").value_or(json());
      for (const auto& n : status.value("relay_register", json::array())) {
        if (n.get<int>() < 1) return false;
      }
      return !status.is_null();
    });
    *detail = Format(
        "\"Garden battery camera\", id %d, %s", report_.battery_id,
        registered ? "registered with the three relay servers" : "NOT registered with the relay servers");
    return registered;
  }

  // ------------------------------------------------------------------ loading

  bool LoadDevices(std::string* detail) {
    // Stopping the devices and restarting the libraries before reloading makes the devices come
    // from the store, as at a later launch, not from the add calls.
    manager_->stopAllDevice();
    manager_->UnInitLib();
    manager_->InitLib();
    manager_->GetAllDevice();
    if (!manager_->WaitIdle(10s)) {
      *detail = "the device list did not load";
      return false;
    }
    // dynamic_pointer_cast gives null when the device is missing or not of that class, and the
    // final check catches that.
    camera_ = std::dynamic_pointer_cast<QVTCamera>(manager_->GetDeviceByID(report_.camera_id));
    wvr_ = std::dynamic_pointer_cast<QVTWifiVideoRecorder>(manager_->GetDeviceByID(report_.wvr_id));
    battery_ = std::dynamic_pointer_cast<QVTCamera>(manager_->GetDeviceByID(report_.battery_id));
    // The battery camera's position in the list. WakeUpBattery takes it, and the doorbell notice
    // must carry it.
    battery_index_ = manager_->GetDeviceIndex(report_.battery_id);
    SetScreenOfDevices(&screen_);
    *detail = Format("%u devices in the order added: camera, WVR, battery camera (status %d, resting)",
                     manager_->DeviceCount(), battery_ ? battery_->Status() : -1);
    // The battery camera sleeps, so it must still be disconnected after loading.
    return manager_->DeviceCount() == 3 && camera_ && wvr_ && battery_ &&
           battery_->Status() == kStatusDisconnected;
  }

  // ------------------------------------------------------------------ answers

  bool CameraAnswers(std::string* detail) {
    // Over P2P the camera must first come online, within 20 s. On the LAN the status request goes
    // out at once.
    if (options_.camera_link == CameraLink::kP2p &&
        !Poll(20s, [&] { return camera_->Status() == kStatusOnline; })) {
      *detail = Format("the camera did not come online over P2P (status %d)", camera_->Status());
      return false;
    }
    const int32_t id = report_.camera_id;
    // Each request must be accepted and its answer must reach the screen within 10 s.
    if (!camera_->GetParam(CGI_GET_STATUS) ||
        !screen_.Await([&](Screen& s) { return s.camera_status_.count(id) > 0; }, 10s)) {
      *detail = "no status answer";
      return false;
    }
    if (!camera_->GetParam(CGI_GET_PARAMS_USERS) ||
        !screen_.Await([](Screen& s) { return s.camera_user_answers_ > 0; }, 10s) ||
        !Poll(2s, [&] { return camera_->Auth(); })) {
      *detail = "the camera's user table does not hold the stored login";
      return false;
    }
    // Both strings are copied out under the screen's lock.
    const auto [did, firmware] =
        screen_.Read([&](Screen& s) { return std::make_pair(s.camera_status_[id], s.camera_firmware_[id]); });
    *detail =
        Format("status answer from %s (firmware %s); login accepted%s", did.c_str(), firmware.c_str(),
               options_.camera_link == CameraLink::kP2p
                   ? Format(", online over P2P (%s)", camera_->P2PMode() == 6 ? "relayed" : "direct").c_str()
                   : "");
    // The step holds only if the status answer came from the DID that was added.
    return did == report_.camera_did;
  }

  bool WvrAnswers(std::string* detail) {
    // Follows the same order as the camera: the status answer first, then the user table, then the
    // login flag.
    if (!wvr_->GetParam(kNasGetStatus) ||
        !screen_.Await([](Screen& s) { return !s.wvr_status_.empty(); }, 10s)) {
      *detail = "no status answer";
      return false;
    }
    if (!wvr_->GetParam(kNasGetUsers) ||
        !screen_.Await([](Screen& s) { return s.wvr_user_answers_ > 0; }, 10s) ||
        !Poll(2s, [&] { return wvr_->Auth(); })) {
      *detail = "the WVR's user table does not hold the stored login";
      return false;
    }
    const std::string did = screen_.Read([](Screen& s) { return s.wvr_status_; });
    *detail = "status answer from " + did + "; login accepted";
    return did == report_.wvr_did;
  }

  // ------------------------------------------------------------------ live media

  bool CameraLive(std::string* detail) {
    // Asks for at least 5 decoded pictures within 15 s before measuring.
    if (!camera_->OpenStream(kHdSubStream) ||
        !screen_.Await([](Screen& s) { return s.camera_pictures_ >= 5; }, 15s)) {
      *detail = "no pictures";
      return false;
    }
    const bool sound = camera_->OpenAudio(kAudioStream);
    // One second of pictures.
    const int before = screen_.Read([](Screen& s) { return s.camera_pictures_; });
    const auto t0 = SteadyClock::now();
    std::this_thread::sleep_for(1s);
    const auto [after, size, bad] = screen_.Read(
        [](Screen& s) { return std::make_tuple(s.camera_pictures_, s.camera_size_, s.bad_pictures_); });
    // The rate divides the pictures counted by the measured time, not by a nominal second. For
    // example, 24 more pictures over 1.02 s gives 23.5 per second. The step needs more than 1.0.
    const double rate = (after - before) / std::chrono::duration<double>(SteadyClock::now() - t0).count();
    // Kept for StartRecording, which records at this size.
    picture_size_ = size;
    *detail = Format("%dx%d H.264 decoded at %.1f pictures/s; sound %s; status %d (%s)", size.first,
                     size.second, rate, sound ? "on" : "NOT on", camera_->Status(),
                     camera_->Status() == kStatusOnline ? "online" : "not online");
    return sound && bad == 0 && rate > 1.0 && camera_->Status() == kStatusOnline;
  }

  bool WvrLive(std::string* detail) {
    for (int32_t channel = 0; channel < kWvrChannels; ++channel) {
      // Every channel asks for stream 2. A refusal ends the step with the channel's number counted
      // from 1.
      if (!wvr_->OpenStream(channel, kWvrViewStream)) {
        *detail = Format("channel %d refused", channel + 1);
        return false;
      }
    }
    // Each of the four channels must reach 5 pictures within 15 s.
    const bool all = screen_.Await(
        [](Screen& s) {
          for (int n : s.wvr_pictures_) {
            if (n < 5) return false;
          }
          return true;
        },
        15s);
    const auto [pictures, size] =
        screen_.Read([](Screen& s) { return std::make_pair(s.wvr_pictures_, s.wvr_size_); });
    *detail = Format("%dx%d on every channel; pictures so far %d, %d, %d, %d", size.first, size.second,
                     pictures[0], pictures[1], pictures[2], pictures[3]);
    // The streams are closed whether or not every channel delivered, after the counts were read.
    for (int32_t channel = 0; channel < kWvrChannels; ++channel) wvr_->CloseStream(channel);
    return all;
  }

  // ------------------------------------------------------------------ snapshot, recording

  bool Snapshot(std::string* detail) {
    // As the live view's player route: day folder, the next picture as a
    // JPEG, then its message.
    const int32_t id = report_.camera_id;
    // One time stamp chooses both the day folder and the file name. The message keeps the relative
    // path, and the player is given the full one.
    const auto stamp = DeviceMediaLayout::StampAt(std::chrono::system_clock::now());
    DeviceMediaLayout::EnsureDayFolder(id, stamp);
    const std::string relative = DeviceMediaLayout::Snapshot(id, stamp);
    const std::filesystem::path full = DeviceMediaLayout::FullPath(relative);
    if (!camera_->CapturePictures(full.string())) {
      *detail = "the player wrote no picture";
      return false;
    }
    // The message is inserted only after the picture was written.
    const int32_t message = manager_->InsertSnapshotMsg(id, relative, camera_->DeviceName());
    const auto jpeg = ReadFile(full);
    const auto picture = jpeg ? DecodeJpeg(*jpeg) : std::nullopt;
    report_.snapshot = full;
    *detail = Format("%s (%dx%d JPEG, %s), message %d", full.c_str(), picture ? picture->width : 0,
                     picture ? picture->height : 0, Kib(jpeg ? jpeg->size() : 0).c_str(), message);
    // The picture must decode as a JPEG, and the message id must be positive.
    return picture && message > 0;
  }

  bool StartRecording(std::string* detail) {
    const int32_t id = report_.camera_id;
    const auto now = std::chrono::system_clock::now();
    const auto stamp = DeviceMediaLayout::StampAt(now);
    DeviceMediaLayout::EnsureDayFolder(id, stamp);
    record_relative_ = DeviceMediaLayout::LocalRecord(id, stamp);
    // The system-clock time is text for the message row. The steady time just below sets the stop
    // deadline.
    record_start_text_ = LocalTimeText(std::chrono::system_clock::to_time_t(now));
    report_.recording = DeviceMediaLayout::FullPath(record_relative_);
    record_started_ = SteadyClock::now();
    // As the live view: the row goes in as the recording starts, so one
    // cut short by a kill is listed, and the stop completes it.
    record_message_ = manager_->InsertLocalRecordMsg(id, record_start_text_, record_start_text_, record_relative_, 0,
                                                     camera_->DeviceName());
    // Records at the size measured in CameraLive and at the HD rate of 20 frames per second.
    const bool started = camera_->StartRecord(report_.recording.string(), picture_size_.first,
                                              picture_size_.second, kHdRecordRate);
    *detail = Format("%lld s of %dx%d at %d frames/s with sound into %s, message %d",
                     static_cast<long long>(options_.record_length.count()), picture_size_.first,
                     picture_size_.second, kHdRecordRate, report_.recording.c_str(), record_message_);
    return started && record_message_ > 0;
  }

  bool StopRecording(std::string* detail) {
    // The file begins at the camera's next key frame: the stop comes that
    // much later, so the file holds the whole length asked for.
    const auto key_frame_wait = std::chrono::milliseconds(World("camera").value("key_frame_interval_ms", 0));
    // When the alarm and wake steps already took longer, the deadline has passed and the stop
    // comes at once.
    std::this_thread::sleep_until(record_started_ + options_.record_length + key_frame_wait);
    const int32_t written = camera_->StopRecord();
    const std::string end_text =
        LocalTimeText(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
    // With nothing written, the row and the file are both removed.
    if (written == 0) {
      // As the live view does with a recording that produced nothing: row
      // and file go together.
      if (record_message_ > 0) manager_->RemoveMessage(record_message_);
      RemoveItem(report_.recording);
      *detail = "nothing was recorded";
      return false;
    }
    // The row is completed only when it was created, and only with the end time.
    const bool completed = record_message_ > 0 && manager_->CompleteLocalRecordMsg(record_message_, end_text);
    bool both = false;
    const std::string tracks = DescribeRecording(report_.recording, &both);
    *detail = Format("%s: %s, %s; message %d", report_.recording.c_str(), tracks.c_str(),
                     Kib(FileSize(report_.recording)).c_str(), record_message_);
    // The file must hold both a video and an audio track, and the row must be completed.
    return both && completed;
  }

  // ------------------------------------------------------------------ alarm

  bool Alarm(std::string* detail) {
    const int32_t id = report_.camera_id;
    // An empty answer covers both a timeout and an "@error" from the world.
    if (!world_.Ask("alarm")) {
      *detail = "the camera could not raise it";
      return false;
    }
    // "AlarmEvents" counts as proof that the alarm picture was stored.
    if (!screen_.Await([](Screen& s) { return s.alarm_events_ > 0; }, 10s)) {
      *detail = "no \"AlarmEvents\": the alarm picture was not stored";
      return false;
    }
    MsgArray alarms;
    manager_->GetDeviceMessageByMsgType(id, kMsgAlarm, alarms);
    if (alarms.empty() || alarms.front()->picPath.empty()) {
      *detail = "no alarm message with a picture in the store";
      return false;
    }
    const MsgPtr& alarm = alarms.front();
    // picPath is relative to the documents folder.
    report_.alarm_picture = report_.documents / alarm->picPath;
    const auto jpeg = ReadFile(report_.alarm_picture);
    const auto picture = jpeg ? DecodeJpeg(*jpeg) : std::nullopt;
    // The first alarm the delegate heard must carry this camera's id and the stored message's
    // sub-type.
    const bool told = screen_.Read([&](Screen& s) {
      return !s.alarms_.empty() && s.alarms_.front()[0] == id && s.alarms_.front()[1] == alarm->SubType;
    });
    *detail = Format(
        "alarm type %d stored as message %d at %s with its picture %s (%dx%d JPEG); "
        "\"AlarmEvents\" posted, the device's delegate told",
        alarm->SubType, alarm->MessageID, alarm->HappenDate.c_str(), report_.alarm_picture.c_str(),
        picture ? picture->width : 0, picture ? picture->height : 0);
    return picture && told;
  }

  // ------------------------------------------------------------------ battery camera

  bool WakeBattery(std::string* detail) {
    const int32_t id = report_.battery_id;
    const auto asked = SteadyClock::now();
    // As the device list does when the user taps a sleeping device.
    manager_->WakeUpBattery(battery_index_);
    json status;
    // relay_wake holds one count per server. The wake-up must be seen on all three servers, and
    // the battery must report itself awake, within 5 s.
    const bool through_relay = Poll(5s, [&] {
      status = world_.Ask("status").value_or(json());
      int servers = 0;
      for (const auto& n : status.value("relay_wake", json::array())) servers += n.get<int>() > 0;
      return servers == 3 && status.value("battery_awake", false);
    });
    if (!through_relay) {
      *detail = "the wake-up did not reach the battery camera through the relay servers";
      return false;
    }
    // The manager restarts the device a few seconds after the wake-up; its
    // first answer shows it is up.
    bool answered = Poll(15s, [&] {
      battery_->GetParam(CGI_GET_STATUS);
      return screen_.Await([&](Screen& s) { return s.camera_status_.count(id) > 0; }, 300ms);
    });
    // Measured from the wake-up request to the first answer.
    const double after = std::chrono::duration<double>(SteadyClock::now() - asked).count();
    if (!answered) {
      *detail = "the battery camera did not answer after its wake-up";
      return false;
    }
    // Its doorbell is pressed: the alarm reaches the app through the relay.
    const bool rang = world_.Ask("battery-call").has_value() &&
                      screen_.Await([](Screen& s) { return !s.doorbell_notices_.empty(); }, 5s);
    const json notice = rang ? screen_.Read([](Screen& s) { return s.doorbell_notices_.front(); }) : json();
    // The wake-up goes on in bursts for a while; wait for its end.
    const bool finished = ConcurrentQueue::Global().WaitIdle(15s);
    status = world_.Ask("status").value_or(json());
    const json wakes = status.value("relay_wake", json::array());
    *detail = Format(
        "woken through the relay servers (wake-ups %s) and on the LAN (%d direct, %d broadcast); "
        "answered %.1f s after the wake-up; its doorbell press arrived as \"BatteryDoorBellNotice\" %s",
        wakes.dump().c_str(), status.value("battery_unicast_wakes", 0),
        status.value("battery_broadcast_wakes", 0), after, notice.dump().c_str());
    // The notice's index field must equal the battery camera's list position. A missing field
    // reads as -1.
    return rang && finished && notice.value(AppNotification::kInfoIndex, -1) == battery_index_;
  }

  // ------------------------------------------------------------------ stop

  bool StopApp(std::string* detail) {
    // Leaving the screens: streams closed, delegates cleared.
    if (camera_) {
      // Streams are closed before the delegates are cleared, so nothing is left playing into a
      // cleared screen.
      camera_->CloseAudio();
      camera_->CloseStream();
    }
    // manager_ is null when Launch never reached the device manager.
    if (manager_) SetScreenOfDevices(nullptr);
    NotificationCenter::Default().RemoveObserver(&screen_);
    // The demo's own references are dropped before the manager stops and cleans up its devices.
    camera_.reset();
    wvr_.reset();
    battery_.reset();

    // Background, then termination: relay sockets closed, every device
    // stopped and released, then the libraries.
    if (relay_) relay_->CloseSocket();
    bool idle = true;
    if (manager_) {
      manager_->stopAllDevice();
      manager_->CleanupAllDevice();
      // The devices are stopped, cleaned up and awaited for up to 10 s.
      idle = manager_->WaitIdle(10s);
    }
    // The global queue's wait is written first, so it runs even when the manager's wait already
    // failed.
    idle = ConcurrentQueue::Global().WaitIdle(15s) && idle;
    // Counted after the release but before UnInitLib, as the probe requires.
    report_.slots_after_release = CountClientSlotsInUse();
    if (manager_) manager_->UnInitLib();
    relay_.reset();
    QVTSocketManager::cleanSocket();

    // Taken while the main loop thread still runs, so it appears in both censuses and cancels out.
    // Threads named "global" are allowed to remain and are reported only as idle workers.
    report_.threads_after_stop = TakeThreadCensus();
    report_.threads_left = report_.threads_after_stop.Beyond(report_.threads_at_launch, {"global"});
    if (loop_) {
      // The loop is stopped and its thread joined before the scoped loop and the loop itself are
      // destroyed.
      loop_->Quit();
      loop_thread_.join();
      scoped_loop_.reset();
      loop_.reset();
    }
    const ClientSlots& slots = report_.slots_after_release;
    const auto pool = report_.threads_after_stop.by_name.find("global");
    std::string left;
    for (const std::string& t : report_.threads_left) left += (left.empty() ? "" : ", ") + t;
    *detail = Format(
        "after the devices were released: %d camera, %d WVR and %d P2P connections, %d play "
        "instances; threads: %d at launch, %d now (%d idle workers of the global queue); %s",
        slots.cameras, slots.recorders, slots.p2p_sessions, slots.players, report_.threads_at_launch.total,
        report_.threads_after_stop.total, pool == report_.threads_after_stop.by_name.end() ? 0 : pool->second,
        left.empty() ? "no thread of the device model left" : ("left: " + left).c_str());
    // The step holds only if both waits finished, no client slot is in use, and no new named
    // thread is left.
    return idle && slots.Total() == 0 && report_.threads_left.empty();
  }

  // ------------------------------------------------------------------ summary

  void PrintSummary() {
    int failed = 0;
    // A bool adds 1 for each step that failed.
    for (const DemoStep& s : report_.steps) failed += !s.ok;
    fprintf(out_, "\n%s: %zu steps, %d failed, %.1f s\n", failed ? "FAILED" : "All steps done",
            report_.steps.size(), failed, Elapsed());
    // An empty documents path means Launch never ran, so there are no places to list.
    if (report_.documents.empty()) return;
    fprintf(out_, "\nWhere things are:\n");
    // Empty paths are skipped; for example, there is no recording line when recording never
    // started.
    const auto line = [&](const char* what, const std::filesystem::path& p) {
      if (!p.empty()) fprintf(out_, "  %-15s %s\n", what, p.c_str());
    };
    line("store", report_.database);
    line("snapshot", report_.snapshot);
    line("recording", report_.recording);
    line("alarm picture", report_.alarm_picture);
    line("world log", report_.peers_log);
    line("app log", options_.app_log);
    fprintf(out_, "\nLook at them:\n");
    fprintf(out_, "  sqlite3 %s 'select ID, device_id, msg_type, sub_type, picpath from tblMessage'\n",
            report_.database.c_str());
    if (!report_.recording.empty()) fprintf(out_, "  ffprobe %s\n", report_.recording.c_str());
    fflush(out_);
  }

  // ------------------------------------------------------------------ helpers

  // Every delegate of every listed device: the screen, or none.
  void SetScreenOfDevices(Screen* screen) {
    // Every device currently in the manager's list gets all five delegate roles. Devices added
    // later are not covered.
    for (const DevicePtr& device : manager_->getDeviceArr()) {
      device->setDelegate(screen);
      device->setIpcParamDelegate(screen);
      device->setImageDelegate(screen);
      device->setWvrParamDelegate(screen);
      device->setWVRImageDelegate(screen);
    }
  }

  // Calls `ready` every 100 ms (real time) until it holds or `limit` passed.
  template <class Ready>
  static bool Poll(std::chrono::milliseconds limit, Ready&& ready) {
    return fakes::Eventually(std::forward<Ready>(ready), limit, 100ms);
  }

  // A reference: the options must outlive the Demo, which RunDemo ensures by using the Demo only
  // within its own call.
  const DemoOptions& options_;
  FILE* out_;
  SteadyClock::time_point started_;
  DemoReport report_;

  PeerWorld world_;
  bool world_started_ = false;
  std::string user_, password_;

  std::unique_ptr<MainLoop> loop_;
  std::unique_ptr<ScopedMainLoop> scoped_loop_;
  std::thread loop_thread_;
  std::shared_ptr<QVTSocketManager> relay_;
  QVTDeviceManager* manager_ = nullptr;
  bool launched_ = false;
  Screen screen_;

  std::shared_ptr<QVTCamera> camera_;
  std::shared_ptr<QVTWifiVideoRecorder> wvr_;
  std::shared_ptr<QVTCamera> battery_;
  // -1 until LoadDevices reads the position from the manager.
  int32_t battery_index_ = -1;
  // Stays 0x0 until CameraLive has measured the pictures.
  std::pair<int, int> picture_size_{0, 0};

  std::string record_relative_;
  std::string record_start_text_;
  int32_t record_message_ = -1;  // the recording's message row, written as it starts
  SteadyClock::time_point record_started_;
};

}  // namespace

// Any value other than kLan gives "p2p".
const char* CameraLinkName(CameraLink link) { return link == CameraLink::kLan ? "lan" : "p2p"; }

bool DemoReport::ok() const {
  // A report with no steps is not a success, so a run that recorded nothing exits 1.
  if (steps.empty()) return false;
  for (const DemoStep& s : steps) {
    if (!s.ok) return false;
  }
  return true;
}

DemoReport RunDemo(const DemoOptions& options, FILE* out) {
  // A write to the world's pipe after it ended must fail, not end the app.
  signal(SIGPIPE, SIG_IGN);
  // The Demo lives only for this call, and its report is moved out of Run.
  return Demo(options, out).Run();
}

}  // namespace qvt::demo
