// libFuzzer target for the H.264 reader of the MP4 recorder: the input is
// one Annex B frame as a device sends it. Its NAL units are walked, its
// parameter sets found, an avcC record built from them (and from the first
// two units as they stand), and its slices packed into an MP4 sample; each
// unit and parameter set is copied to a block of exactly its size first.
// The avcC must carry the sets it was given, and the sample must be exactly
// the slices behind their lengths.
// Built and run by tools/fuzz/run-all; the tests replay it on its seeds.
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "sdk/media/h264_nal.h"
#include "tools/fuzz/fuzz_support.h"

namespace {

using qvt::fuzz::ExactCopy;

void Check(bool ok, const char* what) { qvt::fuzz::Require(ok, "h264", what); }

size_t Be16(const uint8_t* p) { return static_cast<size_t>(p[0]) << 8 | p[1]; }

void BuildConfig(const uint8_t* sps_at, size_t sps_size, const uint8_t* pps_at, size_t pps_size) {
  const auto sps = ExactCopy(sps_at, sps_size);
  const auto pps = ExactCopy(pps_at, pps_size);
  const std::vector<uint8_t> avcc = BuildAvcDecoderConfig(sps.get(), sps_size, pps.get(), pps_size);
  if (avcc.empty()) return;
  // version, profile, compatibility, level, length size, SPS count, SPS
  // length, SPS, PPS count, PPS length, PPS, then for high profiles 4 bytes.
  const size_t base = 6 + 2 + sps_size + 1 + 2 + pps_size;
  Check(avcc.size() == base || avcc.size() == base + 4, "the avcC size");
  Check(avcc[0] == 1 && avcc[1] == sps_at[1] && avcc[3] == sps_at[3], "the avcC profile and level");
  Check(avcc[4] == 0xFF && avcc[5] == 0xE1 && Be16(&avcc[6]) == sps_size, "one SPS with 4-byte lengths");
  Check(memcmp(&avcc[8], sps_at, sps_size) == 0, "the avcC carries the SPS");
  const uint8_t* p = &avcc[8 + sps_size];
  Check(p[0] == 1 && Be16(p + 1) == pps_size && memcmp(p + 3, pps_at, pps_size) == 0, "the avcC carries the PPS");
  if (avcc.size() == base + 4) {
    const uint8_t* tail = &avcc[base];
    Check((tail[0] & 0xFC) == 0xFC && (tail[1] & 0xF8) == 0xF8 && (tail[2] & 0xF8) == 0xF8 && tail[3] == 0,
          "the high-profile fields");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto frame = ExactCopy(data, size);

  std::vector<std::pair<const uint8_t*, size_t>> units;
  ForEachAnnexBNal(frame.get(), size, [&](const uint8_t* nal, size_t n) {
    Check(n > 0 && nal >= frame.get() && nal + n <= frame.get() + size, "a unit lies in the frame");
    Check(nal[n - 1] != 0, "a unit has no trailing zero");
    units.emplace_back(nal, n);
    return true;
  });
  for (const auto& [nal, n] : units) {
    const auto copy = ExactCopy(nal, n);
    Check(NalType(copy.get()) <= 31, "a unit type");
  }

  const KeyFrameInfo info = ScanKeyFrame(frame.get(), size);
  if (info.sps && info.pps) BuildConfig(info.sps, info.sps_size, info.pps, info.pps_size);
  if (units.size() >= 2) BuildConfig(units[0].first, units[0].second, units[1].first, units[1].second);

  std::vector<uint8_t> sample;
  const bool idr = AppendSlicesAsSample(frame.get(), size, &sample);
  bool any_idr = false;
  size_t at = 0;
  for (const auto& [nal, n] : units) {
    if (!IsSliceNal(NalType(nal))) continue;
    any_idr = any_idr || NalType(nal) == kNalIdrSlice;
    Check(at + 4 + n <= sample.size(), "the sample holds every slice");
    const size_t length = static_cast<size_t>(sample[at]) << 24 | static_cast<size_t>(sample[at + 1]) << 16 |
                          static_cast<size_t>(sample[at + 2]) << 8 | sample[at + 3];
    Check(length == n && memcmp(&sample[at + 4], nal, n) == 0, "a slice behind its length");
    at += 4 + n;
  }
  Check(at == sample.size() && idr == any_idr, "the sample is the slices and nothing else");
  return 0;
}
