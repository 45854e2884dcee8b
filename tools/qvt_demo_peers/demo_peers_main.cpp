// The devices and servers of the demo world, in one process on loopback: a
// home with one device of each kind the app knows, and what they need.
//   - the home's cameras, each a simulated camera (sim_camera) at its own
//     address, on the LAN at port 8081 and, once given its rendezvous
//     servers, also by its DID over P2P: the front door camera (at
//     127.0.0.11), an alarm camera with wireless accessories, a bullet
//     camera, a panorama camera whose lens draws circular fisheye pictures
//     and a wired doorbell (127.0.0.13 to .16);
//   - two battery devices, a battery camera at 127.0.0.5 and a battery
//     doorbell at 127.0.0.6: asleep, they hear only wake-ups on UDP 9100;
//     the first wake-up that names one, through a relay server or on the
//     LAN, wakes it: it then answers as a camera on its address, port 8081
//     and by its DID over P2P (once given its servers), until the world ends;
//   - a WVR (sim_wvr) on the LAN at 127.0.0.12:8090, and a smart plug (the
//     simulated WVR's firmware also runs the plug) at 127.0.0.17:8090, both
//     also by their DIDs over P2P once given their servers;
//   - a camera the home has not added yet (at 127.0.0.18), reachable the
//     same ways, and a new camera waiting to be put on the home's Wi-Fi: it
//     hears the provisioning streams on loopback (the sends of the app's
//     Wi-Fi wizard and one-key screens, moved to loopback) and then answers
//     the LAN search as freshly set up;
//   - the LAN search: every device on the home's network answers the app's
//     probe on 127.0.0.1:8600 (one socket speaks for all, as loopback gives
//     one address to every device);
//   - the rendezvous servers of the P2P sides (on the loopback addresses the
//     app's DID families name, given by the app's side) and a P2P relay at
//     127.0.0.40 that they list;
//   - the three battery-device relay servers at 127.0.0.1-3:20000;
//   - the push server at 127.0.0.1:20020 (the Chinese-language host) and
//     127.0.0.2:20020 (the other); it answers the push-status query "on".
// The app's side (tools/qvt_demo, tools/qvt_tour) starts this program with
// pipes on its standard input and output. Protocol lines on standard output
// begin with "@" and carry one JSON object; everything the libraries print
// goes to the log file. The "@ready" object describes the world: the user
// and password of every device, the older parts ("camera", "wvr",
// "battery", "doorbell", "relay", "push") and "home" (every device of the
// home, in the order the app lists them: key, name, type, DID, address,
// LAN port, whether it sleeps), "extra" (the device not added yet) and
// "new_device". Commands, one per line on standard input:
//   p2p DID HOST,HOST,HOST
//                  the P2P side of that device logs in with rendezvous
//                  servers the world runs on these loopback addresses (a
//                  sleeping device once it is woken)
//   camera-p2p HOST,HOST,HOST
//                  the same for the front door camera
//   alarm [KEY]    a camera (the front door camera unless KEY names another)
//                  raises a motion alarm on its live streams and P2P sessions
//   ring KEY       a doorbell is pressed: the wired doorbell on its P2P
//                  sessions; a battery device wakes and its press goes to the
//                  phone through the relay server that last heard from it
//   battery-call   the battery camera's doorbell is pressed, through a relay
//                  server (it stays asleep unless woken)
//   doorbell-call  the battery doorbell is pressed (which wakes it)
//   wvr-alarm CHANNEL [TYPE]
//                  the WVR reports an alarm of its camera CHANNEL (1-4; type
//                  0, the channel's motion, unless said) on its P2P sessions,
//                  as the four events a recorder sends for one alarm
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
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "p2p/init_string.h"
#include "testing/peers/battery_device/battery_device.h"
#include "testing/peers/new_device/new_device.h"
#include "testing/peers/push_server/push_server.h"
#include "testing/peers/relay/relay_server.h"
#include "testing/peers/relay_server/relay_server.h"
#include "testing/peers/rendezvous/rendezvous_server.h"
#include "testing/peers/search_responder/search_responder.h"
#include "testing/peers/sim_camera/lan_server.h"
#include "testing/peers/sim_camera/p2p_server.h"
#include "testing/peers/sim_camera/sim_camera.h"
#include "testing/peers/sim_wvr/wvr_device.h"
#include "testing/peers/sim_wvr/wvr_lan_server.h"
#include "testing/peers/sim_wvr/wvr_p2p_server.h"
#include "tools/qvt_demo/library_log.h"

