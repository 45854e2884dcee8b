// A device's P2P side as a client meets it on UDP port 32108 of a loopback
// address, scripted from the client's expectations:
// - it answers a LAN search or DID query (0x30) with its DID (0x41);
// - it logs in with its rendezvous servers (0x10) when it starts;
// - told by a server where a client is (0x40), it punches toward it (0x41);
// - it answers a client's punch (0x41 with its DID) with punch-ready (0x42);
// - handed to a relay by a server (0x82), it announces itself there (0x83,
//   role 1) and takes the relay's ready (0x84);
// - it answers keep-alives (0xE0) of the clients it is connected with.
// Knobs make it stay silent, answer wrongly, answer from another address,
// ignore punches, or filter like a NAT that lets in only those it has sent
// to. Everything received is recorded for tests.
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
  // How it answers a LAN search.
  enum class Answer {
    kDid,        // 0x41 with its DID
    kSilent,     // nothing
    kWrongType,  // 0x42 with its DID
    kMalformed,  // 0x41 with a body one byte short
  } answer = Answer::kDid;
  // Answers LAN searches from this address instead of its own.
  std::string answer_from;
  // Keeps LAN searches unanswered until ReleaseSearches(): a device that
  // answers late.
  bool hold_searches = false;
  // The rendezvous servers it logs in with when it starts; none by default.
  std::vector<sockaddr_in> servers;
  // How it takes a client's punch.
  enum class Punch {
    kAnswer,     // punch-ready to every punch with its DID
    kFiltering,  // datagrams from an address it has not sent to yet are dropped
    // Filters, and punches toward a client only once it has dropped a
    // datagram from it: the client's punches come first and are lost.
    kFilteringLate,
    kIgnore,  // neither punches nor answers punches (only a relay reaches it)
  } punch = Punch::kAnswer;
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

  // Binds its sockets (loopback addresses only), starts answering and logs in.
  bool Start(std::string* error);
  void Stop();

  const DeviceConfig& config() const { return config_; }
  // LAN searches received and handled.
  std::vector<DeviceSearch> Searches() const;
  bool AwaitSearches(size_t n, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
  // Answers the searches held so far (once per sender) and every later one.
  void ReleaseSearches();
  // Login answers from its servers.
  bool AwaitLogins(int n, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
  // Clients it answered a punch of, and the relay it was connected through.
  std::vector<sockaddr_in> DirectPeers() const;
  bool RelayPeer(sockaddr_in* relay) const;
  // Waits until a datagram of the type came from a connected peer.
  bool AwaitFromPeer(uint8_t type, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
  // Datagrams the filter dropped.
  int Filtered() const;
  std::vector<ReceivedMessage> Received() const;
  // Sends a datagram from the device's socket.
  bool SendTo(const sockaddr_in& to, uint8_t type, const std::vector<uint8_t>& body = {});
  bool Idle() const { return loop_.Idle(); }

 private:
  void OnDatagram(const uint8_t* data, size_t size, const sockaddr_in& from, bool broadcast);
  void OnSearch(const sockaddr_in& from, bool broadcast);
  void AnswerSearch(const sockaddr_in& from);
  // Sends from the device socket and opens the filter for the destination.
  void Send(const sockaddr_in& to, uint8_t type, const std::vector<uint8_t>& body);
  bool IsServer(const sockaddr_in& from) const;
  bool IsPeer(const sockaddr_in& from) const;  // under mutex_

  DeviceConfig config_;
  DatagramLoop loop_;
  int device_fd_ = -1;
  int stranger_fd_ = -1;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<DeviceSearch> searches_;
  bool holding_ = false;
  std::vector<sockaddr_in> held_;
  std::vector<ReceivedMessage> received_;
  std::vector<sockaddr_in> sent_to_;
  std::vector<sockaddr_in> punch_later_;  // kFilteringLate: instructed, not punched yet
  std::vector<sockaddr_in> direct_peers_;
  sockaddr_in relay_peer_{};
  bool relayed_ = false;
  std::vector<uint8_t> from_peers_;  // types received from connected peers
  int logins_ = 0;
  int filtered_ = 0;
};

}  // namespace peers
