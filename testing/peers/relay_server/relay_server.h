// The battery-device relay from the servers' side: three relay servers, each
// on an address of its own, that record every packet the phone sends and can
// send alarms (or any bytes) back to the phone's socket they last heard from.
// The packet codec here is the servers' own, strict about every byte.
#pragma once

#include <netinet/in.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/peers/p2p_peer_wire/datagram_loop.h"

namespace peers {

// What a server (or a device) makes of one datagram from the phone.
struct RelayWirePacket {
  uint32_t command = 0;
  std::string json;
  // 256 bytes, FF FE AA 55, 00 10, a length within 240, 4 zero bytes after
  // the command and zero bytes after the text.
  bool well_formed = false;
};

// The 256-byte packet, written from the layout: magic, 0x0010, JSON length,
// command (big endian), 4 zero bytes, text, zero padding. A text beyond 240
// bytes is cut (servers use this to send broken packets on purpose).
std::vector<uint8_t> RelayWireEncode(uint32_t command, std::string_view json);
RelayWirePacket RelayWireDecode(const uint8_t* data, size_t size);
// An alarm body as the servers and devices write it.
std::string RelayWireAlarmJson(std::string_view did, int warn_type, long long send_times);

class RelayServerPeer {
 public:
  struct Packet {
    int server = 0;  // 0..2
    RelayWirePacket packet;
    std::string from;  // "host:port" of the phone's socket
  };

  RelayServerPeer() = default;
  ~RelayServerPeer();
  RelayServerPeer(const RelayServerPeer&) = delete;
  RelayServerPeer& operator=(const RelayServerPeer&) = delete;

  bool Start(std::vector<std::string> hosts = {"127.0.0.1", "127.0.0.2", "127.0.0.3"},
             uint16_t port = 20000, std::string* error = nullptr);
  void Stop();

  std::vector<Packet> Packets() const;
  // Packets of `command` received by `server` (-1: by any server).
  size_t Count(int server, uint32_t command) const;
  // Real-time wait until Count(server, command) >= n.
  bool AwaitCount(int server, uint32_t command, size_t n, int limit_ms = 5000) const;
  void Clear();

  // Sends to the phone socket that `server` last heard from; false when it
  // has heard from none.
  bool SendToPhone(int server, const std::vector<uint8_t>& bytes);
  bool SendAlarm(int server, std::string_view did, int warn_type, long long send_times);

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Packet> packets_;
  std::vector<int> fds_;
  std::map<int, sockaddr_in> phone_;  // per server
  DatagramLoop loop_;
  bool started_ = false;
};

}  // namespace peers
