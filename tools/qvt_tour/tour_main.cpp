// The screenshot tour of the app (scripts/demo): the world of simulated
// devices and servers (tools/qvt_demo_peers) starts, a new home is seeded
// with its devices through the device manager, and the app (qvt, headless)
// is driven by the tour scripts, one stop at a time. Run it in a network
// namespace of its own (scripts/demo does), so nothing leaves the machine:
//   qvt_tour --home out/demo --qvt build/app/main/qvt
//            --peers build/tools/qvt_demo_peers/qvt_demo_peers --tour scripts/tour
// The scripts (*.tour, in name order) hold the terminal's commands
// (tools/terminal: tap, drag, expect, wait...; the app's: background,
// foreground, devices, open) and two of the tour's own:
//   stop NAME TITLE     a picture of the screen in <home>/shots/NN-NAME.png,
//                       printed as a stop of the tour
//   world COMMAND       a command to the world (alarm, battery-call...), once
//                       the app has run everything before it
// The first command that fails ends the tour with status 1 and says where.
// The app's whole output stays in <home>/tour.log.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "device/device_codes.h"
#include "device/device_manager.h"
#include "device/media_layout.h"
#include "platform/core/image.h"
#include "p2p/init_string.h"
#include "platform/core/files.h"
#include "sdk/camera/camera_api_types.h"
#include "sdk/common/did_family.h"
#include "sdk/wvr/nas_api_types.h"
#include "tools/qvt_demo/library_log.h"
#include "tools/qvt_demo/peer_world.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using SteadyClock = std::chrono::steady_clock;

constexpr char kHomeMarker[] = ".qvt-tour-home";
// Bound on how long the app may take over what came before a marker (the
// tour's own waits included).
constexpr int kMarkerLimitMs = 120000;

struct Options {
  fs::path home;
  fs::path qvt;
  fs::path peers;
  fs::path tour;
  std::string language = "en-GB";
};

int Usage() {
  std::fprintf(stderr,
               "usage: qvt_tour --home DIR --qvt PROGRAM --peers PROGRAM --tour DIR [--language LANG]\n");
  return 2;
}

// The tour's home is emptied at each run; only a folder a tour made (or an
// empty or missing one) may be.
bool PrepareHome(const fs::path& home, std::string* error) {
  std::error_code ec;
  if (fs::exists(home, ec)) {
    const bool empty = fs::is_directory(home, ec) && fs::is_empty(home, ec);
    if (!empty && !fs::exists(home / kHomeMarker, ec)) {
      *error = home.string() + " is not empty and is not a tour's home; choose another folder";
      return false;
    }
    fs::remove_all(home, ec);
  }
  if (!qvt::CreateFolder(home / "shots", &ec) || !qvt::WriteFileAtomically(home / kHomeMarker, std::string_view{})) {
    *error = "cannot create " + home.string();
    return false;
  }
  return true;
}

// A relay that registers nothing: the seeding store only.
class NoRelay : public qvt::BatteryRelay {
 public:
  void AddDeviceIDtoServer(std::string_view) override {}
  void WakeUpDevice(std::string_view, std::string_view) override {}
};

// A picture for the seeded snapshots: diagonal bands in the colours of
// `seed`, drawn here.
qvt::Image Bands(int width, int height, int seed) {
  qvt::Image image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &image.pixels[(static_cast<size_t>(y) * width + x) * 3];
      const bool band = ((x + y) / 32) % 2 == 0;
      p[0] = static_cast<uint8_t>(band ? 40 + 60 * seed : 235);
      p[1] = static_cast<uint8_t>(band ? 120 : 190 - 30 * seed);
      p[2] = static_cast<uint8_t>(band ? 210 - 40 * seed : 80);
    }
  }
  return image;
}

