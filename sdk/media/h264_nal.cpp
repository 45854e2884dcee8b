/*
 * Splits Annex B H.264 streams into NAL units and draws from them what an MP4 track needs.
 * ForEachAnnexBNal is the one walker: ScanKeyFrame uses it to find the first SPS and PPS before
 * the first slice, and AppendSlicesAsSample to rewrite slices behind 4-byte lengths. BitReader
 * removes emulation-prevention bytes and reads Exp-Golomb fields; ReadSpsPictureSize walks the SPS
 * syntax with it up to the cropping fields, and BuildAvcDecoderConfig reads only chroma format and
 * bit depths. KeyFrameInfo pointers point into the scanned data, which must outlive them.
 */
#include "sdk/media/h264_nal.h"

#include <cstring>

namespace {

// Position of the next 00 00 01 at or after `from`, or `size`.
size_t FindStartCode(const uint8_t* data, size_t size, size_t from) {
  size_t i = from;
  // memchr jumps to the next zero, then the two bytes after it are checked; a miss advances by
  // one, so in 00 00 00 01 the search fails at 0 and returns 1, leaving the first zero to the
  // previous unit, where ForEachAnnexBNal trims it.
  while (i + 3 <= size) {
    const void* zero = memchr(data + i, 0, size - i);
    if (!zero) return size;
    i = static_cast<size_t>(static_cast<const uint8_t*>(zero) - data);
    // A zero in the last two bytes leaves no room for a whole start code.
    if (i + 3 > size) return size;
    if (data[i + 1] == 0 && data[i + 2] == 1) return i;
    ++i;
  }
  return size;
}

// Reads the bits of an RBSP, emulation-prevention bytes (00 00 03) removed.
class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size) {
    rbsp_.reserve(size);
    int zeros = 0;
    for (size_t i = 0; i < size; ++i) {
      // After two zeros a 03 is an emulation-prevention byte: dropped, and the zero count
      // restarts, so 00 00 03 01 yields 00 00 01.
      if (zeros >= 2 && data[i] == 3) {
        zeros = 0;
        continue;
      }
      zeros = data[i] == 0 ? zeros + 1 : 0;
      rbsp_.push_back(data[i]);
    }
  }
  bool ok() const { return ok_; }
  uint32_t Bit() {
    // Past the end reads give 0 and clear ok_; callers check ok() once after a run of reads
    // instead of after each.
    if (pos_ >= rbsp_.size() * 8) {
      ok_ = false;
      return 0;
    }
    const uint32_t bit = (rbsp_[pos_ / 8] >> (7 - pos_ % 8)) & 1;
    ++pos_;
    return bit;
  }
  uint32_t Bits(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 1) | Bit();
    return v;
  }
  // Unsigned Exp-Golomb; longer codes than any SPS field uses are refused.
  uint32_t Ue() {
    int zeros = 0;
    while (ok_ && Bit() == 0) {
      // More than 31 leading zeros would shift past 32 bits. Example: 00101 has two zeros, then
      // Bits(2) reads 01, giving (4 - 1) + 1 = 4.
      if (++zeros > 31) {
        ok_ = false;
        return 0;
      }
    }
    return ((1u << zeros) - 1) + Bits(zeros);
  }
  // Signed Exp-Golomb.
  int32_t Se() {
    const uint32_t k = Ue();
    // Odd codes are positive, even ones negative: 1 gives 1, 2 gives -1, 3 gives 2, 4 gives -2.
    return k & 1 ? static_cast<int32_t>((k + 1) / 2) : -static_cast<int32_t>(k / 2);
  }

 private:
  std::vector<uint8_t> rbsp_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Profiles whose SPS carries chroma_format_idc, bit depths and scaling matrices; the others imply
// 4:2:0 at 8 bits.
bool HasChromaFields(uint8_t profile) {
  switch (profile) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128: case 138:
    case 139: case 134: case 135:
      return true;
    default:
      return false;
  }
}

// Steps over one scaling_list() of `count` entries (7.3.2.1.1.1).
void SkipScalingList(BitReader& bits, int count) {
  int last = 8, next = 8;
  for (int j = 0; j < count && bits.ok(); ++j) {
    // Deltas are read only while next is nonzero; once it reaches 0 the rest of the list reads no
    // bits. The +256 keeps the modulo non-negative: last 8, delta -10 gives 254.
    if (next != 0) next = (last + bits.Se() + 256) % 256;
    last = next == 0 ? last : next;
  }
}

