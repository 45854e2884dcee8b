// The devices and servers of the demo world, in one process on loopback:
//   - a camera (sim_camera) on the LAN at 127.0.0.11:8081 and, once asked,
//     also by its DID over P2P: its P2P side logs in with rendezvous servers
//     it runs on the addresses given (those the app's DID family names) and
//     offers a relay at 127.0.0.40;
//   - a WVR (sim_wvr) on the LAN at 127.0.0.12:8090;
//   - the three battery-device relay servers at 127.0.0.1-3:20000;
//   - a battery camera asleep at 127.0.0.5: it hears wake-ups on UDP 9100
//     and, once woken through a relay server or on the LAN, answers as a
//     camera on 127.0.0.5:8081;
//   - a battery doorbell asleep beside it at 127.0.0.6, woken the same way,
//     then answering as a camera on 127.0.0.6:8081 (door and voice-message
//     commands land in its log);
//   - the push server at 127.0.0.1:20020 (the Chinese-language host) and
//     127.0.0.2:20020 (the other); it answers the push-status query "on".
// The app under test (tools/qvt_demo) starts this program with pipes on its
// standard input and output. Protocol lines on standard output begin with
// "@" and carry one JSON object; everything the libraries print goes to the
// log file. Commands, one per line on standard input:
//   camera-p2p HOST,HOST,HOST
//                  the camera's P2P side starts with rendezvous servers on
//                  these loopback addresses
//   alarm          the camera raises a motion alarm on its live streams and
//                  P2P sessions
//   battery-call   the battery camera's doorbell is pressed: an alarm through
//                  the relay server that last heard from the phone
//   doorbell-call  the battery doorbell is pressed (which wakes it), the same way
//   status         "@status {...}": what the servers and devices saw (the push
//                  server's requests as "METHOD path": count)
//   quit           stops everything ("@bye")
// End of input counts as quit, so the world never outlives the app.
//
//   qvt_demo_peers [--log FILE] [--size WIDTHxHEIGHT] [--fps N]
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/peers/battery_device/battery_device.h"
#include "testing/peers/push_server/push_server.h"
#include "testing/peers/relay_server/relay_server.h"
#include "testing/peers/sim_camera/lan_server.h"
#include "testing/peers/sim_camera/p2p_server.h"
#include "testing/peers/sim_camera/sim_camera.h"
#include "testing/peers/sim_wvr/wvr_device.h"
#include "testing/peers/sim_wvr/wvr_lan_server.h"
#include "tools/qvt_demo/library_log.h"

namespace {

namespace sc = peers::sim_camera;
using nlohmann::json;

constexpr char kCameraAddress[] = "127.0.0.11";
constexpr uint16_t kCameraPort = 8081;
constexpr char kCameraDid[] = "TSTA-000001-QVTDC";
constexpr char kCameraP2pRelay[] = "127.0.0.40";
// The camera's alarm type of a motion alarm on its P2P alarm channel.
constexpr int32_t kP2pMotionAlarm = 2;
constexpr char kWvrAddress[] = "127.0.0.12";
constexpr uint16_t kWvrPort = 8090;
constexpr char kWvrDid[] = "WVRSIM-000001-QVTDW";
constexpr char kBatteryAddress[] = "127.0.0.5";
constexpr uint16_t kBatteryWakePort = 9100;
constexpr uint16_t kBatteryCameraPort = 8081;
constexpr char kBatteryDid[] = "BAT-000001-QVTDB";
constexpr char kDoorbellAddress[] = "127.0.0.6";
constexpr char kDoorbellDid[] = "BDB-000001-QVTDD";
constexpr char kBroadcast[] = "127.255.255.255";
constexpr char kUser[] = "admin";
constexpr uint16_t kRelayPort = 20000;
const char* const kRelayHosts[] = {"127.0.0.1", "127.0.0.2", "127.0.0.3"};
constexpr uint16_t kPushPort = 20020;
const char* const kPushHosts[] = {"127.0.0.1", "127.0.0.2"};
// The relay servers' command numbers, as they read them off the wire.
constexpr uint32_t kWireWakeUp = 4;
constexpr uint32_t kWireRegister = 7;
constexpr int kCallWarnType = 0;

struct Options {
  std::string log = "/dev/null";
  int width = 640;
  int height = 360;
  // The app records the HD stream at 20 frames per second; the camera sends
  // it at that rate so that recordings keep time.
  int fps = 20;
};

int Usage() {
  fprintf(stderr, "usage: qvt_demo_peers [--log FILE] [--size WIDTHxHEIGHT] [--fps N]\n");
  return 2;
}

bool Parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    if (arg == "--log") {
      o->log = value;
    } else if (arg == "--size") {
      if (sscanf(value, "%dx%d", &o->width, &o->height) != 2 || o->width < 16 || o->height < 16 ||
          o->width > 1920 || o->height > 1080) {
        return false;
      }
    } else if (arg == "--fps") {
      o->fps = atoi(value);
      if (o->fps < 1 || o->fps > 30) return false;
    } else {
      return false;
    }
  }
  return true;
}