namespace {

namespace sc = peers::sim_camera;
using nlohmann::json;

// Device type codes, as the app stores them.
constexpr int kTypeCamera = 0;
constexpr int kTypeWvr = 1;
constexpr int kTypeSmartSwitch = 2;
constexpr int kTypeAlarmCamera = 3;
constexpr int kTypeWiredDoorbell = 4;
constexpr int kTypeBulletCamera = 5;
constexpr int kTypeBatteryCamera = 8;
constexpr int kTypeBatteryDoorbell = 9;
constexpr int kTypePanorama = 21;

constexpr uint16_t kCameraPort = 8081;
constexpr uint16_t kWvrPort = 8090;
constexpr char kCameraP2pRelay[] = "127.0.0.40";
// The camera's alarm type of a motion alarm on its P2P alarm channel.
constexpr int32_t kP2pMotionAlarm = 2;
// The recorder reports one alarm as this many events (the app shows every
// fourth of a WVR's alarm events).
constexpr int kWvrEventsPerAlarm = 4;
constexpr uint16_t kBatteryWakePort = 9100;
constexpr char kBroadcast[] = "127.255.255.255";
constexpr char kUser[] = "admin";
constexpr uint16_t kRelayPort = 20000;
const char* const kRelayHosts[] = {"127.0.0.1", "127.0.0.2", "127.0.0.3"};
constexpr uint16_t kPushPort = 20020;
const char* const kPushHosts[] = {"127.0.0.1", "127.0.0.2"};
// The LAN search every device of the home answers (the app's default).
constexpr char kSearchAddress[] = "127.0.0.1";
constexpr uint16_t kSearchPort = 8600;
// The relay servers' command numbers, as they read them off the wire.
constexpr uint32_t kWireWakeUp = 4;
constexpr uint32_t kWireRegister = 7;
constexpr int kCallWarnType = 0;

// The home's cameras (every type the camera side plays), in the app's list
// order among the home's devices (`order`); `in_home` false: on the LAN,
// not added yet.
struct CameraSpec {
  const char* key;
  const char* name;
  int type;
  const char* did;
  const char* address;
  int order;
  bool in_home = true;
};
constexpr CameraSpec kCameras[] = {
    {"camera", "Front door", kTypeCamera, "TSTA-000001-QVTDC", "127.0.0.11", 0},
    {"battery", "Garden battery camera", kTypeBatteryCamera, "BAT-000001-QVTDB", "127.0.0.5", 2},
    {"doorbell", "Back door bell", kTypeBatteryDoorbell, "BDB-000001-QVTDD", "127.0.0.6", 3},
    {"alarm-camera", "Living room", kTypeAlarmCamera, "TSTA-000002-QVTDA", "127.0.0.13", 4},
    {"bullet-camera", "Driveway", kTypeBulletCamera, "TSTA-000003-QVTDG", "127.0.0.14", 5},
    {"panorama", "Hallway", kTypePanorama, "TSTA-000004-QVTDP", "127.0.0.15", 6},
    {"wired-doorbell", "Porch bell", kTypeWiredDoorbell, "TSTA-000005-QVTDR", "127.0.0.16", 7},
    {"attic-camera", "Attic", kTypeCamera, "TSTA-000006-QVTDN", "127.0.0.18", -1, false},
};
struct RecorderSpec {
  const char* key;
  const char* name;
  int type;
  const char* did;
  const char* address;
  int order;
};
constexpr RecorderSpec kRecorders[] = {
    {"wvr", "Garage WVR", kTypeWvr, "WVRSIM-000001-QVTDW", "127.0.0.12", 1},
    {"switch", "Desk lamp", kTypeSmartSwitch, "WVRSIM-000002-QVTDS", "127.0.0.17", 8},
};
// The camera waiting for the home's Wi-Fi: what it answers once it joined.
constexpr char kNewDeviceDid[] = "NEWC-000007-QVTDF";
constexpr char kNewDeviceName[] = "IPCAM";
constexpr char kNewDeviceAddress[] = "127.0.0.19";
constexpr int kNewDeviceMac = 200;
// The home's Wi-Fi, which its devices are on (the phone's too, in the tour's
// settings).
constexpr char kHomeNetwork[] = "HomeNet";
constexpr char kHomeNetworkKey[] = "garden2024";

bool Sleeps(int type) { return type == kTypeBatteryCamera || type == kTypeBatteryDoorbell; }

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

// A password for this run's devices: nothing built in. Letters and digits
// both, so the device list judges every run's password alike.
std::string NewPassword() {
  static const char kLetters[] = "abcdefghijkmnpqrstuvwxyzACDEFGHJKLMNPQRTUVWXY34679";
  std::random_device random;
  for (;;) {
    std::string password;
    for (int i = 0; i < 12; ++i) password += kLetters[random() % (sizeof(kLetters) - 1)];
    const bool digit = password.find_first_of("0123456789") != std::string::npos;
    const bool letter = password.find_first_not_of("0123456789") != std::string::npos;
    if (digit && letter) return password;
  }
}

sc::SimCameraOptions CameraOptions(const std::string& did, const std::string& password, const Options& o,
                                   bool fisheye) {
  sc::SimCameraOptions options;
  options.identity.admin_user = kUser;
  options.identity.admin_password = password;
  options.identity.device_id = did;
  options.media.width = o.width;
  options.media.height = o.height;
  options.media.fps = o.fps;
  options.media.gop = o.fps;
  options.media.clip_frames = 2 * o.fps;
  options.media.fisheye = fisheye;
  return options;
}

// Comma-separated loopback addresses, one to three.
std::vector<std::string> ServerList(const std::string& text, std::string* error) {
  std::vector<std::string> servers;
  for (size_t start = 0; start < text.size();) {
    const size_t comma = std::min(text.find(',', start), text.size());
    if (comma > start) servers.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  if (servers.empty() || servers.size() > 3) {
    *error = "one to three rendezvous servers";
    servers.clear();
  }
  return servers;
}

// The MAC a device answers the LAN search with: its place in the world.
void MacOf(int n, uint8_t (&mac)[6]) {
  const uint8_t bytes[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, static_cast<uint8_t>(0x10 + n)};
  std::memcpy(mac, bytes, sizeof(mac));
}

struct CameraPeer {
  const CameraSpec* spec = nullptr;
  std::unique_ptr<sc::SimCamera> camera;
  std::unique_ptr<sc::LanServer> lan;
  std::unique_ptr<sc::P2PServer> p2p;
  // The rendezvous servers its P2P side logs in with; empty until given.
  std::vector<std::string> rendezvous;
  // Battery devices: the wake-up listener, and whether it woke.
  std::unique_ptr<peers::BatteryDevicePeer> wake;
  bool awake = false;
  bool lan_up = false;
};

struct RecorderPeer {
  const RecorderSpec* spec = nullptr;
  std::unique_ptr<peers::SimWvrDevice> wvr;
  std::unique_ptr<peers::SimWvrLanServer> lan;
  std::unique_ptr<peers::SimWvrP2pServer> p2p;
};

class World {
 public:
  World(const Options& o, std::string password) : options_(o), password_(std::move(password)) {
    for (const CameraSpec& spec : kCameras) {
      auto peer = std::make_unique<CameraPeer>();
      peer->spec = &spec;
      peer->camera = std::make_unique<sc::SimCamera>(CameraOptions(spec.did, password_, o, spec.type == kTypePanorama));
      peer->lan = std::make_unique<sc::LanServer>(*peer->camera);
      cameras_.push_back(std::move(peer));
    }
    for (const RecorderSpec& spec : kRecorders) {
      auto peer = std::make_unique<RecorderPeer>();
      peer->spec = &spec;
      peers::SimWvrOptions w;
      w.device_id = spec.did;
      w.alias = spec.name;
      w.user = kUser;
      w.password = password_;
      w.fps = o.fps;
      peer->wvr = std::make_unique<peers::SimWvrDevice>(w);
      peer->lan = std::make_unique<peers::SimWvrLanServer>(*peer->wvr);
      recorders_.push_back(std::move(peer));
    }
  }

  bool Start(std::string* error) {
    SeedCardOfToday();
    // Each device calls itself what the home calls it and is on the home's
    // Wi-Fi.
    for (auto& peer : cameras_) {
      std::string alias;
      for (const char* c = peer->spec->name; *c; ++c) alias += *c == ' ' ? std::string("%20") : std::string(1, *c);
      const std::string login = "loginuse=" + std::string(kUser) + "&loginpas=" + password_;
      peer->camera->HandleTarget("set_alias.cgi?" + login + "&alias=" + alias);
      peer->camera->HandleTarget("set_wifi.cgi?" + login + "&enable=1&ssid=" + kHomeNetwork +
                                 "&authtype=4&encrypt=4&wpa_psk=" + kHomeNetworkKey);
      peer->camera->SetSettingNumber("externwifi", 1);
    }
    // The alarm camera has learned accessories of two zones, as its owner
    // paired them.
    sc::SimCamera& alarm_camera = Camera("alarm-camera");
    for (const char* zone_sit : {"zone=0&sit=0", "zone=0&sit=1", "zone=2&sit=0"}) {
      alarm_camera.HandleTarget("set_alarm_cam.cgi?loginuse=" + std::string(kUser) + "&loginpas=" + password_ + "&" +
                                zone_sit);
      alarm_camera.CompleteLearning();
    }
    // A learned door contact, for the scenes' accessory picker.
    peers::SimWvrDevice& wvr = *Recorder("wvr").wvr;
    wvr.SetSetting("alarmcam[1][0]", "2");
    wvr.SetSetting("alarmalias[1][0]", "Front door");
    for (auto& peer : cameras_) {
      if (Sleeps(peer->spec->type)) {
        peer->wake = std::make_unique<peers::BatteryDevicePeer>();
        peers::BatteryDevicePeer::Options wake;
        wake.did = peer->spec->did;
        wake.address = peer->spec->address;
        wake.wake_port = kBatteryWakePort;
        wake.broadcast = kBroadcast;
        if (!peer->wake->Start(wake, error)) return false;
        continue;
      }
      if (!StartLan(*peer)) {
        *error = std::string("a camera cannot listen on ") + peer->spec->address + ":" + std::to_string(kCameraPort);
        return false;
      }
    }
    for (auto& peer : recorders_) {
      if (!peer->lan->Start(peer->spec->address, kWvrPort)) {
        *error = std::string("a WVR cannot listen on ") + peer->spec->address + ":" + std::to_string(kWvrPort);
        return false;
      }
    }
    if (!relay_.Start({kRelayHosts[0], kRelayHosts[1], kRelayHosts[2]}, kRelayPort, error)) return false;
    if (!push_.Start({kPushHosts[0], kPushHosts[1]}, kPushPort, error)) return false;
    peers::RelayConfig p2p_relay;
    p2p_relay.address = kCameraP2pRelay;
    p2p_relay_ = std::make_unique<peers::RelayServer>(p2p_relay);
    if (!p2p_relay_->Start(error)) return false;
    SetSearchAnswers();
    if (!search_.Start(kSearchAddress, kSearchPort)) {
      *error = std::string("the LAN search cannot listen on ") + kSearchAddress + ":" + std::to_string(kSearchPort);
      return false;
    }
    peers::NewDevicePeer::Settings fresh;
    fresh.shared_responder = &search_;
    fresh.device.ip = kNewDeviceAddress;
    MacOf(kNewDeviceMac, fresh.device.mac);
    fresh.device.port = kCameraPort;
    fresh.device.did = kNewDeviceDid;
    fresh.device.name = kNewDeviceName;
    fresh.device.type = kTypeCamera;
    if (!new_device_.Start(fresh)) {
      *error = "the new camera cannot listen for the provisioning streams";
      return false;
    }
    return true;
  }

  // Card recordings of today and of the day before, in local time, named
  // as the camera names them, so the card list has days to show.
  void SeedCardOfToday() {
    sc::SimCamera& camera = Camera("camera");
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
      camera.AddCardFile(
          camera.MakeRecording(std::string(name) + "_" + std::to_string(f.alarm) + ".h264", static_cast<uint32_t>(at), f.alarm));
    }
  }

  void Stop() {
    new_device_.Stop();
    search_.Stop();
    for (auto& peer : cameras_) {
      if (peer->p2p) peer->p2p->Stop();
      peer->lan->Stop();
      if (peer->wake) peer->wake->Stop();
    }
    for (auto& peer : recorders_) {
      if (peer->p2p) peer->p2p->Stop();
      peer->lan->Stop();
    }
    for (auto& [address, server] : rendezvous_) server->Stop();
    if (p2p_relay_) p2p_relay_->Stop();
    push_.Stop();
    relay_.Stop();
  }

  json Ready() const {
    const CameraSpec& camera = *CameraPeerOf("camera").spec;
    const CameraSpec& battery = *CameraPeerOf("battery").spec;
    const CameraSpec& doorbell = *CameraPeerOf("doorbell").spec;
    const RecorderSpec& wvr = *Recorder("wvr").spec;
    json home = json::array();
    std::vector<std::pair<int, json>> ordered;
    json extra;
    for (const auto& peer : cameras_) {
      const json entry = Describe(peer->spec->key, peer->spec->name, peer->spec->type, peer->spec->did,
                                  peer->spec->address, kCameraPort);
      if (peer->spec->in_home) {
        ordered.emplace_back(peer->spec->order, entry);
      } else {
        extra = entry;
      }
    }
    for (const auto& peer : recorders_) {
      ordered.emplace_back(peer->spec->order, Describe(peer->spec->key, peer->spec->name, peer->spec->type,
                                                       peer->spec->did, peer->spec->address, kWvrPort));
    }
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [order, entry] : ordered) home.push_back(entry);
    return {{"user", kUser},
            {"password", password_},
            {"camera",
             {{"did", camera.did},
              {"address", camera.address},
              {"port", kCameraPort},
              {"fps", options_.fps},
              {"key_frame_interval_ms", 1000 * CameraPeerOf("camera").camera->options().media.gop / options_.fps}}},
            {"wvr", {{"did", wvr.did}, {"address", wvr.address}, {"port", kWvrPort}}},
            {"battery",
             {{"did", battery.did}, {"address", battery.address}, {"port", kCameraPort}, {"wake_port", kBatteryWakePort}}},
            {"doorbell",
             {{"did", doorbell.did},
              {"address", doorbell.address},
              {"port", kCameraPort},
              {"wake_port", kBatteryWakePort}}},
            {"home", home},
            {"extra", extra},
            {"new_device", {{"did", kNewDeviceDid}, {"name", kNewDeviceName}, {"type", kTypeCamera}}},
            {"relay", {{"hosts", {kRelayHosts[0], kRelayHosts[1], kRelayHosts[2]}}, {"port", kRelayPort}}},
            {"push", {{"hosts", {kPushHosts[0], kPushHosts[1]}}, {"port", kPushPort}}}};
  }

