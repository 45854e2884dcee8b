// The main job: the device model run headless against simulated devices on
// loopback, step by step (see scenario.h). Run it inside a network
// namespace of its own (scripts/demo does), so nothing leaves the machine:
//   scripts/netns-run build/tools/qvt_demo/qvt_demo [--home DIR]
//       [--camera-link p2p|lan] [--record-seconds N] [--size WIDTHxHEIGHT]
//       [--peers PROGRAM]
// Exits 0 when every step was done. The home (default out/demo) is emptied
// first; the libraries' own log goes to the file of the same name with
// ".log" beside it (out/demo.log).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/log.h"
#include "tools/qvt_demo/scenario.h"

namespace {

int Usage() {
  fprintf(stderr,
          "usage: qvt_demo [--home DIR] [--camera-link p2p|lan] [--record-seconds N]\n"
          "                [--size WIDTHxHEIGHT] [--peers PROGRAM]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const fs::path self = fs::canonical("/proc/self/exe");
  qvt::demo::DemoOptions options;
  options.home = fs::current_path() / "out" / "demo";
  options.peers_program = self.parent_path().parent_path() / "qvt_demo_peers" / "qvt_demo_peers";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    if (arg == "--home") {
      options.home = fs::absolute(value);
    } else if (arg == "--camera-link") {
      if (value == "lan") {
        options.camera_link = qvt::demo::CameraLink::kLan;
      } else if (value == "p2p") {
        options.camera_link = qvt::demo::CameraLink::kP2p;
      } else {
        return Usage();
      }
    } else if (arg == "--record-seconds") {
      const int seconds = atoi(value.c_str());
      if (seconds < 1 || seconds > 600) return Usage();
      options.record_length = std::chrono::seconds(seconds);
    } else if (arg == "--size") {
      options.peers_args.insert(options.peers_args.end(), {"--size", value});
    } else if (arg == "--peers") {
      options.peers_program = fs::absolute(value);
    } else {
      return Usage();
    }
  }

  std::error_code ec;
  fs::create_directories(options.home.parent_path(), ec);
  const fs::path log = options.home.parent_path() / (options.home.filename().string() + ".log");
  options.app_log = log;
  // A fresh log for each run.
  std::filesystem::remove(log, ec);
  // The libraries' lines go to the log; the report keeps standard output.
  FILE* library_log = fopen(log.c_str(), "ae");
  if (!library_log) {
    fprintf(stderr, "qvt_demo: cannot write %s\n", log.c_str());
    return 1;
  }
  fchmod(fileno(library_log), 0600);
  qvt::SetLogSink(&qvt::WriteLogLineToStream, library_log);
  setvbuf(stdout, nullptr, _IOLBF, 0);
  const qvt::demo::DemoReport report = qvt::demo::RunDemo(options, stdout);
  fflush(nullptr);
  // Leave without running the destructors of the process-wide singletons,
  // which live on by design.
  _exit(report.ok() ? 0 : 1);
}
