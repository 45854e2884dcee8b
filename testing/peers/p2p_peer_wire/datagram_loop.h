// One thread serving a set of UDP sockets: each datagram goes to the
// handler of the socket it came in on. Stop() wakes the thread at once.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace peers {

class DatagramLoop {
 public:
  using Handler = std::function<void(int fd, const uint8_t* data, size_t size, const sockaddr_in& from)>;

  DatagramLoop();
  ~DatagramLoop();
  DatagramLoop(const DatagramLoop&) = delete;
  DatagramLoop& operator=(const DatagramLoop&) = delete;

  // Binds a UDP socket to ip:port before Start(). shared: SO_REUSEADDR, for
  // addresses several peers listen on. A null handler makes a send-only
  // socket. Returns the socket, or -1 with the reason in *error.
  int Bind(const std::string& ip, uint16_t port, Handler handler, std::string* error, bool shared = false);
  // Calls tick every interval on the loop's thread; set before Start().
  void SetTicker(std::chrono::milliseconds interval, std::function<void()> tick);
  bool Start();
  void Stop();

  static bool SendTo(int fd, const sockaddr_in& to, const std::vector<uint8_t>& bytes);

  // No datagram waits on any socket and no handler runs: everything sent to
  // this peer so far has been dealt with. For tests that drive a clock.
  bool Idle() const;

 private:
  void Run();

  struct Entry {
    int fd;
    Handler handler;
  };
  std::vector<Entry> entries_;
  std::chrono::milliseconds tick_interval_{0};
  std::function<void()> tick_;
  int wake_fd_ = -1;
  std::thread thread_;
  std::atomic<int> handling_{0};
};

}  // namespace peers