  // The P2P side of the device `did` logs in with rendezvous servers the
  // world runs on `servers` (a sleeping device once woken).
  bool GiveP2p(const std::string& did, const std::string& servers, std::string* error) {
    const std::vector<std::string> list = ServerList(servers, error);
    if (list.empty()) return false;
    for (auto& peer : cameras_) {
      if (did != peer->spec->did) continue;
      if (!peer->rendezvous.empty()) {
        *error = did + ": its P2P side has its servers already";
        return false;
      }
      if (!RunRendezvous(list, error)) return false;
      peer->rendezvous = list;
      // A sleeping device logs in once it is woken.
      if (Sleeps(peer->spec->type) && !peer->awake) return true;
      return StartCameraP2p(*peer, error);
    }
    for (auto& peer : recorders_) {
      if (did != peer->spec->did) continue;
      if (peer->p2p) {
        *error = did + ": its P2P side runs already";
        return false;
      }
      if (!RunRendezvous(list, error)) return false;
      peers::SimWvrP2pConfig config;
      std::string hosts;
      for (const std::string& s : list) hosts += s + ",";
      if (!p2p_make_init_string(hosts, &config.init_string, error)) return false;
      config.bind_address = peer->spec->address;
      auto side = std::make_unique<peers::SimWvrP2pServer>(*peer->wvr, config);
      if (!side->Start(error)) return false;
      peer->p2p = std::move(side);
      return true;
    }
    *error = "no device " + did;
    return false;
  }

