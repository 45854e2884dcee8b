// Throughput of the frame stream receiver against a plain read-and-copy of
// the same bytes, both over loopback TCP in the same run. Each frame the
// receiver delivers is copied once into a sink, as a consumer would; the
// reference copies each received block once.
//
//   bench_stream [MiB per trial, default 128]
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "sdk/common/media_frame.h"
#include "sdk/common/tcp_socket.h"
#include "sdk/common/tcp_stream_client.h"
#include "testing/peers/socket_kit/socket_kit.h"

namespace {

using Clock = std::chrono::steady_clock;

void AppendFrame(std::vector<uint8_t>& out, uint8_t type, uint32_t payload, uint32_t number) {
  MediaFrameHeader h;
  h.magic = kMediaFrameMagic;
  h.type = type;
  h.frame_number = number;
  h.len = payload;
  const size_t at = out.size();
  out.resize(at + kMediaFrameHeaderSize + payload, static_cast<uint8_t>(number));
  WriteMediaFrameHeader(h, out.data() + at);
}

// A camera's mix: a 25-frame group with one large I-frame and P-frames of
// a few KB to tens of KB, an audio frame every other video frame, and now
// and then an event frame without payload.
std::vector<uint8_t> MixedStream(size_t target) {
  std::vector<uint8_t> out;
  std::mt19937 random(1);
  for (uint32_t n = 0; out.size() < target; ++n) {
    const bool key = n % 25 == 0;
    AppendFrame(out, key ? kFrameH264I : kFrameH264P, key ? 100000 + random() % 60000 : 2000 + random() % 30000, n);
    if (n % 2 == 0) AppendFrame(out, kFrameAudio, kAudioFramePayload, n);
    if (n % 100 == 50) AppendFrame(out, kFrameAlarmFirst, 0, n);
  }
  return out;
}

std::vector<uint8_t> SmallFrameStream(size_t target) {
  std::vector<uint8_t> out;
  for (uint32_t n = 0; out.size() < target; ++n) AppendFrame(out, kFrameTalk, 64, n);
  return out;
}

// Serves `pattern` repeated up to `total` bytes to the first client.
class Sender {
 public:
  Sender(const std::vector<uint8_t>& pattern, size_t total) {
    fd_ = peers::ListenLoopback(0, 4, &port_);
    thread_ = std::thread([this, &pattern, total] {
      const int conn = accept(fd_, nullptr, nullptr);
      for (size_t sent = 0; sent < total;) {
        const size_t n = std::min(pattern.size(), total - sent);
        if (!peers::SendAll(conn, pattern.data(), n)) break;
        sent += n;
      }
      close(conn);
    });
  }
  ~Sender() {
    thread_.join();
    close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_;
  uint16_t port_ = 0;
  std::thread thread_;
};

struct Sink {
  std::vector<uint8_t> copy = std::vector<uint8_t>(kMaxFrameSize);
  std::atomic<size_t> bytes{0};
  static void OnFrame(const uint8_t* frame, int length, void* self) {
    auto* sink = static_cast<Sink*>(self);
    memcpy(sink->copy.data(), frame, static_cast<size_t>(length));
    sink->bytes.fetch_add(static_cast<size_t>(length), std::memory_order_relaxed);
  }
};

// Seconds until the stream receiver has delivered `total` bytes of frames.
double TimeReceiver(const std::vector<uint8_t>& pattern, size_t total) {
  Sender sender(pattern, total);
  Sink sink;
  CTcpStreamClient stream;
  stream.SetCallback(&Sink::OnFrame, &sink);
  char host[32] = "127.0.0.1";
  const auto start = Clock::now();
  if (!stream.Connect(host, sizeof(host), sender.port())) return -1;
  while (sink.bytes.load(std::memory_order_relaxed) < total && stream.IsReceiving()) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  stream.Close();
  return sink.bytes == total ? seconds : -1;
}

// Seconds for a plain receive loop that copies every block once.
double TimeReadAndCopy(const std::vector<uint8_t>& pattern, size_t total) {
  Sender sender(pattern, total);
  std::vector<uint8_t> buffer(kMaxFrameSize), copy(kMaxFrameSize);
  CAPTcpClientSocket socket;
  char host[32] = "127.0.0.1";
  const auto start = Clock::now();
  if (!socket.Connect(host, sizeof(host), sender.port())) return -1;
  size_t got = 0;
  while (got < total) {
    const int n = socket.Recv(buffer.data(), static_cast<int>(buffer.size()));
    if (n <= 0) break;
    memcpy(copy.data(), buffer.data(), static_cast<size_t>(n));
    got += static_cast<size_t>(n);
  }
  return got == total ? std::chrono::duration<double>(Clock::now() - start).count() : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 128;
  const size_t total = mib << 20;
  const std::vector<uint8_t> mixed = MixedStream(32u << 20);
  const std::vector<uint8_t> small = SmallFrameStream(8u << 20);
  struct Row {
    const char* name;
    const std::vector<uint8_t>& pattern;
  } rows[] = {{"mixed (0 B-160 KB payloads)", mixed}, {"small (64 B payloads)", small}};

  char table[1024];
  int used = snprintf(table, sizeof(table), "%-30s %14s %14s %8s\n", "frames", "receiver MB/s",
                      "read+copy MB/s", "ratio");
  for (const auto& row : rows) {
    // Whole frames only, so the receiver's count can reach the total.
    size_t whole = 0;
    for (size_t at = 0; at < row.pattern.size();) {
      const size_t size = kMediaFrameHeaderSize + ReadMediaFrameHeader(row.pattern.data() + at).len;
      at += size;
      whole = at;
    }
    const size_t repeat = std::max<size_t>(1, total / whole);
    std::vector<uint8_t> pattern(row.pattern.begin(), row.pattern.begin() + static_cast<long>(whole));
    const size_t bytes = whole * repeat;
    // Loopback speed swings with scheduling: alternate the two and keep
    // the best of each.
    double receiver = 1e9, reference = 1e9;
    for (int trial = 0; trial < 3; ++trial) {
      const double r = TimeReceiver(pattern, bytes);
      const double p = TimeReadAndCopy(pattern, bytes);
      if (r <= 0 || p <= 0) receiver = reference = -1;
      if (receiver > 0) receiver = std::min(receiver, r);
      if (reference > 0) reference = std::min(reference, p);
    }
    if (receiver <= 0 || reference <= 0) {
      fprintf(stderr, "%s: a run did not complete\n", row.name);
      return 1;
    }
    const double mb = static_cast<double>(bytes) / 1e6;
    used += snprintf(table + used, sizeof(table) - static_cast<size_t>(used),
                     "%-30s %14.0f %14.0f %8.2f\n", row.name, mb / receiver, mb / reference,
                     reference / receiver);
  }
  // After the runs, so the connection log lines do not break up the table.
  printf("\nFrame stream receiver vs read-and-copy, loopback TCP, best of 3 x %zu MiB\n%s", mib, table);
  return 0;
}