// The camera's snapshots and a local recording, as the live view stores
// them, so the record browser has every phone list to show; the alarm
// comes from the world during the tour. The recording is made with
// ffmpeg's test source and left out when ffmpeg fails.
void SeedRecords(qvt::QVTDeviceManager& manager, int32_t camera, const std::string& name) {
  namespace layout = qvt::DeviceMediaLayout;
  const auto now = std::chrono::system_clock::now();
  for (int i = 0; i < 2; ++i) {
    const layout::Stamp stamp = layout::StampAt(now - std::chrono::minutes(30 * (i + 1)));
    layout::EnsureDayFolder(camera, stamp);
    const std::string relative = layout::Snapshot(camera, stamp);
    const auto jpeg = qvt::EncodeJpeg(Bands(i == 0 ? 1280 : 640, i == 0 ? 720 : 480, i), 85);
    if (jpeg && qvt::WriteFileAtomically(layout::FullPath(relative), std::span<const uint8_t>(*jpeg))) {
      manager.InsertSnapshotMsg(camera, relative, name);
    }
  }
  const layout::Stamp stamp = layout::StampAt(now - std::chrono::hours(2));
  layout::EnsureDayFolder(camera, stamp);
  const std::string relative = layout::LocalRecord(camera, stamp);
  const std::string command =
      "ffmpeg -v error -y -f lavfi -i testsrc=duration=2:size=320x240:rate=10 -c:v libx264 -preset ultrafast "
      "-pix_fmt yuv420p '" + layout::FullPath(relative).string() + "' </dev/null";
  if (std::system(command.c_str()) == 0) {
    const std::string day = stamp.day;
    const std::string time = day + " " + stamp.time.substr(8, 2) + ":" + stamp.time.substr(10, 2) + ":" +
                             stamp.time.substr(12, 2);
    manager.InsertLocalRecordMsg(camera, time, time, relative, 0, name);
  }
}

// The world's devices, stored as the add screen stores them: the camera by
// its DID (P2P), the WVR by its address, the battery camera by its DID.
bool SeedHome(const fs::path& app_home, const json& world, std::string* detail) {
  qvt::AppPaths::SetHome(app_home);
  NoRelay relay;
  qvt::DeviceManagerServices services;
  services.relay = &relay;
  qvt::QVTDeviceManager manager(services);
  manager.InitLib();
  const std::string user = world.value("user", "");
  const std::string password = world.value("password", "");
  const json& camera = world.at("camera");
  const json& wvr = world.at("wvr");
  const json& battery = world.at("battery");
  const int32_t ids[] = {
      manager.AddDevice("Front door", camera.value("did", ""), "", 0, user, password, kCameraLinkP2p,
                        qvt::kDeviceCamera),
      manager.AddDevice("Garage WVR", wvr.value("did", ""), wvr.value("address", ""), wvr.value("port", 0), user,
                        password, kNasLinkTcp, qvt::kDeviceWVR),
      manager.AddDevice("Garden battery camera", battery.value("did", ""), battery.value("address", ""),
                        battery.value("port", 0), user, password, kCameraLinkTcp, qvt::kDeviceBatteryCamera),
  };
  if (ids[0] > 0) SeedRecords(manager, ids[0], "Front door");
  manager.stopAllDevice();
  manager.UnInitLib();
  for (int32_t id : ids) {
    if (id < 0) {
      *detail = "the device manager refused a device (" + std::to_string(id) + ")";
      return false;
    }
  }
  *detail = "camera " + camera.value("did", "") + " by DID, WVR " + wvr.value("did", "") + " at " +
            wvr.value("address", "") + ", battery camera " + battery.value("did", "");
  return true;
}

// The app's settings: the world's relay servers, push server and ports.
json SettingsFor(const json& world) {
  json settings = {{"relay",
                    {{"servers", world.at("relay").at("hosts")},
                     {"port", world.at("relay").value("port", 20000)},
                     {"wake_port", world.at("battery").value("wake_port", 9100)}}},
                   // The phone is on a Wi-Fi network for the setup screens.
                   {"wifi", {{"network_name", "HomeNet"}}}};
  if (world.contains("push")) {
    settings["push_server"] = {{"hosts", world.at("push").at("hosts")}, {"port", world.at("push").value("port", 20020)}};
  }
  return settings;
}

