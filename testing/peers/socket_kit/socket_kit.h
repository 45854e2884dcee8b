// Small socket helpers shared by the test peers. Peers listen on loopback
// only and every wait ends when the peer is stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace peers {

// Wakes every wait on it once signalled, until the peer is started again.
class StopSignal {
 public:
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;
  void Signal();
  void Clear();
  int fd() const { return fd_; }

 private:
  int fd_;
};

// A TCP listener on 127.0.0.1:`port` (0 picks a free port, reported in
// `bound_port`); -1 on failure.
// A request value as a client sent it, read back: every "%" followed by two
// hexadecimal digits is the byte they make (the clients send a blank, "&",
// "#" and "%" of a value so); anything else stays as it is.
std::string DecodeRequestValue(std::string_view value);

int ListenLoopback(uint16_t port, int backlog, uint16_t* bound_port);
// The same on another loopback address (127.0.0.0/8); -1 for any other.
int ListenTcp(const char* address, uint16_t port, int backlog, uint16_t* bound_port);
// A UDP socket bound to `address`:`port`; -1 on failure.
int BindUdp(const char* address, uint16_t port, uint16_t* bound_port);

enum class Wait { kReady, kTimeout, kStopped };
// Waits for `fd` to become readable, for `stop`, or `timeout_ms` (-1: none).
Wait WaitReadable(int fd, const StopSignal& stop, int timeout_ms);

// Waits for and accepts the next connection; -1 once `stop` is signalled.
// Sends on it give up after 2 seconds, so a client that stops reading
// cannot hold the peer forever.
int AcceptClient(int listen_fd, const StopSignal& stop);

// Sends every byte (blocking); false when the connection broke.
bool SendAll(int fd, const void* data, size_t size);
inline bool SendAll(int fd, const std::string& text) { return SendAll(fd, text.data(), text.size()); }

// Reads until the request's empty line ("\r\n\r\n"), the peer's close, a
// limit of `max_bytes`, or `timeout_ms`. Returns what was read.
std::string ReadRequestHead(int fd, const StopSignal& stop, int timeout_ms, size_t max_bytes = 65536);

// The local addresses (dotted) that IPv4 UDP sockets of this network
// namespace are bound to on `port`, as /proc/net/udp lists them: a test sees
// whether a peer bound one address or every address (0.0.0.0).
std::set<std::string> UdpBoundAddresses(uint16_t port);

// Bytes that arrived and are not read yet on this network namespace's
// established TCP connections to `remote_port`, as /proc/net/tcp lists them:
// a test sees whether a client has taken what a peer sent; -1 when there is
// no such connection.
int64_t TcpUnreadFrom(uint16_t remote_port);

}  // namespace peers
