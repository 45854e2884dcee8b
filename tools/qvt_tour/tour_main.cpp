// The screenshot tour of the app (scripts/demo): the world of simulated
// devices and servers (tools/qvt_demo_peers) starts, a new home is seeded
// with its devices through the device manager, as the app's add form adds
// them (by DID over P2P, with their type and login), and the app (qvt,
// headless) is driven by the tour scripts, one stop at a time. Run it in a
// network namespace of its own (scripts/demo does), so nothing leaves the
// machine:
//   qvt_tour --home out/demo --qvt build/app/main/qvt
//            --peers build/tools/qvt_demo_peers/qvt_demo_peers --tour scripts/tour
// The scripts (*.tour, in name order) hold the terminal's commands
// (tools/terminal: tap, drag, expect, wait...; the app's: background,
// foreground, devices, open) and three of the tour's own:
//   stop NAME TITLE     a picture of the screen in <home>/shots/NN-NAME.png,
//                       printed as a stop of the tour
//   world COMMAND       a command to the world (alarm, ring...), once the app
//                       has run everything before it
//   online SECONDS      waits until every device of the home reads "Online"
//                       on the device list ("Sleeping" will do for a battery
//                       device), failing unless that holds within SECONDS of
//                       the app's start or of its last "foreground"
//   online INDEX SECONDS
//                       waits until the device at INDEX of the list is
//                       online, failing after SECONDS
// "{password}" in a line stands for the password of the world's devices.
// The first command that fails ends the tour with status 1 and says where;
// each file's time is printed when it ends. The app's whole output stays in
// <home>/tour.log.
//
// With --window (and a display) there is no tour: the same world and home
// start, the app opens in its desktop window for a person to use, and the
// world stops when the window closes. Lines typed meanwhile go to the world
// (ring doorbell, alarm, wvr-alarm 2...), answered on the terminal:
//   qvt_tour --window --home out/window --qvt ... --peers ...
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
#include <regex>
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

// The add form's link mode: every device it adds is reached by its DID.
constexpr int32_t kAddFormLinkMode = kCameraLinkP2p;
static_assert(static_cast<int>(kCameraLinkP2p) == static_cast<int>(kNasLinkP2p));

struct Options {
  fs::path home;
  fs::path qvt;
  fs::path peers;
  fs::path tour;
  std::string language = "en-GB";
  bool window = false;
};

int Usage() {
  std::fprintf(stderr,
               "usage: qvt_tour --home DIR --qvt PROGRAM --peers PROGRAM --tour DIR [--language LANG]\n"
               "       qvt_tour --window --home DIR --qvt PROGRAM --peers PROGRAM [--language LANG]\n");
  return 2;
}

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    if (const char* v = std::getenv(name); v && *v) return true;
  }
  return false;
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

// The home's devices, stored as the add form stores them: name, DID, type
// and login, no address, reached by the DID over P2P.
bool SeedHome(const fs::path& app_home, const json& world, std::string* detail) {
  qvt::AppPaths::SetHome(app_home);
  NoRelay relay;
  qvt::DeviceManagerServices services;
  services.relay = &relay;
  qvt::QVTDeviceManager manager(services);
  manager.InitLib();
  const std::string user = world.value("user", "");
  const std::string password = world.value("password", "");
  std::string refused;
  std::string listed;
  for (const json& device : world.at("home")) {
    const std::string name = device.value("name", "");
    const int32_t id = manager.AddDevice(name, device.value("did", ""), "", 0, user, password, kAddFormLinkMode,
                                         device.value("type", -1));
    if (id < 0 && refused.empty()) refused = name + " (" + std::to_string(id) + ")";
    if (id > 0 && device.value("key", "") == "camera") SeedRecords(manager, id, name);
    listed += (listed.empty() ? "" : ", ") + name + " (type " + std::to_string(device.value("type", -1)) + ")";
  }
  manager.stopAllDevice();
  manager.UnInitLib();
  if (!refused.empty()) {
    *detail = "the device manager refused " + refused;
    return false;
  }
  *detail = listed + ", each by its DID";
  return true;
}

