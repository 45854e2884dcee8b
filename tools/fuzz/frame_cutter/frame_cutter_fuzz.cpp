// libFuzzer target for the frame cutter of the media stream receiver: the
// input is a receive script and the byte stream of a live connection. The
// stream goes into the cutter's free space in the scripted receive sizes;
// every frame handed out must lie whole in the buffer, carry the magic
// number and a legal length, and the frames together must be exactly the
// stream's bytes up to where its framing was lost.
// Built and run by tools/fuzz/run-all; the tests replay it on its seeds.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/little_endian.h"
#include "sdk/common/frame_cutter.h"
#include "sdk/common/media_frame.h"
#include "tools/fuzz/fuzz_support.h"

namespace {

void Check(bool ok, const char* what) { qvt::fuzz::Require(ok, "frame cutter", what); }

}  // namespace

// Input: script length, script (receive sizes: (b + 1) bytes, times 64 when
// bit 7 is set), then the stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CFrameCutter cutter;  // its buffer holds the largest frame: made once
  cutter.Reset();
  qvt::fuzz::InputReader in(data, size);
  const auto steps = in.Take((in.Byte() & 15) + 1u);
  const uint8_t* stream = in.Rest();
  const size_t total = in.Left();

  size_t received = 0;   // stream bytes given to the cutter
  size_t delivered = 0;  // stream bytes handed out as frames
  for (size_t step = 0; received < total; ++step) {
    const uint8_t s = steps.empty() ? 0x7F : steps[step % steps.size()];
    size_t n = (s & 0x80) ? (static_cast<size_t>(s & 0x7F) + 1) * 64 : static_cast<size_t>(s) + 1;
    n = std::min({n, total - received, cutter.FreeBytes()});
    Check(n > 0, "the cutter always has free space");
    memcpy(cutter.FreeSpace(), stream + received, n);
    received += n;
    const uint8_t* const buffer = cutter.FreeSpace() - cutter.Held();
    const bool in_step = cutter.Commit(n, [&](const uint8_t* frame, int length) {
      Check(frame >= buffer && frame + length <= buffer + kMaxFrameSize, "a frame lies in the buffer");
      Check(length >= static_cast<int>(kMediaFrameHeaderSize), "a frame holds its header");
      const MediaFrameHeader header = ReadMediaFrameHeader(frame);
      Check(header.magic == kMediaFrameMagic, "a frame starts with the magic number");
      Check(IsValidFramePayload(header.len) && kMediaFrameHeaderSize + header.len == static_cast<size_t>(length),
            "a frame is its header and announced payload");
      Check(memcmp(frame, stream + delivered, static_cast<size_t>(length)) == 0,
            "frames are the stream's bytes in order");
      delivered += static_cast<size_t>(length);
    });
    if (!in_step) {
      Check(cutter.Held() == 0, "a stream out of step keeps nothing");
      // What broke the framing lies right where the frames ended.
      Check(received - delivered >= kMediaFrameHeaderSize, "only a whole header can break the framing");
      const uint8_t* bad = stream + delivered;
      Check(qvt::Le32(bad) != kMediaFrameMagic || !IsValidFramePayload(qvt::Le32(bad + 16)),
            "only a wrong magic or length breaks the framing");
      return 0;  // the receiver stops here
    }
    Check(cutter.Held() == received - delivered, "the cutter holds what is not yet handed out");
    Check(cutter.Held() < kMaxFrameSize, "an unfinished frame is shorter than the buffer");
  }
  return 0;
}
