/*
 * Serves as three fake relay servers for tests, plus the strict codec for their 256-byte packets.
 * Start binds one socket per host on a shared port, and DatagramLoop calls back once per datagram.
 * Each callback decodes the datagram, appends it to packets_, and remembers the sender as that
 * server's phone. All of this happens under mutex_, and changed_ wakes any waiter. Count,
 * AwaitCount and Packets read that record, while SendToPhone replies to the last phone address a
 * given server heard from.
 */
#include "testing/peers/relay_server/relay_server.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace peers {

namespace {
constexpr size_t kPacket = 256;
constexpr size_t kHeader = 16;
constexpr size_t kText = kPacket - kHeader;

std::string AddressText(const sockaddr_in& a) {
  char host[INET_ADDRSTRLEN] = {0};
  inet_ntop(AF_INET, &a.sin_addr, host, sizeof host);
  return std::string(host) + ":" + std::to_string(ntohs(a.sin_port));
}
}  // namespace

std::vector<uint8_t> RelayWireEncode(uint32_t command, std::string_view json) {
  std::vector<uint8_t> p(kPacket, 0);
  // A text longer than 240 bytes is cut to 240. For a 300-byte text, n is 240, so bytes 6 and 7
  // become 00 F0.
  const size_t n = std::min(json.size(), kText);
  p[0] = 0xFF;
  p[1] = 0xFE;
  p[2] = 0xAA;
  p[3] = 0x55;
  p[4] = 0x00;
  p[5] = 0x10;
  p[6] = static_cast<uint8_t>(n >> 8);
  p[7] = static_cast<uint8_t>(n);
  // Writes the command big endian: command 6 gives bytes 8 to 11 as 00 00 00 06. Bytes 12 to 15
  // and the padding stay zero from the initial fill.
  for (int i = 0; i < 4; ++i) p[8 + i] = static_cast<uint8_t>(command >> (24 - 8 * i));
  std::copy(json.begin(), json.begin() + static_cast<long>(n), p.begin() + kHeader);
  return p;
}

RelayWirePacket RelayWireDecode(const uint8_t* data, size_t size) {
  RelayWirePacket out;
  if (size < kHeader) return out;
  // The command and text are extracted even from a malformed packet, so tests can inspect it; only
  // well_formed reports strictness.
  const size_t length = static_cast<size_t>(data[6]) << 8 | data[7];
  out.command = static_cast<uint32_t>(data[8]) << 24 | static_cast<uint32_t>(data[9]) << 16 |
                static_cast<uint32_t>(data[10]) << 8 | data[11];
  // Never reads past the datagram, whatever length the header claims.
  const size_t take = std::min(length, size - kHeader);
  out.json.assign(reinterpret_cast<const char*>(data) + kHeader, take);
  bool ok = size == kPacket && data[0] == 0xFF && data[1] == 0xFE && data[2] == 0xAA && data[3] == 0x55 &&
            data[4] == 0x00 && data[5] == 0x10 && length <= kText;
  for (size_t i = 12; ok && i < 16; ++i) ok = data[i] == 0;
  // Every byte after the text must be zero. This loop runs only if the earlier checks passed,
  // which also guarantees that length is at most 240.
  for (size_t i = kHeader + length; ok && i < kPacket; ++i) ok = data[i] == 0;
  out.well_formed = ok;
  return out;
}

std::string RelayWireAlarmJson(std::string_view did, int warn_type, long long send_times) {
  char text[256];
  // Uses %.*s with the view's size, so did need not be NUL-terminated. Output longer than 255
  // characters is cut by snprintf.
  std::snprintf(text, sizeof text, "{\"terminalNo\":\"%.*s\",\"warnType\":%d,\"sendtimes\":%lld}",
                static_cast<int>(did.size()), did.data(), warn_type, send_times);
  return text;
}

RelayServerPeer::~RelayServerPeer() { Stop(); }

bool RelayServerPeer::Start(std::vector<std::string> hosts, uint16_t port, std::string* error) {
  std::string why;
  for (size_t i = 0; i < hosts.size(); ++i) {
    // The host's index becomes the server number, which the callback captures and stores in each
    // Packet and in phone_.
    const int server = static_cast<int>(i);
    const int fd = loop_.Bind(hosts[i], port,
                              [this, server](int, const uint8_t* data, size_t size, const sockaddr_in& from) {
                                Packet p{server, RelayWireDecode(data, size), AddressText(from)};
                                std::lock_guard<std::mutex> lock(mutex_);
                                // Overwrites the previous address, so replies always go to the
                                // most recent phone socket.
                                phone_[server] = from;
                                packets_.push_back(std::move(p));
                                changed_.notify_all();
                              },
                              &why);
    if (fd < 0) {
      if (error) *error = why;
      return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    fds_.push_back(fd);
  }
  // The loop starts only after every bind succeeds. A failed bind returns before this point,
  // leaving started_ false.
  started_ = loop_.Start();
  if (!started_ && error) *error = "loop did not start";
  return started_;
}

void RelayServerPeer::Stop() {
  // Stopping the loop is skipped if it never started, which makes Stop safe to call both
  // explicitly and from the destructor.
  if (started_) loop_.Stop();
  started_ = false;
}

std::vector<RelayServerPeer::Packet> RelayServerPeer::Packets() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return packets_;
}

size_t RelayServerPeer::Count(int server, uint32_t command) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<size_t>(std::count_if(packets_.begin(), packets_.end(), [&](const Packet& p) {
    // A server of -1 matches packets from any server.
    return (server < 0 || p.server == server) && p.packet.command == command;
  }));
}

bool RelayServerPeer::AwaitCount(int server, uint32_t command, size_t n, int limit_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate recounts on every wake, so a notify for an unrelated packet just waits again.
  return changed_.wait_for(lock, std::chrono::milliseconds(limit_ms), [&] {
    return static_cast<size_t>(std::count_if(packets_.begin(), packets_.end(), [&](const Packet& p) {
             return (server < 0 || p.server == server) && p.packet.command == command;
           })) >= n;
  });
}

void RelayServerPeer::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  packets_.clear();
}

bool RelayServerPeer::SendToPhone(int server, const std::vector<uint8_t>& bytes) {
  sockaddr_in to{};
  int fd = -1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = phone_.find(server);
    // Fails when this server has heard from no phone yet or the index has no socket.
    if (it == phone_.end() || server < 0 || static_cast<size_t>(server) >= fds_.size()) return false;
    to = it->second;
    fd = fds_[static_cast<size_t>(server)];
  }
  // The address and fd are copied under the lock, but the send happens after releasing it.
  return DatagramLoop::SendTo(fd, to, bytes);
}

bool RelayServerPeer::SendAlarm(int server, std::string_view did, int warn_type, long long send_times) {
  // Alarms use command 6.
  return SendToPhone(server, RelayWireEncode(6, RelayWireAlarmJson(did, warn_type, send_times)));
}

}  // namespace peers
