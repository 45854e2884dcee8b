// Runs the simulated camera's LAN side on loopback until SIGINT or SIGTERM,
// and with --p2p its P2P side too.
//   sim_camera [--address 127.0.0.1] [--port 0] [--user admin] [--password admin]
//              [--did SIMC-000001-ABCDE] [--fps 15] [--width 320] [--height 180]
//              [--sizes-by-substream]
//              [--slow-ms N] [--trickle N] [--stall] [--close-early]
//              [--stall-streams-after N] [--close-streams-after N]
//              [--alarm-every-ms N] [--status-every-ms N]
//              [--oversize-after-ms N] [--max-frame-after-ms N]
//              [--snapshot-bytes N] [--quiet]
//              [--p2p] [--p2p-plain] [--p2p-no-servers] [--p2p-relay 127.x.x.x]
//              [--p2p-derived-key] [--p2p-servers-elsewhere] [--p2p-listen 127.x.x.x]
//              [--stamp-send-time] [--download-mib N] [--mjpeg]
// --p2p answers as the DID on its LAN search port, logged in with three
// rendezvous servers it runs on 127.0.0.1-3 (--p2p-no-servers: none); its
// answers are encrypted unless --p2p-plain; the command key is the built-in
// one of the client (--p2p-derived-key: derived from the DID).
// --p2p-servers-elsewhere logs in with the servers of another sim_camera
// instead of running them; its P2P side listens on 127.0.0.1 and hears LAN
// searches sent to 127.0.0.255, --p2p-listen binds it to another loopback
// address (several cameras on one host). --stamp-send-time puts the moment each
// live frame is written into its header (steady clock, for latency on one
// host); --download-mib adds a card file "download.dat" of N MiB, sent as
// file data when played back; --mjpeg streams JPEG pictures (frame type 3)
// instead of H.264.
// Prints "listening on ADDRESS:PORT" once the port is bound (and "p2p as
// DID" once the P2P side runs), then one line per request, stream and talk
// frame (credentials redacted).
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "testing/peers/sim_camera/lan_server.h"
#include "testing/peers/sim_camera/p2p_server.h"
#include "testing/peers/sim_camera/sim_camera.h"

namespace {

namespace sc = peers::sim_camera;

int Usage() {
  fprintf(stderr,
          "usage: sim_camera [--address 127.x.x.x] [--port N] [--user U] [--password P] [--did D]\n"
          "                  [--fps N] [--width N] [--height N] [--sizes-by-substream] [--slow-ms N] [--trickle N]\n"
          "                  [--stall] [--close-early] [--stall-streams-after N]\n"
          "                  [--close-streams-after N] [--alarm-every-ms N] [--status-every-ms N]\n"
          "                  [--oversize-after-ms N] [--max-frame-after-ms N]\n"
          "                  [--snapshot-bytes N] [--quiet]\n"
          "                  [--p2p] [--p2p-plain] [--p2p-no-servers] [--p2p-relay 127.x.x.x]\n"
          "                  [--p2p-derived-key] [--p2p-servers-elsewhere] [--p2p-listen 127.x.x.x]\n"
          "                  [--stamp-send-time] [--download-mib N] [--mjpeg]\n");
  return 2;
}

bool ToInt(const char* text, long* value) {
  char* end = nullptr;
  *value = strtol(text, &end, 10);
  return end && *end == '\0' && end != text;
}

}  // namespace