// Writes the low 16 bits big-endian; callers keep v at most 0xFFFF.
void PutBe16(std::vector<uint8_t>* out, size_t v) {
  out->push_back(static_cast<uint8_t>(v >> 8));
  out->push_back(static_cast<uint8_t>(v));
}

}  // namespace

void ForEachAnnexBNal(const uint8_t* data, size_t size,
                      const std::function<bool(const uint8_t* nal, size_t size)>& visit) {
  if (!data) return;
  size_t start = FindStartCode(data, size, 0);
  while (start < size) {
    const size_t begin = start + 3;
    const size_t next = FindStartCode(data, size, begin);
    size_t end = next;
    while (end > begin && data[end - 1] == 0) --end;  // zero of a 4-byte start code, trailing zeros
    // Adjacent start codes give an empty unit, which is skipped; data without a start code visits
    // nothing.
    if (end > begin && !visit(data + begin, end - begin)) return;
    start = next;
  }
}

KeyFrameInfo ScanKeyFrame(const uint8_t* data, size_t size) {
  KeyFrameInfo info;
  ForEachAnnexBNal(data, size, [&](const uint8_t* nal, size_t n) {
    const uint8_t type = NalType(nal);
    // Later parameter sets are ignored, and any after the first slice are never reached.
    if (type == kNalSps && !info.sps) {
      info.sps = nal;
      info.sps_size = n;
    } else if (type == kNalPps && !info.pps) {
      info.pps = nal;
      info.pps_size = n;
    } else if (IsSliceNal(type)) {
      info.first_slice = type;
      return false;
    }
    return true;
  });
  return info;
}

