/*
 * Runs a timed, byte-checked pattern transfer between two engine ends. Each direction has one
 * writer thread that feeds all channels and one reader thread per channel on the opposite end. The
 * calling thread polls the shared delivered counter against the total and a deadline. Shared
 * carries the stop flag, the counter and the first error, and any failure sets stop so that every
 * loop ends.
 */
#include "testing/peers/p2p_loopback/channel_transfer.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace peers {

namespace {

constexpr size_t kPiece = 32768;
constexpr uint32_t kReadTimeoutMs = 100;

struct Shared {
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> delivered{0};
  std::mutex mutex;
  std::string error;

  void Fail(const std::string& why) {
    std::lock_guard<std::mutex> lock(mutex);
    // Only the first error is kept; later failures just set stop again.
    if (error.empty()) error = why;
    stop.store(true);
  }
};

void Writer(const TransferEnd& end, int direction, const TransferOptions& o, Shared* shared) {
  std::vector<uint64_t> written(o.channels.size(), 0);
  std::vector<uint8_t> piece(kPiece);
  while (!shared->stop.load()) {
    bool all_done = true, progress = false;
    for (size_t i = 0; i < o.channels.size(); ++i) {
      const int channel = o.channels[i];
      if (written[i] >= o.bytes) continue;
      all_done = false;
      uint32_t backlog = 0;
      if (const int r = end.engine->CheckBuffer(end.handle, channel, &backlog, nullptr); r != 0) {
        return shared->Fail("P2P_Check_Buffer: " + std::to_string(r));
      }
      // A channel is skipped while its backlog is at or above the limit, which bounds the
      // unacknowledged bytes per channel.
      if (backlog >= o.backlog) continue;
      // Example: with 1 MiB per channel, each channel is written as 32 pieces of 32768 bytes.
      const size_t n = static_cast<size_t>(std::min<uint64_t>(kPiece, o.bytes - written[i]));
      for (size_t k = 0; k < n; ++k) piece[k] = TransferPatternByte(direction, channel, written[i] + k);
      const int r = end.engine->Write(end.handle, channel, piece.data(), static_cast<int>(n));
      if (r != static_cast<int>(n)) return shared->Fail("P2P_Write: " + std::to_string(r));
      written[i] += n;
      progress = true;
    }
    if (all_done) return;
    // The thread sleeps 1 ms only when a pass wrote nothing, so it does not spin while every
    // backlog is full.
    if (!progress) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void Reader(const TransferEnd& end, int direction, int channel, const TransferOptions& o, Shared* shared) {
  std::vector<uint8_t> piece(kPiece);
  uint64_t read = 0;
  while (read < o.bytes && !shared->stop.load()) {
    // Never asks for more than remains, so the reader stops exactly at o.bytes.
    int size = static_cast<int>(std::min<uint64_t>(kPiece, o.bytes - read));
    const int r = end.engine->Read(end.handle, channel, piece.data(), &size, kReadTimeoutMs);
    // A time-out is not a failure: the loop checks stop and reads again.
    if (r != 0 && r != kP2PTimeOut) return shared->Fail("P2P_Read on channel " + std::to_string(channel) + ": " + std::to_string(r));
    for (int k = 0; k < size; ++k) {
      if (piece[k] != TransferPatternByte(direction, channel, read + k)) {
        return shared->Fail("channel " + std::to_string(channel) + ", direction " + std::to_string(direction) +
                            ": byte " + std::to_string(read + k) + " differs");
      }
    }
    read += static_cast<uint64_t>(size);
    shared->delivered.fetch_add(static_cast<uint64_t>(size));
  }
}

}  // namespace

uint8_t TransferPatternByte(int direction, int channel, uint64_t offset) {
  // Offset plus one is multiplied by the constant, and direction*8+channel is xored into the top
  // byte. Bits 29 to 36 then become the byte, so each direction and channel gets its own stream.
  const uint64_t x = (offset + 1) * 0x9E3779B97F4A7C15ull ^ (static_cast<uint64_t>(direction * 8 + channel) << 56);
  return static_cast<uint8_t>(x >> 29);
}

TransferResult RunChannelTransfer(const TransferEnd& a, const TransferEnd& b, const TransferOptions& options) {
  Shared shared;
  const TransferEnd ends[2] = {a, b};
  const int directions = options.both_ways ? 2 : 1;
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> writers, readers;
  for (int d = 0; d < directions; ++d) {
    writers.emplace_back(Writer, std::cref(ends[d]), d, std::cref(options), &shared);
    for (int channel : options.channels) {
      // Direction d is written by ends[d] and read on ends[1-d].
      readers.emplace_back(Reader, std::cref(ends[1 - d]), d, channel, std::cref(options), &shared);
    }
  }
  // Example: 1 MiB, two channels and both ways give 4 MiB in total.
  const uint64_t total = options.bytes * options.channels.size() * static_cast<uint64_t>(directions);
  const auto deadline = start + options.limit;
  while (!shared.stop.load() && shared.delivered.load() < total) {
    if (std::chrono::steady_clock::now() >= deadline) {
      shared.Fail("not done within " + std::to_string(options.limit.count()) + " ms");
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The readers are joined and the end time taken before the writers are stopped, so seconds ends
  // at the last byte read.
  for (std::thread& t : readers) t.join();
  const auto end = std::chrono::steady_clock::now();
  shared.stop.store(true);
  for (std::thread& t : writers) t.join();
  TransferResult result;
  result.bytes = shared.delivered.load();
  result.seconds = std::chrono::duration<double>(end - start).count();
  result.error = shared.error;
  // ok requires no error and every expected byte delivered.
  result.ok = shared.error.empty() && result.bytes == total;
  return result;
}

}  // namespace peers
