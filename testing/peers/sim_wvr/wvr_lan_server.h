// The simulated WVR on the local network: one TCP port for everything. A
// connection carries one request (a GET line and HTTP header lines): a CGI
// command is answered with its key=value text and closed; livestream.cgi
// and audiostream.cgi stay open and stream frames of their channel (talk
// frames come back on the live video connection); nas_recordplay.cgi
// streams a record file. Status frames (wrong user, too many viewers, bad
// stream, video lost) go out on a refused live stream before it closes, and
// alarms on every live video connection. Listens on loopback only.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "testing/peers/sim_wvr/wvr_device.h"
#include "testing/peers/socket_kit/socket_kit.h"

namespace peers {

class SimWvrLanServer {
 public:
  explicit SimWvrLanServer(SimWvrDevice& device);
  ~SimWvrLanServer();
  SimWvrLanServer(const SimWvrLanServer&) = delete;
  SimWvrLanServer& operator=(const SimWvrLanServer&) = delete;

  // Listens on `address` (an IPv4 loopback address, 127.0.0.0/8) and `port`
  // (0: any free port). False for any other address or when binding fails.
  bool Start(const std::string& address = "127.0.0.1", uint16_t port = 0);
  // Closes the listener and every connection and joins their threads.
  void Stop();
  uint16_t port() const { return port_; }
  // Requests whose line could not be read or parsed.
  int BadRequests() const { return bad_requests_; }

 private:
  struct Connection {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> done{false};
  };

  void AcceptLoop();
  void Serve(Connection* connection);
  void ServeCommand(int fd, const SimWvrRequest& request);
  void ServeLive(int fd, const SimWvrRequest& request, std::string pending);
  void ServeAudio(int fd, const SimWvrRequest& request);
  void ServePlayback(int fd, const SimWvrRequest& request);
  // Sends every byte unless the peer is stopped or the client went away.
  bool Send(int fd, const void* data, size_t size);
  bool Send(int fd, const std::vector<uint8_t>& bytes) { return Send(fd, bytes.data(), bytes.size()); }
  void ReapFinished();

  SimWvrDevice& device_;
  StopSignal stop_;
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::thread acceptor_;
  std::mutex connections_mutex_;
  std::list<Connection> connections_;
  std::atomic<int> bad_requests_{0};
};

}  // namespace peers