  // A sleeping camera keeps its ports closed; the first wake-up that names
  // it, through a relay server or on the LAN, opens them.
  void WakeWhenAsked() {
    for (auto& peer : cameras_) {
      if (!peer->wake || peer->awake) continue;
      const char* did = peer->spec->did;
      const bool asked =
          WakeUpsThroughRelay(did) > 0 || peer->wake->UnicastWakes() + peer->wake->BroadcastWakes() > 0;
      if (asked) Wake(*peer);
    }
  }

  // On the live streams of the LAN, and on the alarm channel of every P2P
  // session.
  bool Alarm(const std::string& key) {
    CameraPeer* peer = FindCamera(key);
    if (!peer) return false;
    peer->camera->PushLiveEvent(sc::CameraFrame(sc::kAlarmMotion, nullptr, 0, 0, peer->camera->NowMs()));
    if (peer->p2p) peer->p2p->PushAlarm(kP2pMotionAlarm);
    return true;
  }

  // The doorbell press travels to the phone through the first relay server
  // that heard from the phone.
  bool RelayCall(const char* did) {
    const long long send_times = static_cast<long long>(time(nullptr));
    for (int server = 0; server < 3; ++server) {
      if (relay_.SendAlarm(server, did, kCallWarnType, send_times)) return true;
    }
    return false;
  }
  // A pressed battery device is awake: it answers the call's connection.
  bool Ring(const std::string& key) {
    CameraPeer* peer = FindCamera(key);
    if (!peer) return false;
    if (peer->spec->type == kTypeWiredDoorbell) {
      if (!peer->p2p) return false;
      peer->p2p->PressDoorbell();
      return true;
    }
    if (!Sleeps(peer->spec->type)) return false;
    Wake(*peer);
    return peer->awake && RelayCall(peer->spec->did);
  }