// A password for this run's devices: nothing built in.
std::string NewPassword() {
  static const char kLetters[] = "abcdefghijkmnpqrstuvwxyzACDEFGHJKLMNPQRTUVWXY34679";
  std::random_device random;
  std::string password;
  for (int i = 0; i < 12; ++i) password += kLetters[random() % (sizeof(kLetters) - 1)];
  return password;
}

sc::SimCameraOptions CameraOptions(const std::string& did, const std::string& password, const Options& o) {
  sc::SimCameraOptions options;
  options.identity.admin_user = kUser;
  options.identity.admin_password = password;
  options.identity.device_id = did;
  options.media.width = o.width;
  options.media.height = o.height;
  options.media.fps = o.fps;
  options.media.gop = o.fps;
  options.media.clip_frames = 2 * o.fps;
  return options;
}

class World {
 public:
  World(const Options& o, std::string password)
      : options_(o),
        password_(std::move(password)),
        camera_(CameraOptions(kCameraDid, password_, o)),
        camera_server_(camera_),
        wvr_([&] {
          peers::SimWvrOptions w;
          w.device_id = kWvrDid;
          w.user = kUser;
          w.password = password_;
          w.fps = o.fps;
          return w;
        }()),
        wvr_server_(wvr_),
        battery_camera_(CameraOptions(kBatteryDid, password_, o)),
        battery_camera_server_(battery_camera_),
        doorbell_camera_(CameraOptions(kDoorbellDid, password_, o)),
        doorbell_camera_server_(doorbell_camera_) {}

  bool Start(std::string* error) {
    SeedCardOfToday();
    if (!camera_server_.Start(kCameraAddress, kCameraPort)) {
      *error =
          std::string("the camera cannot listen on ") + kCameraAddress + ":" + std::to_string(kCameraPort);
      return false;
    }
    // A learned door contact, for the scenes' accessory picker.
    wvr_.SetSetting("alarmcam[1][0]", "2");
    wvr_.SetSetting("alarmalias[1][0]", "Front door");
    if (!wvr_server_.Start(kWvrAddress, kWvrPort)) {
      *error = std::string("the WVR cannot listen on ") + kWvrAddress + ":" + std::to_string(kWvrPort);
      return false;
    }
    if (!relay_.Start({kRelayHosts[0], kRelayHosts[1], kRelayHosts[2]}, kRelayPort, error)) {
      return false;
    }
    if (!push_.Start({kPushHosts[0], kPushHosts[1]}, kPushPort, error)) return false;
    peers::BatteryDevicePeer::Options battery;
    battery.did = kBatteryDid;
    battery.address = kBatteryAddress;
    battery.wake_port = kBatteryWakePort;
    battery.broadcast = kBroadcast;
    if (!battery_.Start(battery, error)) return false;
    peers::BatteryDevicePeer::Options doorbell = battery;
    doorbell.did = kDoorbellDid;
    doorbell.address = kDoorbellAddress;
    return doorbell_.Start(doorbell, error);
  }

  // Card recordings of today and of the day before, in local time, named
  // as the camera names them, so the card list has days to show.
  void SeedCardOfToday() {
    const std::time_t now = std::time(nullptr);
    std::tm day{};
    localtime_r(&now, &day);
    day.tm_hour = day.tm_min = day.tm_sec = 0;
    day.tm_isdst = -1;
    const int64_t midnight = static_cast<int64_t>(std::mktime(&day));
    const struct {
      int days_back, hour, minute, alarm;
    } files[] = {{0, 7, 30, 0}, {0, 9, 12, 1}, {0, 0, 5, 0}, {1, 18, 40, 0}, {1, 21, 3, 1}};
    for (const auto& f : files) {
      const std::time_t at = static_cast<std::time_t>(midnight - f.days_back * 86400 + f.hour * 3600 + f.minute * 60);
      std::tm tm{};
      localtime_r(&at, &tm);
      char name[64];
      std::strftime(name, sizeof(name), "%Y%m%d%H%M%S", &tm);
      camera_.AddCardFile(
          camera_.MakeRecording(std::string(name) + "_" + std::to_string(f.alarm) + ".h264", static_cast<uint32_t>(at), f.alarm));
    }
  }

