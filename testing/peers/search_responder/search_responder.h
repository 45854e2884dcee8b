// A camera answering the LAN search: it listens on the search port, takes
// each 4-byte probe and answers the prober with its scripted datagrams,
// normally one device description.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/peers/socket_kit/socket_kit.h"

namespace peers {

class SearchResponderPeer {
 public:
  struct Device {
    std::string ip = "127.0.0.1";
    uint8_t mac[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    uint16_t port = 81;
    std::string did = "ABCD-123456-EFGHI";
    std::string name = "IPCAM";
    int8_t smart_connect = 1;
    uint8_t type = 0;
  };

  // A whole answer datagram: tag, answer type, then the 320-byte
  // description, cut to `size` bytes when given.
  static std::vector<uint8_t> EncodeAnswer(const Device& device, uint16_t answer_type = 0x0801,
                                           uint16_t tag = 0x4844, size_t size = 0);

  SearchResponderPeer() = default;
  ~SearchResponderPeer();
  SearchResponderPeer(const SearchResponderPeer&) = delete;
  SearchResponderPeer& operator=(const SearchResponderPeer&) = delete;

  bool Start(const char* address = "127.0.0.1", uint16_t port = 8600);
  void Stop();

  // Datagrams sent back for each probe, in order.
  void SetAnswers(std::vector<std::vector<uint8_t>> answers);
  // One more datagram after those (a device that joined the LAN).
  void AddAnswer(std::vector<uint8_t> answer);

  int Probes() const;
  std::vector<uint8_t> LastProbe() const;
  uint16_t LastProbeSourcePort() const;
  bool AwaitProbes(int n, int limit_ms = 5000) const;

 private:
  void Serve();

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::vector<uint8_t>> answers_;
  int probes_ = 0;
  std::vector<uint8_t> last_probe_;
  uint16_t last_source_port_ = 0;

  StopSignal stop_;
  int fd_ = -1;
  std::thread thread_;
};

}  // namespace peers