int main(int argc, char** argv) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  sc::SimCameraOptions options;
  options.echo_log = true;
  sc::Faults faults;
  std::string address = "127.0.0.1";
  long port = 0, alarm_every = 0, status_every = 0, oversize_after = -1, max_frame_after = -1;
  long snapshot_bytes = 0, download_mib = 0;
  bool p2p = false;
  sc::P2PServerOptions p2p_options;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    long v = 0;
    auto number = [&](long* out) {
      if (i + 1 >= argc || !ToInt(argv[i + 1], out)) return false;
      ++i;
      return true;
    };
    auto text = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    bool ok = true;
    if (option == "--address") ok = text(&address);
    else if (option == "--port") ok = number(&port) && port >= 0 && port <= 65535;
    else if (option == "--user") ok = text(&options.identity.admin_user);
    else if (option == "--password") ok = text(&options.identity.admin_password);
    else if (option == "--did") ok = text(&options.identity.device_id);
    else if (option == "--fps") ok = number(&v) && v > 0 && (options.media.fps = static_cast<int>(v));
    else if (option == "--width") ok = number(&v) && v >= 16 && (options.media.width = static_cast<int>(v));
    else if (option == "--height") ok = number(&v) && v >= 16 && (options.media.height = static_cast<int>(v));
    else if (option == "--sizes-by-substream") options.media.sizes_by_substream = true;
    else if (option == "--slow-ms") ok = number(&v) && v >= 0 && ((faults.answer_delay_ms = static_cast<int>(v)), true);
    else if (option == "--trickle") ok = number(&v) && v > 0 && (faults.trickle_bytes = static_cast<size_t>(v));
    else if (option == "--stall") faults.stall_answers = true;
    else if (option == "--close-early") faults.close_early = true;
    else if (option == "--stall-streams-after") ok = number(&v) && v >= 0 && ((faults.stall_streams_after = static_cast<int>(v)), true);
    else if (option == "--close-streams-after") ok = number(&v) && v >= 0 && ((faults.close_streams_after = static_cast<int>(v)), true);
    else if (option == "--alarm-every-ms") ok = number(&alarm_every) && alarm_every > 0;
    else if (option == "--status-every-ms") ok = number(&status_every) && status_every > 0;
    else if (option == "--oversize-after-ms") ok = number(&oversize_after) && oversize_after >= 0;
    else if (option == "--max-frame-after-ms") ok = number(&max_frame_after) && max_frame_after >= 0;
    else if (option == "--snapshot-bytes") ok = number(&snapshot_bytes) && snapshot_bytes >= 0;
    else if (option == "--quiet") options.echo_log = false;
    else if (option == "--p2p") p2p = true;
    else if (option == "--p2p-plain") p2p_options.encrypt_answers = false;
    else if (option == "--p2p-no-servers") p2p_options.servers.clear();
    else if (option == "--p2p-relay") ok = text(&p2p_options.relay_address);
    else if (option == "--p2p-derived-key") p2p_options.derived_key = true;
    else if (option == "--p2p-servers-elsewhere") p2p_options.run_servers = false;
    else if (option == "--p2p-listen") ok = text(&p2p_options.listen_address) && p2p_options.listen_address.rfind("127.", 0) == 0;
    else if (option == "--stamp-send-time") options.media.stamp_send_time = true;
    else if (option == "--mjpeg") options.media.codec = sc::LiveCodec::kMjpeg;
    else if (option == "--download-mib") ok = number(&download_mib) && download_mib > 0 && download_mib <= 1024;
    else ok = false;
    if (!ok) return Usage();
  }

  sc::SimCamera camera(options);
  camera.SetFaults(faults);
  camera.SetSnapshotMinBytes(static_cast<size_t>(snapshot_bytes));
  if (download_mib > 0) {
    sc::CardFile file;
    file.name = "download.dat";
    file.time = static_cast<uint32_t>(time(nullptr));
    file.picture = true;  // sent as file-data frames
    std::vector<uint8_t> bytes(static_cast<size_t>(download_mib) << 20);
    uint32_t x = 2463534242u;
    for (uint8_t& b : bytes) {  // xorshift: not compressible, cheap to make
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      b = static_cast<uint8_t>(x);
    }
    file.frames.push_back(std::move(bytes));
    camera.AddCardFile(std::move(file));
  }
  sc::LanServer server(camera);
  if (!server.Start(address, static_cast<uint16_t>(port))) {
    fprintf(stderr, "sim_camera: cannot listen on %s:%ld (loopback addresses only)\n",
            address.c_str(), port);
    return 1;
  }
  printf("listening on %s:%u\n", address.c_str(), server.port());
  fflush(stdout);
  std::unique_ptr<sc::P2PServer> p2p_server;
  if (p2p) {
    p2p_server = std::make_unique<sc::P2PServer>(camera, p2p_options);
    std::string error;
    if (!p2p_server->Start(&error)) {
      fprintf(stderr, "sim_camera: the P2P side does not start: %s\n", error.c_str());
      server.Stop();
      return 1;
    }
    printf("p2p as %s\n", options.identity.device_id.c_str());
    fflush(stdout);
  }

  // Events mixed into the live streams on their timers.
  const timespec tick{0, 10 * 1000 * 1000};
  long elapsed = 0, next_alarm = alarm_every, next_status = status_every;
  int alarm_index = 0;
  for (;;) {
    if (sigtimedwait(&set, nullptr, &tick) > 0) break;
    elapsed += 10;
    if (alarm_every > 0 && elapsed >= next_alarm) {
      next_alarm += alarm_every;
      const uint8_t type = static_cast<uint8_t>(sc::kAlarmMotion + alarm_index++ % 4);
      camera.PushLiveEvent(sc::CameraFrame(type, nullptr, 0, 0, camera.NowMs()));
      if (p2p_server) p2p_server->PushAlarm(alarm_index % 14);
    }
    if (status_every > 0 && elapsed >= next_status) {
      next_status += status_every;
      camera.PushLiveEvent(sc::CameraFrame(203, nullptr, 0, 0, camera.NowMs()));  // video lost
    }
    if (oversize_after >= 0 && elapsed >= oversize_after) {
      oversize_after = -1;
      const std::vector<uint8_t> some(64, 0);
      camera.PushLiveEvent(sc::CameraFrame(sc::kVideoFrame, some.data(), some.size(), 0,
                                           camera.NowMs(), sc::kLargestPayload + 1));
    }
    if (max_frame_after >= 0 && elapsed >= max_frame_after) {
      max_frame_after = -1;
      const std::vector<uint8_t> largest(sc::kLargestPayload, 0x55);
      camera.PushLiveEvent(sc::CameraFrame(sc::kVideoFrame, largest, 0, camera.NowMs()));
    }
  }
  if (p2p_server) p2p_server->Stop();
  server.Stop();
  return 0;
}
