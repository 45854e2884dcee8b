// The camera's LAN side: one TCP port that takes an HTTP GET per
// connection. A CGI command gets its HTTP answer and the connection ends;
// livestream.cgi (live), audiostream.cgi and livestream.cgi with a file
// name (playback) turn the connection into a stream of frames, each behind
// its 32-byte header, with no HTTP answer header in front. The live stream
// also carries the status and alarm frames the camera mixes in, and takes
// talk frames from the client.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "testing/peers/sim_camera/sim_camera.h"
#include "testing/peers/socket_kit/socket_kit.h"

namespace peers::sim_camera {

class LanServer {
 public:
  explicit LanServer(SimCamera& camera);
  ~LanServer();
  LanServer(const LanServer&) = delete;
  LanServer& operator=(const LanServer&) = delete;

  // Listens on `address`:`port` (0: any free port). The address must be a
  // loopback address (127.0.0.0/8). False on failure.
  bool Start(const std::string& address = "127.0.0.1", uint16_t port = 0);
  // Ends every connection (stalls included) and joins every thread.
  void Stop();
  uint16_t port() const { return port_; }
  // Connections accepted so far.
  int Connections() const { return connections_.load(); }

 private:
  struct Connection {
    int fd = -1;
    std::atomic<bool> done{false};
    std::thread thread;
  };

  void AcceptLoop();
  void Reap(bool all);
  void Serve(int fd);
  void ServeCommand(int fd, const std::string& target);
  void ServeLive(int fd, const CgiRequest& request);
  void ServeAudio(int fd, const CgiRequest& request);
  void ServePlayback(int fd, const CgiRequest& request);
  // Sends a stream frame under the stream faults; false when the stream
  // ends (the client left, a fault closed it, or the server stops).
  bool SendStreamFrame(int fd, const std::vector<uint8_t>& frame, int* sent, bool* stalled);
  // Waits `ms` unless the server stops; false when it stops.
  bool Pause(int ms);
  bool Stopping() const { return stopping_.load(); }

  SimCamera& camera_;
  StopSignal stop_;
  std::atomic<bool> stopping_{false};
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<int> connections_{0};
  std::thread accept_thread_;
  std::mutex mutex_;
  std::list<std::unique_ptr<Connection>> open_;
};

}  // namespace peers::sim_camera
