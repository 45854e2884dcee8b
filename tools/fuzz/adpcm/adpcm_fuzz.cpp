// libFuzzer target for device audio as the app decodes it: the input is
// records of a 16-bit little-endian length and that many bytes, each one
// frame as a device sends it (32-byte header and payload). Each goes into
// the media engine's ADPCM decoder as a play instance hands audio frames
// on; a frame it takes must come out of its decode thread as exactly one
// block of 1,024 samples, equal to the frame's payload decoded here by the
// devices' rule (IMA ADPCM, high nibble first, a fresh coder state per
// block, the delta as a product of code and step), and a frame it refuses
// must give nothing.
// Built and run by tools/fuzz/run-all; the tests replay it on its seeds.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "sdk/common/media_frame.h"
#include "sdk/media/audio_decode.h"
#include "tools/fuzz/fuzz_support.h"

namespace {

void Check(bool ok, const char* what) { qvt::fuzz::Require(ok, "adpcm", what); }

std::vector<int16_t> Reference(const uint8_t* payload, size_t size) {
  static const int kSteps[89] = {
      7,    8,    9,    10,   11,   12,   13,   14,   16,   17,   19,    21,    23,    25,    28,    31,
      34,   37,   41,   45,   50,   55,   60,   66,   73,   80,   88,    97,    107,   118,   130,   143,
      157,  173,  190,  209,  230,  253,  279,  307,  337,  371,  408,   449,   494,   544,   598,   658,
      724,  796,  876,  963,  1060, 1166, 1282, 1411, 1552, 1707, 1878,  2066,  2272,  2499,  2749,  3024,
      3327, 3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630,  9493,  10442, 11487, 12635, 13899,
      15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
  static const int kMoves[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
  std::vector<int16_t> out;
  int sample = 0, at = 0;
  for (size_t i = 0; i < size; ++i) {
    for (const int code : {payload[i] >> 4, payload[i] & 15}) {
      const int step = kSteps[at];
      const int delta = ((code & 7) * step) / 4 + step / 8;
      sample = (code & 8) ? std::max(sample - delta, -32768) : std::min(sample + delta, 32767);
      out.push_back(static_cast<int16_t>(sample));
      at = std::min(std::max(at + kMoves[code], 0), 88);
    }
  }
  return out;
}

class Decoder {
 public:
  Decoder() {
    decoder_.AllocFrameBuffer(CAudioDecode::kInputQueueBytes);
    decoder_.SetPCMCallback(&OnPcm, this);
    decoder_.Start();
  }

  void Decode(const uint8_t* frame, int length) {
    uint64_t before;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      before = blocks_;
    }
    if (decoder_.InputData(frame, length) == 0) return;
    // Taken: the frame is whole, its payload 512 bytes.
    Check(length >= static_cast<int>(kMediaFrameHeaderSize + 512) &&
              ReadMediaFrameHeader(frame).len == CAudioDecodeAdpcm::kFramePayload,
          "only a whole 512-byte frame is taken");
    std::unique_lock<std::mutex> lock(mutex_);
    Check(changed_.wait_for(lock, std::chrono::seconds(30), [&] { return blocks_ > before; }),
          "a taken frame is decoded");
    Check(blocks_ == before + 1, "one block per frame");
    Check(last_ == Reference(frame + kMediaFrameHeaderSize, CAudioDecodeAdpcm::kFramePayload),
          "the block is the frame decoded by the devices' rule");
  }

 private:
  static void OnPcm(const uint8_t* samples, int bytes, void* self) {
    Check(samples && bytes == 2048, "a block of 1,024 samples");
    auto* d = static_cast<Decoder*>(self);
    std::vector<int16_t> block(static_cast<size_t>(bytes) / 2);
    memcpy(block.data(), samples, static_cast<size_t>(bytes));
    std::lock_guard<std::mutex> lock(d->mutex_);
    d->last_ = std::move(block);
    ++d->blocks_;
    d->changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t blocks_ = 0;  // blocks delivered
  std::vector<int16_t> last_;
  CAudioDecodeAdpcm decoder_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Its decode thread ends at exit.
  static Decoder decoder_at_exit;
  Decoder* decoder = &decoder_at_exit;
  qvt::fuzz::InputReader in(data, size);
  while (in.Left() > 0) {
    const size_t n = in.Byte() | static_cast<size_t>(in.Byte()) << 8;
    const auto frame = qvt::fuzz::ExactCopy(in.Rest(), std::min(n, in.Left()));
    const int length = static_cast<int>(std::min(n, in.Left()));
    in.Take(n);
    decoder->Decode(frame.get(), length);
  }
  return 0;
}