// The camera's P2P side runs the rendezvous servers that the app's DID
// family table names for its DID.
bool StartCameraP2p(qvt::demo::PeerWorld& world, const std::string& did, std::string* error) {
  char init_string[kInitServerBufferSize] = {};
  P2PServerNames names;
  if (GetInitServerByDID(did.c_str(), init_string) < 0 || p2p_init_string_servers(init_string, &names) < 1) {
    *error = "the app knows no rendezvous servers for " + did;
    return false;
  }
  std::string servers;
  for (int i = 0; i < names.count; ++i) servers += (i ? "," : "") + std::string(names.names[i]);
  return world.Ask("camera-p2p " + servers, 20000, error).has_value();
}

// The app as a child process: commands on its input, its output read line
// by line and copied to the transcript.
class App {
 public:
  ~App() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

  bool Start(const std::vector<std::string>& argv, const fs::path& transcript, std::string* error) {
    // The transcript may show a password the tour had shown on screen: it
    // is its owner's only, like the app's other logs.
    const int fd = open(transcript.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || fchmod(fd, 0600) != 0) {
      if (fd >= 0) close(fd);
      *error = "cannot create " + transcript.string();
      return false;
    }
    close(fd);
    log_.open(transcript);
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
      *error = "no pipe";
      return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
    if (spawned != 0) {
      pid_ = -1;
      *error = "cannot run " + argv[0];
      return false;
    }
    return true;
  }