// The app's settings: the world's relay servers, push server and ports.
json SettingsFor(const json& world) {
  json settings = {{"relay",
                    {{"servers", world.at("relay").at("hosts")},
                     {"port", world.at("relay").value("port", 20000)},
                     {"wake_port", world.at("battery").value("wake_port", 9100)}}},
                   // The phone is on a Wi-Fi network for the setup screens,
                   // whose signals reach the world's new camera on loopback.
                   {"wifi", {{"network_name", "HomeNet"}}},
                   {"provisioning", {{"to_loopback", true}}}};
  if (world.contains("push")) {
    settings["push_server"] = {{"hosts", world.at("push").at("hosts")}, {"port", world.at("push").value("port", 20020)}};
  }
  return settings;
}

// A device's P2P side logs in with the rendezvous servers the app asks for
// its DID: its DID family's, else those of the P2P library's start.
bool GiveP2p(qvt::demo::PeerWorld& world, const std::string& did, std::string* error) {
  char family_init[kInitServerBufferSize] = {};
  const std::string init =
      GetInitServerByDID(did.c_str(), family_init) >= 0 ? std::string(family_init) : DefaultCameraInitString();
  P2PServerNames names;
  if (p2p_init_string_servers(init.c_str(), &names) < 1) {
    *error = "the app knows no rendezvous servers for " + did;
    return false;
  }
  std::string servers;
  for (int i = 0; i < names.count; ++i) servers += (i ? "," : "") + std::string(names.names[i]);
  return world.Ask("p2p " + did + " " + servers, 20000, error).has_value();
}

