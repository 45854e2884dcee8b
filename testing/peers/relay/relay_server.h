// A relay server as clients and devices meet it, on one loopback address:
// - the hello socket answers a relay hello (0x70) with 0x71 and a relay port
//   request (0x72) with a relay id and the data socket's port (0x73); the
//   same requester always gets the same id;
// - the data socket pairs the two ends of a relay id by their announces
//   (0x83; role 0 the client, any other role the device), tells each end
//   its session is ready (0x84, the device's DID) once both have announced,
//   and then forwards every other datagram from one end to the other.
// Every message is answered each time it comes. Everything received is
// recorded for tests.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "testing/peers/p2p_peer_wire/datagram_loop.h"
#include "testing/peers/p2p_peer_wire/peer_wire.h"

namespace peers {

constexpr uint16_t kRelayHelloPort = 32300;
constexpr uint16_t kRelayDataPort = 32301;

struct RelayConfig {
  std::string address = "127.0.0.40";
  uint16_t hello_port = kRelayHelloPort;
  uint16_t data_port = kRelayDataPort;
  bool answer_hello = true;
  // Answers hellos and port requests from this address instead of its own:
  // a stranger answering in the relay's name.
  std::string answer_from;
  // Right after the relay id and port, also asks the requester to announce
  // itself on the data socket (0x82), as a rendezvous server would.
  bool hand_off_itself = false;
};

class RelayServer {
 public:
  explicit RelayServer(RelayConfig config);
  ~RelayServer();
  RelayServer(const RelayServer&) = delete;
  RelayServer& operator=(const RelayServer&) = delete;

  // Binds its sockets (loopback addresses only) and starts serving.
  bool Start(std::string* error);
  void Stop();

  const RelayConfig& config() const { return config_; }
  sockaddr_in HelloEndpoint() const;
  sockaddr_in DataEndpoint() const;
  // Messages of the type received on either socket.
  int Count(uint8_t type) const;
  // Datagrams forwarded between paired ends.
  int Forwarded() const;
  bool AwaitForwarded(int n, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
  std::vector<ReceivedMessage> Received() const;
  bool Idle() const { return loop_.Idle(); }

 private:
  struct Pair {
    sockaddr_in end[2] = {};  // 0 client, 1 device
    bool present[2] = {false, false};
    std::vector<uint8_t> device_id;  // 20 bytes, as announced
  };

  void Record(uint8_t type, const sockaddr_in& from, const std::vector<uint8_t>& body);
  void OnHello(const uint8_t* data, size_t size, const sockaddr_in& from);
  void OnData(const uint8_t* data, size_t size, const sockaddr_in& from);
  void OnAnnounce(const PeerDatagram& d, const sockaddr_in& from);

  RelayConfig config_;
  DatagramLoop loop_;
  int hello_fd_ = -1;
  int data_fd_ = -1;
  int stranger_fd_ = -1;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<ReceivedMessage> received_;
  std::map<uint8_t, int> counts_;
  std::vector<std::pair<sockaddr_in, uint32_t>> ids_;  // requester -> relay id
  std::map<uint32_t, Pair> pairs_;
  int forwarded_ = 0;
};

}  // namespace peers