  bool Send(const std::string& line) {
    const std::string text = line + "\n";
    return write(to_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }

  // Reads until a line equal to `marker`; false when the app ended first or
  // the limit passed. Lines on the way are kept in `recent`.
  bool AwaitLine(const std::string& marker, int limit_ms) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(limit_ms);
    for (;;) {
      for (size_t nl; (nl = buffered_.find('\n')) != std::string::npos;) {
        std::string line = buffered_.substr(0, nl);
        buffered_.erase(0, nl + 1);
        log_ << line << '\n';
        recent_.push_back(line);
        if (recent_.size() > 12) recent_.erase(recent_.begin());
        if (line == marker) return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
      if (left <= 0) return false;
      pollfd p{from_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000))) <= 0) continue;
      char chunk[4096];
      const ssize_t n = read(from_, chunk, sizeof(chunk));
      if (n <= 0) return false;  // the app ended
      buffered_.append(chunk, static_cast<size_t>(n));
    }
  }

  // Sends "quit" and waits for the app's exit status.
  int Quit() {
    Send("quit");
    AwaitLine("bye", 30000);
    close(to_);
    to_ = -1;
    int status = 0;
    for (int i = 0; i < 500 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(20 * 1000);
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      pid_ = -1;
      return -1;
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The last lines the app said (why a marker never came).
  std::string Recent() const {
    std::string text;
    for (const std::string& l : recent_) {
      if (l.rfind("  ", 0) == 0) continue;  // the screen's rows
      text += "    | " + l + "\n";
    }
    return text;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::string buffered_;
  std::vector<std::string> recent_;
  std::ofstream log_;
};

std::vector<fs::path> TourFiles(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (entry.path().extension() == ".tour") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    if (arg == "--home") {
      o.home = fs::absolute(value);
    } else if (arg == "--qvt") {
      o.qvt = fs::absolute(value);
    } else if (arg == "--peers") {
      o.peers = fs::absolute(value);
    } else if (arg == "--tour") {
      o.tour = fs::absolute(value);
    } else if (arg == "--language") {
      o.language = value;
    } else {
      return Usage();
    }
  }
  if (o.home.empty() || o.qvt.empty() || o.peers.empty() || o.tour.empty()) return Usage();

  std::string error;
  if (!PrepareHome(o.home, &error)) {
    std::fprintf(stderr, "qvt_tour: %s\n", error.c_str());
    return 1;
  }
  // Our own report on standard output; the libraries' lines to a log.
  FILE* out = qvt::demo::SeparateLibraryLog(o.home / "tour-libraries.log");
  if (!out) return 1;
  const auto fail = [&](const std::string& why) {
    std::fprintf(out, "FAILED: %s\n", why.c_str());
    return 1;
  };

  std::fprintf(out, "qvt tour: the app against simulated devices on loopback\n");
  qvt::demo::PeerWorld world;
  if (!world.Start(o.peers, {"--log", (o.home / "peers.log").string()}, 20000, &error)) {
    return fail("the simulated world does not start: " + error);
  }
  const json& ready = world.ready();
  if (!ready.contains("camera") || !ready.contains("wvr") || !ready.contains("battery") || !ready.contains("relay")) {
    return fail("the world's description is incomplete: " + ready.dump());
  }
  if (!StartCameraP2p(world, ready.at("camera").value("did", ""), &error)) {
    return fail("the camera's P2P side does not start: " + error);
  }
  std::string detail;
  if (!SeedHome(o.home / "app", ready, &detail)) return fail("seeding the home: " + detail);
  std::fprintf(out, "home %s seeded: %s\n", (o.home / "app").c_str(), detail.c_str());
  const fs::path settings = o.home / "settings.json";
  if (!qvt::WriteFileAtomically(settings, SettingsFor(ready).dump(2))) return fail("cannot write " + settings.string());

  App app;
  if (!app.Start({o.qvt.string(), "--home", (o.home / "app").string(), "--settings", settings.string(), "--headless",
                  "--exit-on-error", "--language", o.language},
                 o.home / "tour.log", &error)) {
    return fail(error);
  }

  int stops = 0;
  int markers = 0;
  const auto sync = [&](const std::string& where) -> bool {
    const std::string marker = "@sync " + std::to_string(++markers);
    app.Send("echo " + marker);
    if (app.AwaitLine(marker, kMarkerLimitMs)) return true;
    std::fprintf(out, "FAILED at %s; the app said:\n%s", where.c_str(), app.Recent().c_str());
    return false;
  };
  for (const fs::path& file : TourFiles(o.tour)) {
    std::ifstream in(file);
    int line_number = 0;
    for (std::string raw; std::getline(in, raw);) {
      ++line_number;
      const std::string line = Trim(raw);
      if (line.empty() || line[0] == '#') continue;
      const std::string where = file.filename().string() + ":" + std::to_string(line_number);
      std::istringstream words(line);
      std::string command;
      words >> command;
      std::string rest;
      std::getline(words >> std::ws, rest);
      if (command == "stop") {
        std::istringstream parts(rest);
        std::string name;
        parts >> name;
        std::string title;
        std::getline(parts >> std::ws, title);
        char number[16];
        std::snprintf(number, sizeof(number), "%02d", ++stops);
        const fs::path shot = o.home / "shots" / (std::string(number) + "-" + name + ".png");
        app.Send("shot " + shot.string());
        if (!sync(where)) return 1;
        if (qvt::FileSize(shot) == 0) return fail(where + ": no picture in " + shot.string());
        std::fprintf(out, "%s. %s\n    %s\n", number, title.c_str(), shot.c_str());
      } else if (command == "world") {
        if (!sync(where)) return 1;
        if (!world.Ask(rest, 20000, &error)) return fail(where + ": the world refused \"" + rest + "\": " + error);
      } else {
        app.Send(line);
      }
    }
  }
  if (!sync("the end of the tour")) return 1;
  const int status = app.Quit();
  world.Quit();
  if (status != 0) return fail("the app ended with status " + std::to_string(status));
  std::fprintf(out, "%d stops; pictures in %s, the app's output in %s\n", stops, (o.home / "shots").c_str(),
               (o.home / "tour.log").c_str());
  return 0;
}