  void Stop() {
    doorbell_camera_server_.Stop();
    doorbell_.Stop();
    battery_camera_server_.Stop();
    battery_.Stop();
    push_.Stop();
    relay_.Stop();
    wvr_server_.Stop();
    if (camera_p2p_) camera_p2p_->Stop();
    camera_server_.Stop();
  }

  json Ready() const {
    return {{"user", kUser},
            {"password", password_},
            {"camera",
             {{"did", kCameraDid},
              {"address", kCameraAddress},
              {"port", kCameraPort},
              {"fps", options_.fps},
              {"key_frame_interval_ms", 1000 * camera_.options().media.gop / options_.fps}}},
            {"wvr", {{"did", kWvrDid}, {"address", kWvrAddress}, {"port", kWvrPort}}},
            {"battery",
             {{"did", kBatteryDid},
              {"address", kBatteryAddress},
              {"port", kBatteryCameraPort},
              {"wake_port", kBatteryWakePort}}},
            {"doorbell",
             {{"did", kDoorbellDid},
              {"address", kDoorbellAddress},
              {"port", kBatteryCameraPort},
              {"wake_port", kBatteryWakePort}}},
            {"relay", {{"hosts", {kRelayHosts[0], kRelayHosts[1], kRelayHosts[2]}}, {"port", kRelayPort}}},
            {"push", {{"hosts", {kPushHosts[0], kPushHosts[1]}}, {"port", kPushPort}}}};
  }

  // The camera's P2P side, logged in with rendezvous servers it runs on
  // `servers` (comma-separated loopback addresses, at most three).
  bool StartCameraP2p(const std::string& servers, std::string* error) {
    if (camera_p2p_) {
      *error = "the camera's P2P side runs already";
      return false;
    }
    sc::P2PServerOptions p2p;
    p2p.servers.clear();
    for (size_t start = 0; start < servers.size();) {
      const size_t comma = std::min(servers.find(',', start), servers.size());
      if (comma > start) p2p.servers.push_back(servers.substr(start, comma - start));
      start = comma + 1;
    }
    if (p2p.servers.empty() || p2p.servers.size() > 3) {
      *error = "one to three rendezvous servers";
      return false;
    }
    p2p.relay_address = kCameraP2pRelay;
    auto side = std::make_unique<sc::P2PServer>(camera_, p2p);
    if (!side->Start(error)) {
      side->Stop();
      return false;
    }
    camera_p2p_ = std::move(side);
    rendezvous_ = p2p.servers;
    return true;
  }

  // A sleeping camera keeps its port closed; the first wake-up that names it,
  // through a relay server or on the LAN, opens it.
  void WakeBatteryCameraWhenAsked() {
    Wake(kBatteryDid, battery_, battery_camera_server_, kBatteryAddress, &battery_awake_);
    Wake(kDoorbellDid, doorbell_, doorbell_camera_server_, kDoorbellAddress, &doorbell_awake_);
  }
  void Wake(const char* did, const peers::BatteryDevicePeer& device, sc::LanServer& server, const char* address,
            bool* awake) {
    if (*awake) return;
    const bool asked = WakeUpsThroughRelay(did) > 0 || device.UnicastWakes() + device.BroadcastWakes() > 0;
    if (!asked) return;
    *awake = server.Start(address, kBatteryCameraPort);
    if (!*awake) fprintf(stderr, "%s cannot listen on its port\n", did);
  }

  // On the live streams of the LAN, and on the alarm channel of every P2P
  // session.
  void Alarm() {
    camera_.PushLiveEvent(sc::CameraFrame(sc::kAlarmMotion, nullptr, 0, 0, camera_.NowMs()));
    if (camera_p2p_) camera_p2p_->PushAlarm(kP2pMotionAlarm);
  }

  // The doorbell press travels to the phone through the first relay server
  // that heard from it.
  bool BatteryCall(const char* did = kBatteryDid) {
    const long long send_times = static_cast<long long>(time(nullptr));
    for (int server = 0; server < 3; ++server) {
      if (relay_.SendAlarm(server, did, kCallWarnType, send_times)) return true;
    }
    return false;
  }
  // A pressed doorbell is awake: it answers the call's connection.
  bool DoorbellCall() {
    if (!doorbell_awake_) doorbell_awake_ = doorbell_camera_server_.Start(kDoorbellAddress, kBatteryCameraPort);
    return doorbell_awake_ && BatteryCall(kDoorbellDid);
  }

