// A device's P2P side as a client meets it on UDP port 32108 of a loopback
// address, scripted from the client's expectations:
// - it answers a LAN search or DID query (0x30) with its DID (0x41);
// - it logs in with its rendezvous servers (0x10) when it starts;
// - told by a server where a client is (0x40), it punches toward it (0x41);
// - it answers a client's punch (0x41 with its DID) with punch-ready (0x42);
// - handed to a relay by a server (0x82), it announces itself there (0x83,
//   role 1) and takes the relay's ready (0x84);
// - it answers keep-alives (0xE0) of the clients it is connected with and
//   sends them its own about once a second, as a real device does;
// - it reads their channel traffic with its own decoder: each data packet
//   (0xD0) is acknowledged at once (0xD1) and delivered per channel in index
//   order; acknowledgements are recorded; a close (0xF0) ends the peer;
// - a test scripts what it sends on the channels: data packets with the
//   indices it likes, acknowledgements, a close, anything malformed.
// Knobs make it stay silent, answer wrongly, answer from another address,
// ignore punches, or filter like a NAT that lets in only those it has sent
// to. Everything received is recorded for tests.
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
  // Its own keep-alive to connected peers; 0: none.
  std::chrono::milliseconds keep_alive{1000};
};

// A channel message a connected peer sent, as the device read it.
struct PeerChannelMessage {
  uint8_t type = 0;  // 0xD0, 0xD1 or 0xD8
  ChannelMessage message;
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

  // --- Channels, with the peer it is connected with (the relay, or the
  // client that punched last) ---
  bool Peer(sockaddr_in* peer) const;
  // Sends to the peer from the device's socket.
  bool SendToPeer(uint8_t type, const std::vector<uint8_t>& body = {});
  bool SendData(uint8_t channel, uint16_t index, const std::vector<uint8_t>& payload);
  // Sends bytes as consecutive packets of at most 1024 bytes from the
  // channel's next index on (starting at 0).
  void SendStream(uint8_t channel, const std::vector<uint8_t>& bytes);
  bool SendAck(uint8_t channel, const std::vector<uint16_t>& indices, int announced = -1);
  // A device that vanished: no answers, no acknowledgements, no keep-alives.
  void SetSilent(bool silent);
  // Channel messages from connected peers, in the order they came.
  std::vector<PeerChannelMessage> ChannelMessages() const;
  // Bytes delivered on a channel, in index order, each packet once.
  std::vector<uint8_t> Stream(uint8_t channel) const;
  bool AwaitStream(uint8_t channel, size_t bytes, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
  // Datagrams of the type from connected peers.
  int CountFromPeer(uint8_t type) const;
  bool AwaitCountFromPeer(uint8_t type, int n, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

 private:
  void OnDatagram(const uint8_t* data, size_t size, const sockaddr_in& from, bool broadcast);
  void OnSearch(const sockaddr_in& from, bool broadcast);
  void AnswerSearch(const sockaddr_in& from);
  // Sends from the device socket and opens the filter for the destination.
  void Send(const sockaddr_in& to, uint8_t type, const std::vector<uint8_t>& body);
  bool IsServer(const sockaddr_in& from) const;
  bool IsPeer(const sockaddr_in& from) const;  // under mutex_
  void OnChannelMessage(const PeerDatagram& d, const sockaddr_in& from);
  void SendKeepAlives();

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
  bool silent_ = false;
  std::vector<sockaddr_in> closed_peers_;  // sent a close: no more keep-alives
  std::vector<PeerChannelMessage> channel_messages_;
  struct Reassembly {
    uint16_t next = 0;
    std::map<uint16_t, std::vector<uint8_t>> waiting;
    std::vector<uint8_t> delivered;
  };
  Reassembly streams_[8];
  uint16_t next_send_index_[8] = {};
};

}  // namespace peers