bool ReadSpsPictureSize(const uint8_t* sps, size_t size, int* width, int* height) {
  // Four bytes: header, profile_idc, constraint flags and level_idc, read directly; the bit reader
  // starts after them.
  if (!sps || size < 4 || NalType(sps) != kNalSps) return false;
  const uint8_t profile = sps[1];
  BitReader bits(sps + 4, size - 4);  // after the NAL header, profile, constraints and level
  bits.Ue();                          // seq_parameter_set_id
  uint32_t chroma_format = 1;
  bool separate_planes = false;
  if (HasChromaFields(profile)) {
    chroma_format = bits.Ue();
    if (chroma_format > 3) return false;
    if (chroma_format == 3) separate_planes = bits.Bit();
    bits.Ue();   // bit_depth_luma_minus8
    bits.Ue();   // bit_depth_chroma_minus8
    bits.Bit();  // qpprime_y_zero_transform_bypass_flag
    if (bits.Bit()) {  // seq_scaling_matrix_present_flag
      // Twelve lists for 4:4:4, eight otherwise; the first six are 4x4 (16 entries), the rest 8x8
      // (64).
      const int lists = chroma_format == 3 ? 12 : 8;
      for (int i = 0; i < lists && bits.ok(); ++i) {
        if (bits.Bit()) SkipScalingList(bits, i < 6 ? 16 : 64);
      }
    }
  }
  bits.Ue();  // log2_max_frame_num_minus4
  const uint32_t poc_type = bits.Ue();
  if (poc_type == 0) {
    bits.Ue();  // log2_max_pic_order_cnt_lsb_minus4
  } else if (poc_type == 1) {
    bits.Bit();  // delta_pic_order_always_zero_flag
    bits.Se();   // offset_for_non_ref_pic
    bits.Se();   // offset_for_top_to_bottom_field
    const uint32_t cycle = bits.Ue();
    if (cycle > 255) return false;
    for (uint32_t i = 0; i < cycle && bits.ok(); ++i) bits.Se();
  } else if (poc_type != 2) {
    return false;
  }
  bits.Ue();   // max_num_ref_frames
  bits.Bit();  // gaps_in_frame_num_value_allowed_flag
  const uint32_t width_mbs = bits.Ue() + 1;
  // In map units: macroblocks when frame_mbs_only, otherwise macroblock pairs of a field pair,
  // hence the doubling below.
  const uint32_t height_units = bits.Ue() + 1;
  const bool frame_mbs_only = bits.Bit();
  if (!frame_mbs_only) bits.Bit();  // mb_adaptive_frame_field_flag
  bits.Bit();                        // direct_8x8_inference_flag
  uint32_t crop[4] = {};             // left, right, top, bottom
  if (bits.Bit()) {
    for (uint32_t& c : crop) c = bits.Ue();
  }
  // Failed reads returned 0, so a short SPS is refused here once, after all reads; 1024 units keep
  // the products below far inside int.
  if (!bits.ok() || width_mbs > 1024 || height_units > 1024) return false;
  // Crop units (7-19 .. 7-22): chroma samples, and field pairs.
  const uint32_t chroma_array = separate_planes ? 0 : chroma_format;
  const uint32_t unit_x = chroma_array == 1 || chroma_array == 2 ? 2 : 1;
  // Example, 1080p 4:2:0 frames: 120 by 68 macroblocks give 1920 by 1088, and a bottom crop of 4
  // units of 2 rows gives 1080.
  const uint32_t unit_y = (chroma_array == 1 ? 2 : 1) * (frame_mbs_only ? 1 : 2);
  const int64_t w = 16 * int64_t{width_mbs} - int64_t{unit_x} * (int64_t{crop[0]} + crop[1]);
  const int64_t h = 16 * int64_t{height_units} * (frame_mbs_only ? 1 : 2) - int64_t{unit_y} * (int64_t{crop[2]} + crop[3]);
  // Cropping as large as the picture is refused.
  if (w <= 0 || h <= 0) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

std::vector<uint8_t> BuildAvcDecoderConfig(const uint8_t* sps, size_t sps_size, const uint8_t* pps,
                                           size_t pps_size) {
  std::vector<uint8_t> out;
  // Sizes are bounded by the 16-bit length fields of the record.
  if (!sps || !pps || sps_size < 4 || pps_size < 1 || sps_size > 0xFFFF || pps_size > 0xFFFF) return out;
  const uint8_t profile = sps[1];
  uint32_t chroma_format = 1, luma_depth = 0, chroma_depth = 0;
  if (HasChromaFields(profile)) {
    BitReader bits(sps + 4, sps_size - 4);  // after the NAL header, profile, constraints and level
    bits.Ue();                              // seq_parameter_set_id
    chroma_format = bits.Ue();
    if (chroma_format == 3) bits.Bit();  // separate_colour_plane_flag
    luma_depth = bits.Ue();
    chroma_depth = bits.Ue();
    // Depths are stored less 8 in three bits; 6 means 14 bits.
    if (!bits.ok() || chroma_format > 3 || luma_depth > 6 || chroma_depth > 6) return out;
  }
  out.push_back(1);           // configurationVersion
  out.push_back(profile);     // AVCProfileIndication
  out.push_back(sps[2]);      // profile_compatibility
  out.push_back(sps[3]);      // AVCLevelIndication
  // Reserved bits set to one around the field; 3 means 4-byte lengths, matching
  // AppendSlicesAsSample.
  out.push_back(0xFC | 3);    // lengthSizeMinusOne: 4-byte lengths
  out.push_back(0xE0 | 1);    // one SPS
  PutBe16(&out, sps_size);
  out.insert(out.end(), sps, sps + sps_size);
  out.push_back(1);  // one PPS
  PutBe16(&out, pps_size);
  out.insert(out.end(), pps, pps + pps_size);
  if (HasChromaFields(profile)) {
    // High-profile tail: chroma format in two bits and each depth in three, reserved bits set.
    out.push_back(static_cast<uint8_t>(0xFC | chroma_format));
    out.push_back(static_cast<uint8_t>(0xF8 | luma_depth));
    out.push_back(static_cast<uint8_t>(0xF8 | chroma_depth));
    out.push_back(0);  // no SPS extensions
  }
  return out;
}

bool AppendSlicesAsSample(const uint8_t* data, size_t size, std::vector<uint8_t>* sample) {
  bool idr = false;
  ForEachAnnexBNal(data, size, [&](const uint8_t* nal, size_t n) {
    const uint8_t type = NalType(nal);
    if (!IsSliceNal(type)) return true;
    idr = idr || type == kNalIdrSlice;
    // Appended after whatever sample already holds; a 300-byte slice gets the prefix 00 00 01 2C.
    const size_t at = sample->size();
    sample->resize(at + 4 + n);
    uint8_t* p = sample->data() + at;
    p[0] = static_cast<uint8_t>(n >> 24);
    p[1] = static_cast<uint8_t>(n >> 16);
    p[2] = static_cast<uint8_t>(n >> 8);
    p[3] = static_cast<uint8_t>(n);
    memcpy(p + 4, nal, n);
    return true;
  });
  // Slices are appended whether or not one was IDR.
  return idr;
}
