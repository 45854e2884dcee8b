// What the MP4 recorder needs to know of an H.264 Annex B frame: its NAL
// units, its parameter sets and whether it starts a clean picture (IDR), and
// the avcC record an MP4 video track carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

enum H264NalType : uint8_t {
  kNalSlice = 1,
  kNalIdrSlice = 5,
  kNalSei = 6,
  kNalSps = 7,
  kNalPps = 8,
  kNalAud = 9,
};

inline uint8_t NalType(const uint8_t* nal) { return nal[0] & 0x1F; }
inline bool IsSliceNal(uint8_t type) { return type == kNalSlice || type == kNalIdrSlice; }

// Calls `visit` for every NAL unit of an Annex B stream, start codes (00 00 01
// or 00 00 00 01) removed, trailing zero bytes dropped. Bytes before the first
// start code are not a NAL unit. `visit` returns false to stop the walk.
void ForEachAnnexBNal(const uint8_t* data, size_t size,
                      const std::function<bool(const uint8_t* nal, size_t size)>& visit);

// What leads a key frame: its first parameter sets and the type of its first
// slice (0 when it has none). Pointers point into the scanned data.
struct KeyFrameInfo {
  const uint8_t* sps = nullptr;
  size_t sps_size = 0;
  const uint8_t* pps = nullptr;
  size_t pps_size = 0;
  uint8_t first_slice = 0;

  bool starts_clean() const { return first_slice == kNalIdrSlice; }
};
// Scans up to the first slice: parameter sets come before it.
KeyFrameInfo ScanKeyFrame(const uint8_t* data, size_t size);

// The picture size an SPS (NAL unit, its header byte first) announces:
// whole macroblocks less the cropping. False when it cannot be read.
bool ReadSpsPictureSize(const uint8_t* sps, size_t size, int* width, int* height);

// AVCDecoderConfigurationRecord (ISO/IEC 14496-15) for one SPS and one PPS,
// with 4-byte NAL lengths; profile and level come from the SPS, and the
// chroma and bit-depth fields that the high profiles need from its syntax.
// Empty when the SPS is too short or cannot be read.
std::vector<uint8_t> BuildAvcDecoderConfig(const uint8_t* sps, size_t sps_size, const uint8_t* pps,
                                           size_t pps_size);

// Appends the slice NAL units of an Annex B frame to `sample` as one MP4
// sample (each behind its length, 4 bytes big-endian); other NAL units are
// left out (parameter sets live in the avcC). Returns whether an IDR slice
// was among them.
bool AppendSlicesAsSample(const uint8_t* data, size_t size, std::vector<uint8_t>* sample);
