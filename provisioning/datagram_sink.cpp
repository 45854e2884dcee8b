#include "provisioning/datagram_sink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "base/log.h"

namespace qvt {

bool IsLoopbackV4(uint32_t address) { return (address >> 24) == 127; }

uint32_t LoopbackRedirectV4(uint32_t address) { return 0x7F000000u | (address & 0x00FFFFFFu); }

std::string FormatIpv4(uint32_t address) {
  char text[16];
  snprintf(text, sizeof(text), "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFF,
           (address >> 8) & 0xFF, address & 0xFF);
  return text;
}

bool ParseIpv4(const char* text, uint32_t* address) {
  in_addr parsed{};
  if (!text || !address || inet_pton(AF_INET, text, &parsed) != 1) return false;
  *address = ntohl(parsed.s_addr);
  return true;
}

bool IsTransientSendError(int error) {
  return error == -EINTR || error == -EAGAIN || error == -EWOULDBLOCK || error == -ENOBUFS;
}

// ---- recording ------------------------------------------------------------

class RecordingSocket final : public DatagramSocket {
 public:
  explicit RecordingSocket(RecordingDatagramSink& sink) : sink_(sink) {}
  int SendTo(uint32_t address, uint16_t port, const uint8_t* data, size_t length) override {
    return sink_.Record(address, port, data, length);
  }

 private:
  RecordingDatagramSink& sink_;
};

RecordingDatagramSink::RecordingDatagramSink(Clock& clock) : clock_(clock) {}

std::unique_ptr<DatagramSocket> RecordingDatagramSink::Open() {
  std::lock_guard<std::mutex> g(mutex_);
  if (fail_open_) return nullptr;
  ++opened_;
  return std::make_unique<RecordingSocket>(*this);
}

int RecordingDatagramSink::Record(uint32_t address, uint16_t port, const uint8_t* data,
                                  size_t length) {
  const Clock::TimePoint now = clock_.Now();
  std::lock_guard<std::mutex> g(mutex_);
  if (attempts_++ >= fail_after_) return fail_error_;
  RecordedDatagram d;
  d.time = now;
  d.address = address;
  d.port = port;
  if (data && length) d.payload.assign(data, data + length);
  datagrams_.push_back(std::move(d));
  recorded_.notify_all();
  return 0;
}

std::vector<RecordedDatagram> RecordingDatagramSink::Datagrams() const {
  std::lock_guard<std::mutex> g(mutex_);
  return datagrams_;
}

size_t RecordingDatagramSink::Count() const {
  std::lock_guard<std::mutex> g(mutex_);
  return datagrams_.size();
}

bool RecordingDatagramSink::AwaitCount(size_t n, std::chrono::milliseconds real_limit) const {
  std::unique_lock<std::mutex> g(mutex_);
  return recorded_.wait_for(g, real_limit, [&] { return datagrams_.size() >= n; });
}

void RecordingDatagramSink::SetFailOpen(bool fail) {
  std::lock_guard<std::mutex> g(mutex_);
  fail_open_ = fail;
}

void RecordingDatagramSink::SetFailSendsAfter(size_t n, int error) {
  std::lock_guard<std::mutex> g(mutex_);
  fail_after_ = attempts_ + n;
  fail_error_ = error;
}

int RecordingDatagramSink::OpenCount() const {
  std::lock_guard<std::mutex> g(mutex_);
  return opened_;
}

// ---- real sockets -----------------------------------------------------------

namespace {

// Decides where a datagram really goes: true with the address to use, or
// false when the destination is refused.
using Route = std::function<bool(uint32_t requested, uint32_t* actual)>;

class UdpSocket final : public DatagramSocket {
 public:
  UdpSocket(int fd, Route route) : fd_(fd), route_(std::move(route)) {}
  ~UdpSocket() override { close(fd_); }
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  int SendTo(uint32_t address, uint16_t port, const uint8_t* data, size_t length) override {
    uint32_t actual = 0;
    if (!route_(address, &actual)) {
      // The address is not logged: both senders carry ciphertext in it.
      if (!refusal_logged_) {
        DebugPrint("datagram sink: refused a datagram to a non-loopback destination (port %u)",
                   port);
        refusal_logged_ = true;
      }
      return -EACCES;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(actual);
    static const uint8_t kNothing = 0;
    const ssize_t n = sendto(fd_, data ? data : &kNothing, data ? length : 0, 0,
                             reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    if (n < 0) return -errno;
    return static_cast<size_t>(n) == length ? 0 : -EMSGSIZE;
  }

 private:
  int fd_;
  Route route_;
  bool refusal_logged_ = false;
};

std::unique_ptr<DatagramSocket> OpenUdp(Route route) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    DebugPrint("datagram sink: socket failed (errno %d)", errno);
    return nullptr;
  }
  const int on = 1;
  const unsigned char loop = 0;
  if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0 ||
      setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof(loop)) != 0) {
    DebugPrint("datagram sink: socket options failed (errno %d)", errno);
    close(fd);
    return nullptr;
  }
  return std::make_unique<UdpSocket>(fd, std::move(route));
}

}  // namespace

UdpDatagramSink::UdpDatagramSink(UdpSinkSettings settings)
    : allow_non_loopback_(settings.allow_non_loopback) {}

std::unique_ptr<DatagramSocket> UdpDatagramSink::Open() {
  return OpenUdp([this](uint32_t requested, uint32_t* actual) {
    *actual = requested;
    return IsLoopbackV4(requested) || allow_non_loopback_.load();
  });
}

std::unique_ptr<DatagramSocket> LoopbackRedirectSink::Open() {
  return OpenUdp([](uint32_t requested, uint32_t* actual) {
    *actual = LoopbackRedirectV4(requested);
    return true;
  });
}

UdpDatagramSink& DefaultDatagramSink() {
  static UdpDatagramSink sink;
  return sink;
}

}  // namespace qvt
