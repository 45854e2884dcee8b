// The sound-wave provisioning signal, as text and as tone codes.
//
// A payload (network name and password, device ID and password, or a
// string) is first written as a short text of lowercase hex digits: a header
// and each field compacted behind its own type header. The text then becomes
// the list of tone codes that is played: start codes 9 and 0, the text's
// symbols with a CRC-16, Reed-Solomon RS(15,13) parity per block of 13,
// repeat codes so that no code follows itself, a separator 0 after every 15
// symbols and a final 0. Code c sounds at table[c] Hz for 65 ms.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The 16 symbols, in symbol order; a text holds only these characters.
inline constexpr char kVoiceCodeBook[] = "0123456789abcdef";
inline constexpr size_t kVoiceSymbolCount = 16;

// Codes 0 (start and separator), 1 to 16 (symbols 0 to 15), 17 and 18
// (repeats).
inline constexpr int kVoiceCodeCount = 19;
inline constexpr int kVoiceRepeatCode = 17;
inline constexpr int kVoiceSecondRepeatCode = 18;

// Longest network name, device ID or password, in bytes.
inline constexpr size_t MAX_APART_LEN = 32;
inline constexpr size_t kVoiceMaxText = 150;
inline constexpr int RS_CORRECT_BLOCK_SIZE = 13;
// A block and its two parity symbols; a separator follows each full one.
inline constexpr int kVoiceCodeWordSize = RS_CORRECT_BLOCK_SIZE + 2;

using VoiceFreqTable = std::array<int32_t, kVoiceCodeCount>;
// What a new player starts with: 15000 + 200 x code Hz.
VoiceFreqTable VoiceDefaultFreqs();
// What the provisioning screens install: 4000 + 200 x code Hz.
VoiceFreqTable VoiceScreenFreqs();

// Writes the compaction of one field (its type header and body) to `out`
// and returns the characters written, at most 2 x length + 2.
size_t vp_compactText(const uint8_t* source, size_t length, char* out);
std::string VoiceCompact(std::string_view field);

// The texts of the three payloads, or false (with `text` untouched) when a
// field is outside its limits: a network name or device ID of 1 to 32
// bytes, a password of at most 32 bytes, a string whose text stays within
// 150 characters.
bool VoiceNetworkText(std::string_view ssid, std::string_view password, std::string* text);
bool VoiceDeviceIdText(std::string_view id, std::string_view password, std::string* text);
bool VoiceStringText(std::string_view string, std::string* text);

// CRC-16/CCITT-FALSE over the symbols, each taken as one byte.
uint16_t VoiceCrc16(const int32_t* symbols, size_t count);

// The two parity symbols of one 13-symbol block (RS(15,13) over GF(16)).
void rsEncode(const int32_t block[RS_CORRECT_BLOCK_SIZE], int32_t parity[2]);
// The symbols cut into blocks of 13 (the last one may be shorter), each
// followed by its two parity symbols.
std::vector<int32_t> vpp_realRSEncode(const int32_t* symbols, size_t count);

// The codes that carry symbols with their parity: start codes 9 and 0,
// symbol s as code s + 1 or as a repeat code, a separator 0 after every
// full block of 15 but the last, and a final 0.
std::vector<int32_t> VoiceEmitCodes(const std::vector<int32_t>& coded);

// The codes of a text: empty for an empty text, one over 150 characters or
// one with a character outside `code_book` (16 characters).
std::vector<int32_t> vpp_convertTextToCodes(std::string_view code_book, const char* text,
                                            size_t length);