  bool WvrAlarm(int channel, uint32_t type) {
    RecorderPeer& peer = Recorder("wvr");
    if (channel < 1 || channel > peers::SimWvrDevice::kChannels || !peer.p2p) return false;
    for (int i = 0; i < kWvrEventsPerAlarm; ++i) peer.wvr->RaiseRecorderAlarm(channel - 1, type);
    return true;
  }

  json Status() const {
    const CameraPeer& battery = CameraPeerOf("battery");
    const CameraPeer& doorbell = CameraPeerOf("doorbell");
    const CameraPeer& camera = CameraPeerOf("camera");
    json registers = json::array(), wakes = json::array();
    for (int server = 0; server < 3; ++server) {
      registers.push_back(RelayCount(server, kWireRegister, battery.spec->did));
      wakes.push_back(RelayCount(server, kWireWakeUp, battery.spec->did));
    }
    json sessions = json::object();
    for (const auto& peer : cameras_) sessions[peer->spec->key] = peer->p2p ? peer->p2p->SessionsAccepted() : 0;
    for (const auto& peer : recorders_) sessions[peer->spec->key] = peer->p2p ? peer->p2p->Sessions() : 0;
    std::vector<std::string> rendezvous;
    for (const auto& [address, server] : rendezvous_) rendezvous.push_back(address);
    return {{"relay_register", registers},
            {"relay_wake", wakes},
            {"battery_unicast_wakes", battery.wake->UnicastWakes()},
            {"battery_broadcast_wakes", battery.wake->BroadcastWakes()},
            {"battery_other_packets", battery.wake->OtherPackets()},
            {"battery_awake", battery.awake},
            {"doorbell_unicast_wakes", doorbell.wake->UnicastWakes()},
            {"doorbell_broadcast_wakes", doorbell.wake->BroadcastWakes()},
            {"doorbell_awake", doorbell.awake},
            {"doorbell_door", doorbell.camera->CountLog("serial_transparent.cgi")},
            {"doorbell_voice_messages", doorbell.camera->CountLog("bat_door_control.cgi")},
            {"camera_snapshots", camera.camera->CountLog("snapshot.cgi")},
            {"camera_live_streams", camera.camera->CountLog("livestream.cgi")},
            {"camera_p2p_sessions", camera.p2p ? camera.p2p->SessionsAccepted() : 0},
            {"camera_rendezvous", camera.rendezvous},
            {"p2p_sessions", sessions},
            {"rendezvous_servers", rendezvous},
            {"search_probes", search_.Probes()},
            {"new_device_joined", new_device_.Joined()},
            {"wvr_live_streams", Recorder("wvr").wvr->Requests("livestream.cgi")},
            {"push_requests", push_.Summary()}};
  }

