/*
 * Simulates a camera answering the LAN search for tests. Start binds the socket and runs Serve on
 * its own thread until Stop raises stop_. Serve counts and records every datagram. It answers only
 * 4-byte probes tagged 44 48, sending a snapshot of the scripted answers that SetAnswers and
 * AddAnswer can change at any time. EncodeAnswer builds those datagrams from a Device.
 */
#include "testing/peers/search_responder/search_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace peers {

namespace {
void PutText(std::vector<uint8_t>& out, size_t at, size_t width, const std::string& text) {
  // Copies at most width - 1 bytes, so each text field keeps a zero terminator from the zero fill.
  memcpy(out.data() + at, text.data(), std::min(text.size(), width - 1));
}
// Writes little endian, so tag 0x4844 becomes bytes 44 48, the same tag Serve expects in a probe.
void Put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}
}  // namespace

std::vector<uint8_t> SearchResponderPeer::EncodeAnswer(const Device& device, uint16_t answer_type,
                                                       uint16_t tag, size_t size) {
  // Device description offsets, from the start of the datagram (4 + field).
  std::vector<uint8_t> out(4 + 320, 0);
  Put16(out, 0, tag);
  Put16(out, 2, answer_type);
  PutText(out, 4 + 0, 16, device.ip);
  PutText(out, 4 + 16, 16, "255.255.255.0");
  PutText(out, 4 + 32, 16, "127.0.0.1");
  memcpy(out.data() + 4 + 80, device.mac, 6);
  Put16(out, 4 + 86, device.port);
  PutText(out, 4 + 88, 32, device.did);
  PutText(out, 4 + 120, 80, device.name);
  out[4 + 298] = static_cast<uint8_t>(device.smart_connect);
  out[4 + 306] = device.type;
  // Answer type 0x0802 grows the datagram from 324 to 328 bytes.
  if (answer_type == 0x0802) out.resize(out.size() + 4, 0);
  // A nonzero size truncates the datagram or pads it with zeros, for example to send short or
  // oversized answers.
  if (size > 0) out.resize(size);
  return out;
}

SearchResponderPeer::~SearchResponderPeer() { Stop(); }

bool SearchResponderPeer::Start(const char* address, uint16_t port) {
  // Stopping first and then clearing the signal lets Start be called again on a running responder.
  Stop();
  stop_.Clear();
  fd_ = BindUdp(address, port, nullptr);
  if (fd_ < 0) return false;
  thread_ = std::thread([this] { Serve(); });
  return true;
}

void SearchResponderPeer::Stop() {
  stop_.Signal();
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void SearchResponderPeer::SetAnswers(std::vector<std::vector<uint8_t>> answers) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_ = std::move(answers);
}

void SearchResponderPeer::AddAnswer(std::vector<uint8_t> answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.push_back(std::move(answer));
}

int SearchResponderPeer::Probes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return probes_;
}

std::vector<uint8_t> SearchResponderPeer::LastProbe() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_probe_;
}

uint16_t SearchResponderPeer::LastProbeSourcePort() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_source_port_;
}

bool SearchResponderPeer::AwaitProbes(int n, int limit_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(limit_ms), [&] { return probes_ >= n; });
}

void SearchResponderPeer::Serve() {
  for (;;) {
    // Any wait result other than kReady ends the thread; this is how Stop's signal is observed.
    if (WaitReadable(fd_, stop_, -1) != Wait::kReady) return;
    uint8_t probe[64];
    sockaddr_in from{};
    socklen_t from_size = sizeof(from);
    const ssize_t n = recvfrom(fd_, probe, sizeof(probe), 0, reinterpret_cast<sockaddr*>(&from), &from_size);
    // A failed receive is neither counted nor answered.
    if (n < 0) continue;
    std::vector<std::vector<uint8_t>> answers;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++probes_;
      last_probe_.assign(probe, probe + n);
      last_source_port_ = ntohs(from.sin_port);
      // The answers are copied under the lock so the sends below run without holding it.
      answers = answers_;
    }
    // Only real probes (tag 44 48) are answered.
    if (n == 4 && probe[0] == 0x44 && probe[1] == 0x48) {
      for (const auto& answer : answers) {
        sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), from_size);
      }
    }
    // Waiters are notified only after the answers are sent, so a test that sees the probe count
    // also sees the answers in flight.
    std::lock_guard<std::mutex> lock(mutex_);
    changed_.notify_all();
  }
}

}  // namespace peers
