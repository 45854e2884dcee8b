// A rendezvous server as clients and devices meet it on UDP port 32100, on a
// loopback address:
// - hello (0x00): answers with the sender's address as it saw it (0x01);
//   knobs change what it reports and from where, so that three of them make
//   a client's network detect find each NAT type;
// - device login (0x10): remembers the device's address, answers 0x11;
// - connect request (0x20): answers with the device's status (0x21) and,
//   when the device is online, tells both ends the other's address (0x40);
// - relay list request (0x67): lists its relay servers (0x69);
// - relay request (0x80): accepts (0x81) and hands the relay's address and
//   id to the device and to the client (0x82).
// Every message is answered each time it comes: a client sends each to
// three servers, and repeats. Everything received is recorded for tests.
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

// RendezvousConfig::connect_status values besides a status byte.
constexpr int kStatusByLogin = -2;  // 0 when the device logged in, else 254
constexpr int kStatusSilent = -1;   // connect requests get no answer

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
  // Answers everything from this address instead of its own: a stranger
  // answering in the server's name.
  std::string answer_from;
  // Reports this address instead of the sender's (the client's public address).
  std::string report_address;

  // The status byte a connect request is answered with, or one of the two
  // values above.
  int connect_status = kStatusByLogin;
  // With status 0, tell both ends where to punch.
  bool instruct_punch = true;
  // The relay servers (hello endpoints) listed in answer to 0x67.
  std::vector<sockaddr_in> relays;
  // Lists them only from this request on (1: at once): a late list.
  int relay_list_from = 1;
  // Answers relay requests with 0x81.
  bool accept_relay = true;
  // The first this-many relay requests get their 0x81 but are never handed
  // to the relay: a hand-off that is lost on its way.
  int handoffs_to_drop = 0;
  // Hands the relay's address and id to the client too; when false only the
  // device gets them (the relay server tells the client itself).
  bool hand_off_to_client = true;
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
  // Waits in real time until n messages of the type were handled.
  bool AwaitCount(uint8_t type, int n, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
  // Messages of the type received so far.
  int Count(uint8_t type) const;
  std::vector<ReceivedMessage> Received() const;
  // Everything sent to it so far has been dealt with.
  bool Idle() const { return loop_.Idle(); }

 private:
  void OnDatagram(const uint8_t* data, size_t size, const sockaddr_in& from);
  void AnswerHello(const sockaddr_in& from);
  void OnLogin(const PeerDatagram& d, const sockaddr_in& from);
  void OnConnectRequest(const PeerDatagram& d, const sockaddr_in& from);
  void OnRelayListRequest(const sockaddr_in& from);
  void OnRelayRequest(const PeerDatagram& d, const sockaddr_in& from);
  void Answer(const sockaddr_in& to, uint8_t type, const std::vector<uint8_t>& body = {});
  bool DeviceAddress(const DeviceId& id, sockaddr_in* out) const;

  RendezvousConfig config_;
  DatagramLoop loop_;
  int server_fd_ = -1;
  int extra_fd_ = -1;
  int stranger_fd_ = -1;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<ReceivedMessage> received_;
  std::map<uint8_t, int> handled_;
  std::map<std::string, sockaddr_in> devices_;  // DID text -> address it logged in from
  int relay_lists_asked_ = 0;
  int handoffs_dropped_ = 0;
};

// Three servers on 127.0.0.1, 127.0.0.2 and 127.0.0.3 (the default init
// string's) whose answers make a client's detect find nat_type:
// 0 only the first answers; 1 all answer alike and the first also answers
// from port 32101; 2 all answer alike; 3 the servers report different
// ports.
std::vector<RendezvousConfig> NatTypeScenario(int nat_type);

}  // namespace peers