// "i: NAME (DID, type T) status S" lines of the app's "devices": the names
// of the devices that do not read "Online" yet (a battery device may read
// "Sleeping"; `only`: that device alone, and online); nothing when no line
// was found at all.
std::optional<std::string> NotYetThere(const std::vector<std::string>& lines, int only = -1) {
  static const std::regex kLine(R"((\d+): (.*) \(([^,]*), type (-?\d+)\) status (-?\d+))");
  bool any = false;
  std::string waiting;
  for (const std::string& line : lines) {
    std::smatch m;
    if (!std::regex_search(line, m, kLine)) continue;
    if (only >= 0 && std::stoi(m[1]) != only) continue;
    any = true;
    const int type = std::stoi(m[4]);
    const int status = std::stoi(m[5]);
    const bool battery = qvt::IsBatteryDeviceType(type);
    const std::string_view label = qvt::StatusLabelKey(status, battery);
    // One device: online for good (a battery device reads "Online" while
    // it still checks its login, when a tap opens nothing yet).
    const bool there = only >= 0 ? status == qvt::kStatusOnline
                                 : label == "loc_DeviceStatusConnected" || (battery && label == "loc_Dormancy");
    if (!there) waiting += (waiting.empty() ? "" : ", ") + m[2].str() + " (status " + m[5].str() + ")";
  }
  if (!any) return std::nullopt;
  return waiting;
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
  // the limit passed. Lines on the way are kept in `recent` (and in `said`).
  bool AwaitLine(const std::string& marker, int limit_ms, std::vector<std::string>* said = nullptr) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(limit_ms);
    for (;;) {
      for (size_t nl; (nl = buffered_.find('\n')) != std::string::npos;) {
        std::string line = buffered_.substr(0, nl);
        buffered_.erase(0, nl + 1);
        log_ << line << '\n';
        if (said) said->push_back(line);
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

// The window for a person: the app with its desktop window against the
// world until the window closes. Lines typed on the terminal go to the world
// ("app LINE" to the app's own terminal, whose answers join its output).
int RunWindow(const Options& o, qvt::demo::PeerWorld& world, const fs::path& settings, FILE* out) {
  const fs::path log = o.home / "window.log";
  int to_app[2];
  if (pipe2(to_app, O_CLOEXEC) != 0) {
    std::fprintf(out, "FAILED: no pipe\n");
    return 1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_app[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  const std::vector<std::string> argv = {o.qvt.string(), "--home", (o.home / "app").string(), "--settings",
                                         settings.string(), "--language", o.language};
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(to_app[0]);
  if (spawned != 0) {
    close(to_app[1]);
    std::fprintf(out, "FAILED: cannot run %s\n", argv[0].c_str());
    return 1;
  }
  std::fprintf(out,
               "the app is open in its window (its output in %s); close the window to stop the world.\n"
               "Lines typed here go to the world (ring doorbell, ring wired-doorbell, alarm [KEY], wvr-alarm "
               "CHANNEL),\nor with \"app\" in front to the app's terminal (app devices, app screen)\n",
               log.c_str());
  std::fflush(out);
  bool input = true;
  std::string pending;
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (!input) {
      usleep(200 * 1000);
      continue;
    }
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char chunk[512];
    const ssize_t n = read(STDIN_FILENO, chunk, sizeof(chunk));
    if (n <= 0) {
      input = false;
      continue;
    }
    pending.append(chunk, static_cast<size_t>(n));
    for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
      const std::string line = Trim(pending.substr(0, nl));
      pending.erase(0, nl + 1);
      if (line.empty()) continue;
      if (line.rfind("app ", 0) == 0) {
        const std::string text = line.substr(4) + "\n";
        if (write(to_app[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
          std::fprintf(out, "app: %s not sent\n", line.c_str() + 4);
        }
        continue;
      }
      std::string why;
      if (world.Ask(line, 20000, &why)) {
        std::fprintf(out, "world: %s done\n", line.c_str());
      } else {
        std::fprintf(out, "world: %s refused: %s\n", line.c_str(), why.c_str());
      }
      std::fflush(out);
    }
  }
  close(to_app[1]);
  const bool clean = world.Quit();
  std::fprintf(out, "the window closed; the world %s\n", clean ? "stopped" : "was stopped");
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--window") {
      o.window = true;
      continue;
    }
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
  if (o.home.empty() || o.qvt.empty() || o.peers.empty() || (o.tour.empty() && !o.window)) return Usage();
  if (o.window && !HasDisplay()) {
    std::fprintf(stderr,
                 "qvt_tour: no display (neither DISPLAY nor WAYLAND_DISPLAY is set), so no window can open.\n"
                 "Without --window the demo runs the app's screenshot tour headless instead.\n");
    return 2;
  }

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

  std::fprintf(out, "qvt %s: the app against simulated devices on loopback\n", o.window ? "window" : "tour");
  qvt::demo::PeerWorld world;
  if (!world.Start(o.peers, {"--log", (o.home / "peers.log").string()}, 20000, &error)) {
    return fail("the simulated world does not start: " + error);
  }
  const json& ready = world.ready();
  if (!ready.contains("home") || !ready.at("home").is_array() || !ready.contains("extra") ||
      !ready.contains("relay") || !ready.contains("battery")) {
    return fail("the world's description is incomplete: " + ready.dump());
  }
  std::vector<std::string> dids;
  for (const json& device : ready.at("home")) dids.push_back(device.value("did", ""));
  dids.push_back(ready.at("extra").value("did", ""));
  for (const std::string& did : dids) {
    if (!GiveP2p(world, did, &error)) return fail("the P2P side of " + did + " does not start: " + error);
  }
  std::string detail;
  if (!SeedHome(o.home / "app", ready, &detail)) return fail("seeding the home: " + detail);
  std::fprintf(out, "home %s seeded: %s\n", (o.home / "app").c_str(), detail.c_str());
  const fs::path settings = o.home / "settings.json";
  if (!qvt::WriteFileAtomically(settings, SettingsFor(ready).dump(2))) return fail("cannot write " + settings.string());
  if (o.window) return RunWindow(o, world, settings, out);

  App app;
  if (!app.Start({o.qvt.string(), "--home", (o.home / "app").string(), "--settings", settings.string(), "--headless",
                  "--exit-on-error", "--language", o.language},
                 o.home / "tour.log", &error)) {
    return fail(error);
  }
  // The moment the devices' online time is counted from: the app's start,
  // then its last return to the foreground.
  auto since = SteadyClock::now();
  std::string since_what = "the start";
  const std::string password = ready.value("password", "");

  int stops = 0;
  int markers = 0;
  const auto sync = [&](const std::string& where, std::vector<std::string>* said = nullptr) -> bool {
    const std::string marker = "@sync " + std::to_string(++markers);
    app.Send("echo " + marker);
    if (app.AwaitLine(marker, kMarkerLimitMs, said)) return true;
    std::fprintf(out, "FAILED at %s; the app said:\n%s", where.c_str(), app.Recent().c_str());
    return false;
  };
  // Every device (`index` < 0) from `since`, or the one at `index` from now.
  const auto online = [&](int index, double seconds, const std::string& where) -> bool {
    const auto from = index < 0 ? since : SteadyClock::now();
    const std::string from_what = index < 0 ? since_what : "the command";
    for (;;) {
      app.Send("devices");
      std::vector<std::string> said;
      if (!sync(where, &said)) return false;
      const double waited = std::chrono::duration<double>(SteadyClock::now() - from).count();
      const std::optional<std::string> waiting = NotYetThere(said, index);
      if (waiting && waiting->empty()) {
        if (index < 0) {
          std::fprintf(out, "    every device online (or asleep) %.1f s after %s\n", waited, from_what.c_str());
        }
        return true;
      }
      if (waited > seconds) {
        std::fprintf(out, "FAILED at %s: %.0f s after %s, not online yet: %s\n", where.c_str(), waited,
                     from_what.c_str(), waiting ? waiting->c_str() : "(no such device listed)");
        return false;
      }
      usleep(250 * 1000);
    }
  };
  const auto tour_start = SteadyClock::now();
  std::vector<std::pair<std::string, double>> times;
  for (const fs::path& file : TourFiles(o.tour)) {
    const auto file_start = SteadyClock::now();
    const int stops_before = stops;
    std::ifstream in(file);
    int line_number = 0;
    for (std::string raw; std::getline(in, raw);) {
      ++line_number;
      std::string line = Trim(raw);
      if (line.empty() || line[0] == '#') continue;
      for (size_t at; (at = line.find("{password}")) != std::string::npos;) line.replace(at, 10, password);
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
        const std::optional<json> answer = world.Ask(rest, 20000, &error);
        if (!answer) return fail(where + ": the world refused \"" + rest + "\": " + error);
        if (rest == "status") std::fprintf(out, "    world: %s\n", answer->dump().c_str());
      } else if (command == "online") {
        if (!sync(where)) return 1;
        std::istringstream numbers(rest);
        double first = 0, second = 0;
        numbers >> first;
        const bool one = static_cast<bool>(numbers >> second);
        if (!online(one ? static_cast<int>(first) : -1, one ? second : first, where)) return 1;
      } else {
        if (command == "foreground") {
          if (!sync(where)) return 1;
          since = SteadyClock::now();
          since_what = "the foreground (" + where + ")";
        }
        app.Send(line);
      }
    }
    if (!sync("the end of " + file.filename().string())) return 1;
    const double took = std::chrono::duration<double>(SteadyClock::now() - file_start).count();
    times.emplace_back(file.filename().string(), took);
    std::fprintf(out, "  -- %s: %d stops in %.1f s\n", file.filename().c_str(), stops - stops_before, took);
    std::fflush(out);
  }
  if (!sync("the end of the tour")) return 1;
  const double total = std::chrono::duration<double>(SteadyClock::now() - tour_start).count();
  const int status = app.Quit();
  world.Quit();
  if (status != 0) return fail("the app ended with status " + std::to_string(status));
  std::fprintf(out, "time per file:\n");
  for (const auto& [name, took] : times) std::fprintf(out, "  %-28s %6.1f s\n", name.c_str(), took);
  std::fprintf(out, "  %-28s %6.1f s\n", "the whole tour", total);
  std::fprintf(out, "%d stops; pictures in %s, the app's output in %s\n", stops, (o.home / "shots").c_str(),
               (o.home / "tour.log").c_str());
  return 0;
}
