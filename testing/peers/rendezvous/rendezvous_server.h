// A rendezvous server as the client meets it on UDP port 32100, on a
// loopback address. It answers the hello (0x00) with the client's address
// as it saw it (0x01); knobs change what it reports and from where, so that
// three of them make a client's network detect find each NAT type.
// Everything received is recorded for tests.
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

struct RendezvousConfig {
  std::string address = "127.0.0.1";
  uint16_t port = kRendezvousPort;
  bool answer_hello = true;
  // Added to the port it reports: behind a symmetric NAT every server sees
  // another mapping.
  int mapped_port_offset = 0;
  // Also answers each hello from this port of its own address, before the
  // answer from the server port: the client's NAT let in traffic from a
  // port the client never sent to.
  uint16_t extra_answer_port = 0;
  // Answers from this address instead of its own: a stranger answering in
  // the server's name.
  std::string answer_from;
  // Reports this address instead of the sender's (the client's public address).
  std::string report_address;
};

struct ReceivedMessage {
  uint8_t type = 0;
  sockaddr_in from{};
  std::vector<uint8_t> body;
};

class RendezvousServer {
 public:
  explicit RendezvousServer(RendezvousConfig config);
  ~RendezvousServer();
  RendezvousServer(const RendezvousServer&) = delete;
  RendezvousServer& operator=(const RendezvousServer&) = delete;

  // Binds its sockets (loopback addresses only) and starts serving.
  bool Start(std::string* error);
  void Stop();

  const RendezvousConfig& config() const { return config_; }
  // Hellos received and fully handled (answered or deliberately not).
  int HellosHandled() const;
  // Waits in real time, at most limit, until n hellos were handled.
  bool AwaitHellos(int n, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
  std::vector<ReceivedMessage> Received() const;

 private:
  void OnDatagram(const uint8_t* data, size_t size, const sockaddr_in& from);
  void AnswerHello(const sockaddr_in& from);

  RendezvousConfig config_;
  DatagramLoop loop_;
  int server_fd_ = -1;
  int extra_fd_ = -1;
  int stranger_fd_ = -1;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<ReceivedMessage> received_;
  int hellos_handled_ = 0;
};

// Three servers on 127.0.0.1, 127.0.0.2 and 127.0.0.3 (the default init
// string's) whose answers make a client's detect find nat_type:
// 0 only the first answers; 1 all answer alike and the first also answers
// from port 32101; 2 all answer alike; 3 the servers report different
// ports.
std::vector<RendezvousConfig> NatTypeScenario(int nat_type);

}  // namespace peers
