// CAPTcpClientSocket without a network, for the HTTP answer fuzz target: it
// is linked instead of sdk/common/tcp_socket.cpp. Connect and Send always
// succeed; receives follow FakeSocket().
#include "tools/fuzz/http_answer/fake_tcp_socket.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "sdk/common/tcp_socket.h"

namespace qvt::fuzz {

// A single script behind a function-local static, shared by every fake socket; the HTTP answer
// target resets it to empty before and after each input, so only one connection may use it at a
// time.
FakeSocketScript& FakeSocket() {
  static FakeSocketScript script;
  return script;
}

}  // namespace qvt::fuzz

using qvt::fuzz::FakeSocket;

// With no clock given the default one is used; RecvFor measures its deadline on this clock, while
// silences in the script move the script's own manual clock.
CAPTcpClientSocket::CAPTcpClientSocket(qvt::Clock* clock)
    : clock_(clock ? *clock : qvt::DefaultClock()) {}

CAPTcpClientSocket::~CAPTcpClientSocket() = default;

int CAPTcpClientSocket::Connect(char*, size_t, int) {
  connected_ = true;
  return 1;
}

int CAPTcpClientSocket::Send(const void* data, int length) {
  return data && length >= 0 && connected_ ? length : -1;
}

int CAPTcpClientSocket::Recv(void* buffer, int length) {
  return RecvUntil(buffer, length, std::nullopt);
}

int CAPTcpClientSocket::RecvFor(void* buffer, int length, qvt::Duration limit) {
  return RecvUntil(buffer, length, clock_.Now() + limit);
}

// Each call uses one script step. For example, 0x83 has bit 7 set, so one second passes first,
// then (0x03 + 1) = 4 bytes are handed out.
int CAPTcpClientSocket::RecvUntil(void* buffer, int length,
                                  std::optional<qvt::Clock::TimePoint> deadline) {
  if (!buffer || length <= 0 || !connected_) return -1;
  auto& s = FakeSocket();
  ++s.receives;
  // This returns before a step is used, so a used-up stream does not move the step cycle on.
  if (s.sent == s.size) return 0;  // the peer has closed
  // With no steps at all, 0x7F is used: (63 + 1) × 256 = 16384 bytes per receive, cut to what is
  // left and to what is asked.
  const uint8_t step = s.step_count ? s.steps[s.next_step++ % s.step_count] : 0x7F;
  if (step == 0) {
    if (!deadline) return -1;  // an endless wait would never end here
    // The manual clock is moved exactly to the deadline, so the caller's own time check sees the
    // whole wait as spent.
    if (s.clock && *deadline > s.clock->Now()) s.clock->Advance(*deadline - s.clock->Now());
    return kRecvTimeout;
  }
  if (step == 1) return -1;
  if ((step & 0x80) && s.clock) s.clock->Advance(std::chrono::seconds(1));
  size_t n = static_cast<size_t>(step & 0x3F) + 1;
  if (step & 0x40) n *= 256;
  n = std::min({n, s.size - s.sent, static_cast<size_t>(length)});
  memcpy(buffer, s.stream + s.sent, n);
  s.sent += n;
  return static_cast<int>(n);
}

void CAPTcpClientSocket::Close() { connected_ = false; }

bool CAPTcpClientSocket::IsConnected() { return connected_; }

std::string CAPTcpClientSocket::PeerAddress() { return "127.0.0.1"; }

int CAPTcpClientSocket::PeerPort() { return 80; }
