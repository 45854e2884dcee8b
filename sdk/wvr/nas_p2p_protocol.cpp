/*
 * Encodes and decodes the P2P message header with explicit little-endian reads and writes at fixed
 * offsets, so the result does not depend on host byte order or struct layout. It also maps answer
 * wire codes to command ids by a linear search of a fixed table, turns wire alarm types into
 * reported alarm codes, and writes the header of a talk frame.
 */
#include "sdk/wvr/nas_p2p_protocol.h"

#include <cstring>

#include "base/little_endian.h"
#include "sdk/common/media_frame.h"

namespace {

// The table is searched front to back and the first matching wire code wins, so order matters if a
// wire code ever repeats.
constexpr NasAnswerCode kAnswerCodes[] = {
    {0x2000, 0x703A}, {0x2001, 0x7030}, {0x2002, 0x7033}, {0x2003, 0x703F},
    {0x2004, 0x703E}, {0x2005, 0x703C}, {0x2006, 0x7032}, {0x2007, 0x7039},
    {0x2008, 0x7031}, {0x2009, 0x703B}, {0x200A, 0x7035}, {0x200B, 0x7037},
    {0x200C, 0x7040}, {0x200D, 0x703D}, {0x200E, 0x7038}, {0x200F, 0x7036},
    {0x2010, 0x7034}, {0x2011, 0x7201}, {0x2012, 0x7204}, {0x2013, 0x7203},
    {0x2014, 0x7205}, {0x2015, 0x7202}, {0x2016, 0x7041}, {0x2017, 0x7042},
    {0x2018, 0x7064}, {0x2019, 0x7066}, {0x201A, 0x7043}, {0x201B, 0x7046},
    {0x201C, 0x7044}, {0x201D, 0x7045}, {0x2100, 0x7016}, {0x2101, 0x7001},
    {0x2102, 0x7002}, {0x2103, 0x700A}, {0x2104, 0x7012}, {0x2105, 0x7014},
    {0x2106, 0x7013}, {0x2107, 0x7004}, {0x2108, 0x7006}, {0x2109, 0x7007},
    {0x210A, 0x7008}, {0x210B, 0x7009}, {0x210C, 0x700B}, {0x210D, 0x700C},
    {0x210E, 0x700D}, {0x210F, 0x7053}, {0x2110, 0x700F}, {0x2111, 0x7010},
    {0x2112, 0x7011}, {0x2113, 0x7059}, {0x2114, 0x7005}, {0x2115, 0x7101},
    {0x2116, 0x7103}, {0x2117, 0x7102}, {0x2118, 0x7104}, {0x2119, 0x7015},
    {0x211A, 0x7017}, {0x211C, 0x7068}, {0x211D, 0x706A}, {0x211E, 0x7069},
    {0x211F, 0x706B}, {0x2200, 0x7051}, {0x2201, 0x7052}, {0x2202, 0x7054},
    {0x2203, 0x7055}, {0x2204, 0x7056}, {0x2205, 0x7057}, {0x2206, 0xFFFFFFFF},
    {0x2207, 0x705A}, {0x2208, 0x705B}, {0x2209, 0x700E}, {0x220A, 0x7063},
    {0x220B, 0x705D}, {0x220C, 0x705F}, {0x220D, 0x7060}, {0x220E, 0x7061},
    {0x220F, 0x7062}, {0x2210, 0x7065},
};
// The count is pinned, so adding or dropping a pair fails the build until this is updated.
static_assert(std::size(kAnswerCodes) == 78);

}  // namespace

// The caller must supply a whole header; fields are read at fixed offsets up to byte 16, and the
// gaps are skipped.
NasCommandHeader ReadNasCommandHeader(const uint8_t* bytes) {
  NasCommandHeader h;
  h.magic = qvt::Le16(bytes);
  // The int16_t casts make a raw 0xFFFF read as -1.
  h.code = static_cast<int16_t>(qvt::Le16(bytes + 2));
  h.length = static_cast<int32_t>(qvt::Le32(bytes + 4));
  h.param = qvt::Le16(bytes + 12);
  h.channel = static_cast<int16_t>(qvt::Le16(bytes + 14));
  return h;
}

void WriteNasCommandHeader(const NasCommandHeader& header, uint8_t* bytes) {
  // The buffer is zeroed first so the unused gap bytes always go out as zero.
  memset(bytes, 0, kNasCommandHeaderSize);
  qvt::PutLe16(bytes, header.magic);
  qvt::PutLe16(bytes + 2, static_cast<uint16_t>(header.code));
  qvt::PutLe32(bytes + 4, static_cast<uint32_t>(header.length));
  qvt::PutLe16(bytes + 12, header.param);
  qvt::PutLe16(bytes + 14, static_cast<uint16_t>(header.channel));
}

std::span<const NasAnswerCode> NasAnswerCodeMap() { return kAnswerCodes; }

int LookupNasCommandId(int wire_code) {
  // Only the low 16 bits count, sign-extended, so 0x10000 + x finds the same entry as x.
  const int32_t code = static_cast<int16_t>(wire_code);
  for (const NasAnswerCode& entry : kAnswerCodes) {
    if (static_cast<int32_t>(entry.wire_code) == code) return static_cast<int>(entry.command_id);
  }
  return kNasNoCommand;
}

bool MapNasAlarmType(uint32_t type, int* alarm_code) {
  // A value of -1 marks an unmapped type; on false, *alarm_code is left untouched.
  int code = -1;
  switch (type) {
    case 0: code = 25; break;
    case 1:
    case 5: code = 33; break;
    case 2: code = 32; break;
    case 3:
    case 4: code = 36; break;
    case 6: code = 37; break;
    case 7: code = 38; break;
    case 8: code = 39; break;
    case 9: code = 40; break;
    case 10: code = 41; break;
    default:
      // Types 64 through 96 pass through unchanged, including both ends.
      if (type >= 64 && type <= 96) code = static_cast<int>(type);
      break;
  }
  if (code < 0) return false;
  *alarm_code = code;
  return true;
}

void WriteNasTalkHeader(uint8_t* header32) {
  // The fields not set here keep MediaFrameHeader's defaults; header32 must hold 32 bytes.
  MediaFrameHeader header;
  header.type = kFrameTalk;
  header.talk_marker = 1;
  header.len = kNasTalkBlockBytes;
  WriteMediaFrameHeader(header, header32);
}
