// Frame queue throughput against a plain memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "sdk/common/ring_buffer.h"

// Each iteration writes one header-framed payload into the ring and reads one frame back out, so
// the time covers a full copy in and copy out of that frame.
static void BM_FrameQueueRoundTrip(benchmark::State& state) {
  const auto payload = static_cast<uint32_t>(state.range(0));
  CRingBuffer ring;
  ring.Create(1 << 20);
  std::vector<uint8_t> frame(kMediaFrameHeaderSize + payload, 0x5A);
  MediaFrameHeader h;
  h.magic = kMediaFrameMagic;
  h.len = payload;
  // The header goes over the first bytes of the filled buffer, so its length field matches the
  // payload that follows.
  WriteMediaFrameHeader(h, frame.data());
  std::vector<uint8_t> out(kMaxFrameSize);
  for (auto _ : state) {
    ring.Write(frame.data(), static_cast<int>(frame.size()));
    benchmark::DoNotOptimize(ring.ReadFrame(out.data()));
  }
  // Bytes counted per round trip are header plus payload, the same size BM_TwoMemcpy counts, so
  // their rates compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frame.size()));
}
BENCHMARK(BM_FrameQueueRoundTrip)->Arg(512)->Arg(6000)->Arg(60000);

// Reference: the two copies a queue round trip cannot avoid.
static void BM_TwoMemcpy(benchmark::State& state) {
  // The header is added so each copy moves as many bytes as one framed payload.
  const auto size = static_cast<size_t>(state.range(0)) + kMediaFrameHeaderSize;
  std::vector<uint8_t> a(size, 0x5A), b(size), c(size);
  for (auto _ : state) {
    memcpy(b.data(), a.data(), size);
    memcpy(c.data(), b.data(), size);
    benchmark::DoNotOptimize(c.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}
BENCHMARK(BM_TwoMemcpy)->Arg(512)->Arg(6000)->Arg(60000);

BENCHMARK_MAIN();