  json Status() const {
    json registers = json::array(), wakes = json::array();
    for (int server = 0; server < 3; ++server) {
      registers.push_back(RelayCount(server, kWireRegister));
      wakes.push_back(RelayCount(server, kWireWakeUp));
    }
    return {{"relay_register", registers},
            {"relay_wake", wakes},
            {"battery_unicast_wakes", battery_.UnicastWakes()},
            {"battery_broadcast_wakes", battery_.BroadcastWakes()},
            {"battery_other_packets", battery_.OtherPackets()},
            {"battery_awake", battery_awake_},
            {"doorbell_unicast_wakes", doorbell_.UnicastWakes()},
            {"doorbell_broadcast_wakes", doorbell_.BroadcastWakes()},
            {"doorbell_awake", doorbell_awake_},
            {"doorbell_door", doorbell_camera_.CountLog("serial_transparent.cgi")},
            {"doorbell_voice_messages", doorbell_camera_.CountLog("bat_door_control.cgi")},
            {"camera_snapshots", camera_.CountLog("snapshot.cgi")},
            {"camera_live_streams", camera_.CountLog("livestream.cgi")},
            {"camera_p2p_sessions", camera_p2p_ ? camera_p2p_->SessionsAccepted() : 0},
            {"camera_rendezvous", rendezvous_},
            {"wvr_live_streams", wvr_.Requests("livestream.cgi")},
            {"push_requests", push_.Summary()}};
  }

 private:
  // Well-formed packets of `command` that name the device (the battery
  // camera unless said).
  size_t RelayCount(int server, uint32_t command, const char* did = kBatteryDid) const {
    size_t n = 0;
    for (const auto& p : relay_.Packets()) {
      n += p.server == server && p.packet.command == command && p.packet.well_formed &&
           p.packet.json.find(did) != std::string::npos;
    }
    return n;
  }
  size_t WakeUpsThroughRelay(const char* did) const {
    return RelayCount(0, kWireWakeUp, did) + RelayCount(1, kWireWakeUp, did) + RelayCount(2, kWireWakeUp, did);
  }

  const Options options_;
  const std::string password_;
  sc::SimCamera camera_;
  sc::LanServer camera_server_;
  std::unique_ptr<sc::P2PServer> camera_p2p_;
  std::vector<std::string> rendezvous_;
  peers::SimWvrDevice wvr_;
  peers::SimWvrLanServer wvr_server_;
  peers::RelayServerPeer relay_;
  peers::PushServerPeer push_;
  peers::BatteryDevicePeer battery_;
  sc::SimCamera battery_camera_;
  sc::LanServer battery_camera_server_;
  bool battery_awake_ = false;
  peers::BatteryDevicePeer doorbell_;
  sc::SimCamera doorbell_camera_;
  sc::LanServer doorbell_camera_server_;
  bool doorbell_awake_ = false;
};

void Reply(FILE* out, const char* kind, const json& body) {
  fprintf(out, "@%s %s\n", kind, body.dump().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // The world goes with the app that started it.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  signal(SIGPIPE, SIG_IGN);
  Options options;
  if (!Parse(argc, argv, &options)) return Usage();
  FILE* out = qvt::demo::SeparateLibraryLog(options.log);
  if (!out) {
    fprintf(stderr, "qvt_demo_peers: cannot open the log %s\n", options.log.c_str());
    return 1;
  }

  World world(options, NewPassword());
  std::string error;
  if (!world.Start(&error)) {
    Reply(out, "error", {{"error", error}});
    world.Stop();
    return 1;
  }
  Reply(out, "ready", world.Ready());

  std::string pending;
  for (;;) {
    world.WakeBatteryCameraWhenAsked();
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, 20) <= 0) continue;
    char buffer[512];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof(buffer));
    if (n <= 0) break;  // the app went away
    pending.append(buffer, static_cast<size_t>(n));
    bool quit = false;
    for (size_t end; !quit && (end = pending.find('\n')) != std::string::npos;) {
      const std::string command = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (command.rfind("camera-p2p ", 0) == 0) {
        std::string error;
        if (world.StartCameraP2p(command.substr(11), &error)) {
          Reply(out, "ok", {{"command", "camera-p2p"}});
        } else {
          Reply(out, "error", {{"command", "camera-p2p"}, {"error", error}});
        }
      } else if (command == "alarm") {
        world.Alarm();
        Reply(out, "ok", {{"command", command}});
      } else if (command == "battery-call") {
        Reply(out, world.BatteryCall() ? "ok" : "error", {{"command", command}});
      } else if (command == "doorbell-call") {
        Reply(out, world.DoorbellCall() ? "ok" : "error", {{"command", command}});
      } else if (command == "status") {
        world.WakeBatteryCameraWhenAsked();
        Reply(out, "status", world.Status());
      } else if (command == "quit") {
        quit = true;
      } else {
        Reply(out, "error", {{"command", command}, {"error", "unknown command"}});
      }
    }
    if (quit) break;
  }
  world.Stop();
  Reply(out, "bye", json::object());
  return 0;
}
