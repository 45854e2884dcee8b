// Moves a stream of media frames from a receiving thread to a consuming
// thread through the frame queue, as a connection hands frames to its
// decoder, and reports what arrived.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "sdk/common/ring_buffer.h"

int main(int argc, char** argv) {
  // Frame count comes from the first argument, default 50,000; atoi gives 0 for non-numeric text,
  // so nothing is sent.
  const int frames = argc > 1 ? atoi(argv[1]) : 50'000;
  CRingBuffer queue;
  if (!queue.Create(1 << 20)) return 1;

  const auto start = std::chrono::steady_clock::now();
  std::thread producer([&] {
    std::vector<uint8_t> frame(kMaxFrameSize);
    for (int i = 0; i < frames; ++i) {
      // Every 50th frame is a key frame of 60,000 payload bytes, the rest 6,000; 50,000 frames
      // give 1,000 keys.
      const bool key = i % 50 == 0;
      MediaFrameHeader h;
      h.magic = kMediaFrameMagic;
      h.type = key ? kFrameH264I : kFrameH264P;
      h.frame_number = static_cast<uint32_t>(i);
      // Timestamps run at 25 frames a second: frame 37 is 1 s and 12 × 40 = 480 ms.
      h.seconds = static_cast<uint32_t>(i / 25);
      h.milliseconds = static_cast<uint16_t>(i % 25 * 40);
      h.len = key ? 60'000 : 6'000;
      WriteMediaFrameHeader(h, frame.data());
      // The size sent is header plus payload, and a refused write is retried, so no frame is
      // skipped.
      const int size = static_cast<int>(h.len + kMediaFrameHeaderSize);
      while (!queue.Write(frame.data(), size)) std::this_thread::yield();
    }
  });

  std::vector<uint8_t> buf(kMaxFrameSize);
  uint64_t bytes = 0;
  int got = 0, out_of_order = 0, keys = 0;
  while (got < frames) {
    // A result of 0 is treated as no frame yet, so the consumer yields and tries again.
    const int n = queue.ReadFrame(buf.data());
    if (n == 0) {
      std::this_thread::yield();
      continue;
    }
    const MediaFrameHeader h = ReadMediaFrameHeader(buf.data());
    // Frames are numbered from 0, so each one should match the count received so far.
    if (h.frame_number != static_cast<uint32_t>(got)) ++out_of_order;
    if (h.type == kFrameH264I) ++keys;
    bytes += static_cast<uint64_t>(n);
    ++got;
  }
  producer.join();
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("frames delivered: %d (%d key frames), out of order: %d\n", got, keys, out_of_order);
  printf("bytes: %.1f MB in %.3f s = %.0f MB/s through a 1 MiB frame queue\n", bytes / 1e6, secs,
         bytes / 1e6 / secs);
  // The exit status is 1 when any frame arrived out of order.
  return out_of_order == 0 ? 0 : 1;
}