 private:
  static json Describe(const char* key, const char* name, int type, const char* did, const char* address, int port) {
    return {{"key", key}, {"name", name},   {"type", type},           {"did", did},
            {"address", address}, {"port", port}, {"sleeps", Sleeps(type)}};
  }

  CameraPeer* FindCamera(const std::string& key) {
    for (auto& peer : cameras_) {
      if (key == peer->spec->key) return peer.get();
    }
    return nullptr;
  }
  const CameraPeer& CameraPeerOf(const std::string& key) const {
    for (const auto& peer : cameras_) {
      if (key == peer->spec->key) return *peer;
    }
    std::abort();  // the keys above are the world's own
  }
  sc::SimCamera& Camera(const std::string& key) { return *FindCamera(key)->camera; }
  RecorderPeer& Recorder(const std::string& key) const {
    for (const auto& peer : recorders_) {
      if (key == peer->spec->key) return *peer;
    }
    std::abort();
  }

  bool StartLan(CameraPeer& peer) {
    if (!peer.lan_up) peer.lan_up = peer.lan->Start(peer.spec->address, kCameraPort);
    return peer.lan_up;
  }

  void Wake(CameraPeer& peer) {
    if (peer.awake) return;
    peer.awake = true;
    SetSearchAnswers();
    if (!StartLan(peer)) fprintf(stderr, "%s cannot listen on its port\n", peer.spec->did);
    std::string error;
    if (!peer.rendezvous.empty() && !StartCameraP2p(peer, &error)) {
      fprintf(stderr, "%s: its P2P side does not start: %s\n", peer.spec->did, error.c_str());
    }
  }

