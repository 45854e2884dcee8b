// What the recorder and the client say on a P2P session: the binary header
// in front of commands, answers and alarm messages, the wire codes by which
// answers name their command, the alarm types and the talk frame.
// The channels of a session are those of every P2P device
// (sdk/common/p2p_channels.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "sdk/common/p2p_channels.h"

constexpr uint16_t kNasCommandMagic = 0x0A01;
constexpr size_t kNasCommandHeaderSize = 20;

// The 20 bytes in front of every message on channels 0 and 5, little-endian:
// magic (0), message code (2), body length (4), parameter (12), channel
// (14); bytes 8-11 and 16-19 are zero when sent and never read.
struct NasCommandHeader {
  uint16_t magic = kNasCommandMagic;
  int16_t code = 0;     // 0 in commands; an answer's wire code
  int32_t length = 0;   // body bytes after the header; signed on the wire
  uint16_t param = 0;   // read from answers, ignored by the dispatcher
  int16_t channel = 0;  // alarm messages: the channel they name
};

NasCommandHeader ReadNasCommandHeader(const uint8_t* bytes);
void WriteNasCommandHeader(const NasCommandHeader& header, uint8_t* bytes);

// One pair of the answer-code map: a command id and the wire code its
// answers carry. 0x2206 (record playback) has none: 0xFFFFFFFF.
struct NasAnswerCode {
  uint32_t command_id;
  uint32_t wire_code;
};
std::span<const NasAnswerCode> NasAnswerCodeMap();
// Returned for a wire code of no command.
constexpr int kNasNoCommand = 65535;
// The command an answer belongs to: the map searched in order, each wire
// code compared as a sign-extended 16-bit value; kNasNoCommand when none.
int LookupNasCommandId(int wire_code);

// An alarm type off the wire (the first u32 of an alarm body) as the
// AlarmType code reported: 0 -> 25; 1, 5 -> 33; 2 -> 32; 3, 4 -> 36;
// 6 -> 37; 7 -> 38; 8 -> 39; 9 -> 40; 10 -> 41; 64-96 unchanged. False for
// 11-63 and above 96: such alarms are not reported.
bool MapNasAlarmType(uint32_t type, int* alarm_code);

// A talk block: a 32-byte frame header (type 8, byte 5 = 1, payload length
// at 16) written as one piece, then the 256 bytes of IMA ADPCM.
constexpr int kNasTalkBlockBytes = 256;
void WriteNasTalkHeader(uint8_t* header32);
