// Where the provisioning senders' datagrams go. The senders never open a
// socket themselves; they ask a sink for one, so tests can record what would
// be sent, move it onto loopback, or (in the app) let it reach the network
// only when a setting allows that.
//
// IPv4 addresses here are host-order integers: a.b.c.d is a<<24|b<<16|c<<8|d.
#pragma once

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/clock.h"

namespace qvt {

bool IsLoopbackV4(uint32_t address);
// Moves an address into 127.0.0.0/8 keeping its low three bytes, which is
// where both senders put their data.
uint32_t LoopbackRedirectV4(uint32_t address);
std::string FormatIpv4(uint32_t address);
// Dotted-quad text to an address; false for anything else.
bool ParseIpv4(const char* text, uint32_t* address);
// Send errors that pass by themselves (a full queue, an interrupted call):
// the senders skip that datagram and go on. Any other error ends a send.
bool IsTransientSendError(int error);

// One open socket, with broadcast enabled and multicast loopback off.
class DatagramSocket {
 public:
  virtual ~DatagramSocket() = default;
  // 0 when the datagram left, else a negative errno; -EACCES when the
  // destination is refused by the sink.
  virtual int SendTo(uint32_t address, uint16_t port, const uint8_t* data, size_t length) = 0;
};

class DatagramSink {
 public:
  virtual ~DatagramSink() = default;
  // nullptr when no socket could be opened. The sink outlives its sockets.
  virtual std::unique_ptr<DatagramSocket> Open() = 0;
};

// Records every datagram with the time of its clock; sends nothing.
struct RecordedDatagram {
  Clock::TimePoint time;
  uint32_t address = 0;
  uint16_t port = 0;
  std::vector<uint8_t> payload;
};

class RecordingDatagramSink final : public DatagramSink {
 public:
  explicit RecordingDatagramSink(Clock& clock = DefaultClock());

  std::unique_ptr<DatagramSocket> Open() override;

  std::vector<RecordedDatagram> Datagrams() const;
  size_t Count() const;
  // Waits in real time, at most `real_limit`, until `n` datagrams were recorded.
  bool AwaitCount(size_t n, std::chrono::milliseconds real_limit = std::chrono::seconds(5)) const;
  // Failure injection: Open() returns nullptr; sends after the first `n`
  // fail with `error` (a negative errno).
  void SetFailOpen(bool fail);
  void SetFailSendsAfter(size_t n, int error = -EIO);
  int OpenCount() const;

 private:
  friend class RecordingSocket;
  int Record(uint32_t address, uint16_t port, const uint8_t* data, size_t length);

  Clock& clock_;
  mutable std::mutex mutex_;
  mutable std::condition_variable recorded_;
  std::vector<RecordedDatagram> datagrams_;
  bool fail_open_ = false;
  size_t fail_after_ = SIZE_MAX;
  int fail_error_ = -EIO;
  size_t attempts_ = 0;
  int opened_ = 0;
};

// Real UDP sockets. Non-loopback destinations are refused (-EACCES) unless
// the setting allows them; the default refuses, so nothing leaves the
// machine until the app says so.
struct UdpSinkSettings {
  bool allow_non_loopback = false;
};

class UdpDatagramSink final : public DatagramSink {
 public:
  explicit UdpDatagramSink(UdpSinkSettings settings = {});

  std::unique_ptr<DatagramSocket> Open() override;

  void SetAllowNonLoopback(bool allow) { allow_non_loopback_.store(allow); }
  bool AllowNonLoopback() const { return allow_non_loopback_.load(); }

 private:
  std::atomic<bool> allow_non_loopback_;
};

// Real UDP sockets whose every destination is moved into 127.0.0.0/8 by
// LoopbackRedirectV4, port unchanged: the whole send path runs and a
// receiver on loopback captures it.
class LoopbackRedirectSink final : public DatagramSink {
 public:
  std::unique_ptr<DatagramSocket> Open() override;
};

// The process-wide sink of the flat sender functions (refusing by default).
UdpDatagramSink& DefaultDatagramSink();

}  // namespace qvt