  bool StartCameraP2p(CameraPeer& peer, std::string* error) {
    if (peer.p2p) return true;
    sc::P2PServerOptions p2p;
    p2p.servers = peer.rendezvous;
    p2p.run_servers = false;
    p2p.listen_address = peer.spec->address;
    auto side = std::make_unique<sc::P2PServer>(*peer.camera, p2p);
    if (!side->Start(error)) {
      side->Stop();
      return false;
    }
    peer.p2p = std::move(side);
    return true;
  }

  // Rendezvous servers on these addresses, each started once; they list the
  // world's P2P relay.
  bool RunRendezvous(const std::vector<std::string>& addresses, std::string* error) {
    for (const std::string& address : addresses) {
      if (rendezvous_.count(address)) continue;
      peers::RendezvousConfig config;
      config.address = address;
      config.relays = {p2p_relay_->HelloEndpoint()};
      auto server = std::make_unique<peers::RendezvousServer>(config);
      if (!server->Start(error)) return false;
      rendezvous_[address] = std::move(server);
    }
    return true;
  }

  // Every device on the home's network answers the LAN search (a battery
  // device only while it is awake), the one not added yet last; the new
  // camera joins them once it is set up.
  void SetSearchAnswers() {
    std::vector<std::vector<uint8_t>> answers;
    const auto add = [&](int n, const char* address, uint16_t port, const char* did, const char* name, int type,
                         bool fresh = false) {
      peers::SearchResponderPeer::Device device;
      device.ip = address;
      MacOf(n, device.mac);
      device.port = port;
      device.did = did;
      device.name = name;
      device.smart_connect = fresh ? 1 : 0;
      device.type = static_cast<uint8_t>(type);
      answers.push_back(peers::SearchResponderPeer::EncodeAnswer(device));
    };
    std::vector<std::pair<int, int>> order;  // (list order, place in cameras_ or 100 + place in recorders_)
    for (size_t i = 0; i < cameras_.size(); ++i) {
      const CameraPeer& peer = *cameras_[i];
      if (peer.wake && !peer.awake) continue;
      order.emplace_back(peer.spec->in_home ? peer.spec->order : 1000, static_cast<int>(i));
    }
    for (size_t i = 0; i < recorders_.size(); ++i) order.emplace_back(recorders_[i]->spec->order, 100 + static_cast<int>(i));
    std::sort(order.begin(), order.end());
    for (const auto& [place, which] : order) {
      if (which >= 100) {
        const RecorderSpec& spec = *recorders_[static_cast<size_t>(which - 100)]->spec;
        add(which, spec.address, kWvrPort, spec.did, spec.name, spec.type);
      } else {
        const CameraSpec& spec = *cameras_[static_cast<size_t>(which)]->spec;
        add(which, spec.address, kCameraPort, spec.did, spec.name, spec.type);
      }
    }
    if (new_device_.Joined()) add(kNewDeviceMac, kNewDeviceAddress, kCameraPort, kNewDeviceDid, kNewDeviceName, kTypeCamera, true);
    search_.SetAnswers(std::move(answers));
  }

