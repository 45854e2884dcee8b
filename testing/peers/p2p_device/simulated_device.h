// A device's P2P listener as a client meets it on UDP port 32108 of a
// loopback address: it answers a LAN search or DID query (0x30) with its
// DID (0x41). Knobs make it stay silent, answer wrongly or answer from
// another address. Everything received is recorded for tests.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "testing/peers/p2p_peer_wire/datagram_loop.h"
#include "testing/peers/p2p_peer_wire/peer_wire.h"

namespace peers {

struct DeviceConfig {
  DeviceId id{"QVTA", 123456, "XYZAB"};
  std::string address = "127.0.0.20";
  uint16_t port = kDevicePort;
  // Also hears LAN searches sent to this address (a broadcast address such
  // as 127.0.0.255, shared with other devices).
  std::string search_address;
  enum class Answer {
    kDid,        // 0x41 with its DID
    kSilent,     // nothing
    kWrongType,  // 0x42 with its DID
    kMalformed,  // 0x41 with a body one byte short
  } answer = Answer::kDid;
  // Answers from this address instead of its own.
  std::string answer_from;
};

struct DeviceSearch {
  sockaddr_in from{};
  bool broadcast = false;  // came in on the search address
};

class SimulatedDevice {
 public:
  explicit SimulatedDevice(DeviceConfig config);
  ~SimulatedDevice();
  SimulatedDevice(const SimulatedDevice&) = delete;
  SimulatedDevice& operator=(const SimulatedDevice&) = delete;

  // Binds its sockets (loopback addresses only) and starts answering.
  bool Start(std::string* error);
  void Stop();

  const DeviceConfig& config() const { return config_; }
  // LAN searches received and handled.
  std::vector<DeviceSearch> Searches() const;
  bool AwaitSearches(size_t n, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

 private:
  void OnDatagram(const uint8_t* data, size_t size, const sockaddr_in& from, bool broadcast);

  DeviceConfig config_;
  DatagramLoop loop_;
  int device_fd_ = -1;
  int stranger_fd_ = -1;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<DeviceSearch> searches_;
};

}  // namespace peers