  // Well-formed packets of `command` that name the device.
  size_t RelayCount(int server, uint32_t command, const char* did) const {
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
  std::vector<std::unique_ptr<CameraPeer>> cameras_;
  std::vector<std::unique_ptr<RecorderPeer>> recorders_;
  std::map<std::string, std::unique_ptr<peers::RendezvousServer>> rendezvous_;
  std::unique_ptr<peers::RelayServer> p2p_relay_;
  peers::RelayServerPeer relay_;
  peers::PushServerPeer push_;
  peers::SearchResponderPeer search_;
  peers::NewDevicePeer new_device_;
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
  const std::string camera_did = world.Ready().at("camera").value("did", "");

  std::string pending;
  for (;;) {
    world.WakeWhenAsked();
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, 20) <= 0) continue;
    char buffer[512];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof(buffer));
    if (n <= 0) break;  // the app went away
    pending.append(buffer, static_cast<size_t>(n));
    bool quit = false;
    for (size_t end; !quit && (end = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      std::istringstream words(line);
      std::string command, first, second;
      words >> command >> first >> second;
      bool ok = false;
      std::string why = "unknown command";
      if (command == "p2p") {
        ok = world.GiveP2p(first, second, &why);
      } else if (command == "camera-p2p") {
        ok = world.GiveP2p(camera_did, first, &why);
      } else if (command == "alarm") {
        ok = world.Alarm(first.empty() ? "camera" : first);
        why = "no camera " + first;
      } else if (command == "ring") {
        ok = world.Ring(first);
        why = "no doorbell " + first + " that can ring now";
      } else if (command == "battery-call") {
        ok = world.RelayCall(world.Ready().at("battery").value("did", "").c_str());
        why = "no relay server heard from the phone";
      } else if (command == "doorbell-call") {
        ok = world.Ring("doorbell");
        why = "no relay server heard from the phone";
      } else if (command == "wvr-alarm") {
        ok = world.WvrAlarm(std::atoi(first.c_str()), static_cast<uint32_t>(std::atoi(second.c_str())));
        why = "no WVR channel " + first + " on P2P";
      } else if (command == "status") {
        world.WakeWhenAsked();
        Reply(out, "status", world.Status());
        continue;
      } else if (command == "quit") {
        quit = true;
        continue;
      }
      if (ok) {
        Reply(out, "ok", {{"command", command}});
      } else {
        Reply(out, "error", {{"command", command}, {"error", why}});
      }
    }
    if (quit) break;
  }
  world.Stop();
  Reply(out, "bye", json::object());
  return 0;
}
