/*
 * Turns provisioning payloads into the lowercase hex text that the tones carry, and that text into
 * the list of tone codes. Compact takes the first layout, in a fixed order, that fits a field's
 * bytes and writes one or two header digits and then the body; the three text builders put a
 * payload header before the compacted fields. vpp_convertTextToCodes maps the text through the
 * code book, appends a CRC-16 as four nibbles and adds two Reed-Solomon parity symbols per block
 * of 13, using a GF(16) table built on first use. VoiceEmitCodes then wraps the result in start,
 * repeat and separator codes.
 */
#include "provisioning/voice_code.h"

#include <algorithm>

#include "base/log.h"

namespace {

// These are both the digits of headers and bodies and the text alphabet, so ASCII decimal digits
// can be copied into a text unchanged.
constexpr char kHexDigits[] = "0123456789abcdef";

bool IsDigit(uint8_t b) { return b >= '0' && b <= '9'; }
bool IsLower(uint8_t b) { return b >= 'a' && b <= 'z'; }
bool IsUpper(uint8_t b) { return b >= 'A' && b <= 'Z'; }

// "A"-"Z" 0-25, "a"-"z" 26-51, "0"-"9" 52-61, "_" 62, "-" 63; -1 outside.
int SixBitValue(uint8_t b) {
  if (IsUpper(b)) return b - 'A';
  if (IsLower(b)) return 26 + (b - 'a');
  if (IsDigit(b)) return 52 + (b - '0');
  if (b == '_') return 62;
  if (b == '-') return 63;
  return -1;
}

// Field types; the header digit of a one-digit type is 2 x type.
enum FieldType {
  kDigits = 0,
  kLowerThenDigits = 1,
  kSixBitThenDigits = 2,
  kBytes = 3,
  kDigitsThenSixBit = 4,
  kLower = 5,
  kSixBit = 6,
  kUpper = 7,
};

// Writes the values, `width` bits each, as one bit stream (most significant
// bit first) read back as hex digits; the last digit is zero-padded.
void PackBits(const std::vector<int>& values, int width, std::string* out) {
  // Example: three 5-bit values 0, 1, 2 take 15 bits in 2 bytes and give (15 + 3) / 4 = 4 hex
  // digits, "0044"; the last digit holds three data bits and one zero pad bit.
  const size_t bits = values.size() * static_cast<size_t>(width);
  std::vector<uint8_t> stream((bits + 7) / 8, 0);
  size_t at = 0;
  for (int value : values) {
    for (int bit = width - 1; bit >= 0; --bit, ++at) {
      // Bit position `at` lands in byte at / 8, counted down from that byte's top bit.
      if ((value >> bit) & 1) stream[at / 8] |= static_cast<uint8_t>(0x80u >> (at % 8));
    }
  }
  const size_t digits = (bits + 3) / 4;
  for (size_t d = 0; d < digits; ++d) {
    const uint8_t byte = stream[d / 2];
    // Even digit indexes take a byte's high nibble, odd ones its low nibble.
    out->push_back(kHexDigits[d % 2 == 0 ? byte >> 4 : byte & 0x0F]);
  }
}

// Maps each byte through `value_of`, in order; callers have already checked that every byte is in
// the range that function expects.
template <typename Fn>
std::vector<int> Values(const uint8_t* bytes, size_t count, Fn value_of) {
  std::vector<int> values;
  values.reserve(count);
  for (size_t i = 0; i < count; ++i) values.push_back(value_of(bytes[i]));
  return values;
}

// Holds run - 1 in five bits: the top bit raises the first digit from 2 x type to 2 x type + 1,
// and the low four bits form the second digit. Example: type 1 with a run of 20 gives n = 19 and
// "33". Callers keep run within 1 to 32, so n fits.
void AppendTwoDigitHeader(FieldType type, size_t run, std::string* out) {
  const size_t n = run - 1;
  out->push_back(kHexDigits[2 * type + (n >= 16 ? 1 : 0)]);
  out->push_back(kHexDigits[n % 16]);
}

// Two hex digits, high nibble first; used for payload header bytes and for raw field bytes.
void AppendHexByte(unsigned value, std::string* out) {
  out->push_back(kHexDigits[(value >> 4) & 0x0F]);
  out->push_back(kHexDigits[value & 0x0F]);
}

// There is no range check here; callers first confirm IsLower or IsUpper for every byte, so the
// values stay within 0 to 25 and fit in 5 bits.
int LowerValue(uint8_t b) { return b - 'a'; }
int UpperValue(uint8_t b) { return b - 'A'; }

// The first layout that fits wins, so reordering the checks changes the text a receiver gets. An
// empty field passes the all-digits test, because all_of on an empty range is true, and becomes
// the lone header "0".
std::string Compact(const uint8_t* s, size_t n) {
  const auto all = [&](auto pred, size_t from = 0) {
    return std::all_of(s + from, s + n, [&](uint8_t b) { return pred(b); });
  };
  std::string out;
  if (all(IsDigit)) {
    out.push_back(kHexDigits[2 * kDigits]);
    out.append(reinterpret_cast<const char*>(s), n);
    return out;
  }
  // Example: "abc" becomes header "a" (2 x 5) followed by the body "0044".
  if (all(IsLower)) {
    out.push_back(kHexDigits[2 * kLower]);
    PackBits(Values(s, n, LowerValue), 5, &out);
    return out;
  }
  if (all(IsUpper)) {
    out.push_back(kHexDigits[2 * kUpper]);
    PackBits(Values(s, n, UpperValue), 5, &out);
    return out;
  }
  // Example: "ab12" gives lower_run 2, header "21", the packed letters "004" and then "12" copied,
  // so "2100412". The test lower_run < n and the digit test on the tail require one or more digits
  // after the letters and nothing else.
  size_t lower_run = 0;
  while (lower_run < n && IsLower(s[lower_run])) ++lower_run;
  if (lower_run >= 1 && lower_run < n && lower_run <= MAX_APART_LEN && all(IsDigit, lower_run)) {
    AppendTwoDigitHeader(kLowerThenDigits, lower_run, &out);
    PackBits(Values(s, lower_run, LowerValue), 5, &out);
    out.append(reinterpret_cast<const char*>(s + lower_run), n - lower_run);
    return out;
  }
  // If even one byte falls outside the 64-character alphabet, the whole field goes out as raw
  // bytes behind header "6", two hex digits per byte.
  if (!all([](uint8_t b) { return SixBitValue(b) >= 0; })) {
    out.push_back(kHexDigits[2 * kBytes]);
    for (size_t i = 0; i < n; ++i) AppendHexByte(s[i], &out);
    return out;
  }
  // digits_from steps back over the trailing digits. The split needs a prefix of 1 to 32 six-bit
  // characters and at least one trailing digit.
  size_t digits_from = n;
  while (digits_from > 0 && IsDigit(s[digits_from - 1])) --digits_from;
  if (digits_from >= 1 && digits_from < n && digits_from <= MAX_APART_LEN) {
    AppendTwoDigitHeader(kSixBitThenDigits, digits_from, &out);
    PackBits(Values(s, digits_from, SixBitValue), 6, &out);
    out.append(reinterpret_cast<const char*>(s + digits_from), n - digits_from);
    return out;
  }
  // This is reached when no trailing-digit split fits. A leading digit run longer than 32 is cut
  // at 32, and its remaining digits go into the six-bit body, where digits have the values 52 to
  // 61.
  size_t digit_run = 0;
  while (digit_run < n && IsDigit(s[digit_run])) ++digit_run;
  if (digit_run >= 1) {  // a non-digit follows, or the field would be all digits
    const size_t run = std::min(digit_run, MAX_APART_LEN);
    AppendTwoDigitHeader(kDigitsThenSixBit, run, &out);
    out.append(reinterpret_cast<const char*>(s), run);
    PackBits(Values(s + run, n - run, SixBitValue), 6, &out);
    return out;
  }
  out.push_back(kHexDigits[2 * kSixBit]);
  PackBits(Values(s, n, SixBitValue), 6, &out);
  return out;
}

const uint8_t* Bytes(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// GF(16) on x^4 + x + 1 with alpha = 2; built once, on first use.
struct Gf16 {
  // exp holds the powers twice over, 30 entries, so Mul can index log[a] + log[b] (at most 28)
  // without reducing modulo 15.
  uint8_t exp[30];
  uint8_t log[16];
  Gf16() {
    unsigned v = 1;
    for (int i = 0; i < 15; ++i) {
      exp[i] = exp[i + 15] = static_cast<uint8_t>(v);
      log[v] = static_cast<uint8_t>(i);
      v <<= 1;
      // When a value passes four bits, xoring 0x13 replaces x^4 by x + 1: 8 doubles to 16, which
      // becomes 3.
      if (v & 0x10) v ^= 0x13;
    }
    // log[0] has no true value; Mul returns 0 before it would be read.
    log[0] = 0;
  }
  int Mul(int a, int b) const { return a == 0 || b == 0 ? 0 : exp[log[a] + log[b]]; }
};

// A function-local static is built once, even with several threads calling, as C++11 guarantees.
const Gf16& Field() {
  static const Gf16 field;
  return field;
}

// g(x) = (x + alpha)(x + alpha^2) = x^2 + 6x + 8.
constexpr int kG1 = 6;
constexpr int kG0 = 8;

}  // namespace

VoiceFreqTable VoiceDefaultFreqs() {
  VoiceFreqTable t{};
  // Codes 0 to 18 map to 15000 to 18600 Hz in 200 Hz steps.
  for (int c = 0; c < kVoiceCodeCount; ++c) t[static_cast<size_t>(c)] = 15000 + 200 * c;
  return t;
}

VoiceFreqTable VoiceScreenFreqs() {
  VoiceFreqTable t{};
  // Codes 0 to 18 map to 4000 to 7600 Hz.
  for (int c = 0; c < kVoiceCodeCount; ++c) t[static_cast<size_t>(c)] = 4000 + 200 * c;
  return t;
}

// A null source counts as an empty field, so "0" is written and 1 is returned. No terminating zero
// is copied, and `out` must have room for every character.
size_t vp_compactText(const uint8_t* source, size_t length, char* out) {
  const std::string text = Compact(source, source ? length : 0);
  std::copy(text.begin(), text.end(), out);
  return text.size();
}

std::string VoiceCompact(std::string_view field) { return Compact(Bytes(field), field.size()); }

bool VoiceNetworkText(std::string_view ssid, std::string_view password, std::string* text) {
  // An empty name would need a header below "20" and read as a device ID.
  if (ssid.empty() || ssid.size() > MAX_APART_LEN || password.size() > MAX_APART_LEN) return false;
  std::string out;
  // The header byte 0x20 + length - 1 puts names of 1 to 32 bytes at "20" to "3f"; "home" gives
  // "23". The password follows with its own type header, and an empty one is just "0".
  AppendHexByte(static_cast<unsigned>(0x20 + ssid.size() - 1), &out);
  out += VoiceCompact(ssid);
  out += VoiceCompact(password);
  *text = std::move(out);
  return true;
}

bool VoiceDeviceIdText(std::string_view id, std::string_view password, std::string* text) {
  if (id.empty() || id.size() > MAX_APART_LEN || password.size() > MAX_APART_LEN) return false;
  std::string out;
  // Device IDs of 1 to 32 bytes take "00" to "1f", below the network-name range.
  AppendHexByte(static_cast<unsigned>(id.size() - 1), &out);
  out += VoiceCompact(id);
  out += VoiceCompact(password);
  *text = std::move(out);
  return true;
}

bool VoiceStringText(std::string_view string, std::string* text) {
  if (string.size() > kVoiceMaxText) return false;  // the text would be longer still
  std::string out = "6" + VoiceCompact(string);
  // The text is checked again here because compaction can lengthen it: raw bytes take two digits
  // each.
  if (out.size() > kVoiceMaxText) return false;
  *text = std::move(out);
  return true;
}

uint16_t VoiceCrc16(const int32_t* symbols, size_t count) {
  // The CRC starts at 0xFFFF, uses polynomial 0x1021, works most significant bit first and has no
  // final xor. Only each symbol's low eight bits count, and the symbols here are 0 to 15.
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < count; ++i) {
    crc ^= static_cast<uint16_t>((symbols[i] & 0xFF) << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
    }
  }
  return crc;
}

void rsEncode(const int32_t block[RS_CORRECT_BLOCK_SIZE], int32_t parity[2]) {
  const Gf16& gf = Field();
  // Remainder of x^2 D(x) by g(x), fed from the highest coefficient down.
  int r0 = 0, r1 = 0;
  for (int i = RS_CORRECT_BLOCK_SIZE - 1; i >= 0; --i) {
    // Symbols are masked to four bits. parity[0] ends up as the remainder's constant coefficient
    // and parity[1] as its x coefficient.
    const int feedback = (block[i] & 0x0F) ^ r1;
    r1 = r0 ^ gf.Mul(feedback, kG1);
    r0 = gf.Mul(feedback, kG0);
  }
  parity[0] = r0;
  parity[1] = r1;
}

std::vector<int32_t> vpp_realRSEncode(const int32_t* symbols, size_t count) {
  std::vector<int32_t> out;
  // Each block adds two parity symbols, and the + 1 covers a short last block. Example: 22 symbols
  // make blocks of 13 and 9, which give 26 coded symbols.
  out.reserve(count + 2 * (count / RS_CORRECT_BLOCK_SIZE + 1));
  for (size_t at = 0; at < count; at += RS_CORRECT_BLOCK_SIZE) {
    const size_t n = std::min<size_t>(RS_CORRECT_BLOCK_SIZE, count - at);
    // A short last block is padded with zeros at its top indexes. rsEncode reads those first and
    // they leave both registers at zero, so only the n real symbols shape the parity; the padding
    // itself is not sent.
    int32_t block[RS_CORRECT_BLOCK_SIZE] = {};
    std::copy(symbols + at, symbols + at + n, block);
    int32_t parity[2];
    rsEncode(block, parity);
    out.insert(out.end(), block, block + n);
    out.push_back(parity[0]);
    out.push_back(parity[1]);
  }
  return out;
}

std::vector<int32_t> VoiceEmitCodes(const std::vector<int32_t>& coded) {
  // No code may follow itself: a symbol equal to the last one sent becomes a
  // repeat code, and a repeat code never follows itself either.
  constexpr int32_t kNone = -1;
  // These hold the tokens of the last two sends: either the symbol itself or the repeat code that
  // was sent. Symbols are 0 to 15, so a symbol never equals a repeat token.
  int32_t last = kNone, before_last = kNone;
  std::vector<int32_t> codes = {9, 0};
  // Room for the coded symbols, one separator per full block, the two start codes and the final 0.
  codes.reserve(coded.size() + coded.size() / kVoiceCodeWordSize + 3);
  for (size_t k = 0; k < coded.size(); ++k) {
    const int32_t symbol = coded[k];
    int32_t code, token;
    // Example: symbols 5, 5, 5, 5 send 6, 17, 18, 6, and 5, 7, 5, 7 send 6, 8, 18, 17. Code 18
    // marks a symbol equal to the one two back, and 17 takes its place when 18 was just sent.
    if (symbol == last) {
      code = token = kVoiceRepeatCode;
    } else if (symbol != before_last) {
      code = symbol + 1;
      token = symbol;
    } else if (last != kVoiceSecondRepeatCode) {
      code = token = kVoiceSecondRepeatCode;
    } else {
      code = token = kVoiceRepeatCode;
    }
    codes.push_back(code);
    before_last = last;
    last = token;
    // A 0 separator follows every 15 coded symbols, one full block with its parity, except after
    // the last symbol. The repeat state carries across a separator.
    if ((k + 1) % kVoiceCodeWordSize == 0 && k + 1 != coded.size()) codes.push_back(0);
  }
  codes.push_back(0);
  return codes;
}

std::vector<int32_t> vpp_convertTextToCodes(std::string_view code_book, const char* text,
                                            size_t length) {
  // Any refused input gives an empty list, never partial codes; this includes a character missing
  // from the book.
  if (!text || length == 0 || length > kVoiceMaxText || code_book.size() != kVoiceSymbolCount) return {};
  std::vector<int32_t> symbols;
  symbols.reserve(length + 4);
  for (size_t i = 0; i < length; ++i) {
    // A character's position in the code book is its symbol, so the book's order sets each symbol
    // value.
    const size_t at = code_book.find(text[i]);
    if (at == std::string_view::npos) return {};
    symbols.push_back(static_cast<int32_t>(at));
  }
  const uint16_t crc = VoiceCrc16(symbols.data(), symbols.size());
  // The CRC goes out as four symbols, highest nibble first, and the parity covers it like the
  // text. Example: a 7-character text becomes 11 symbols, one short block, 13 coded symbols and 2
  // + 13 + 1 = 16 codes.
  for (int shift = 12; shift >= 0; shift -= 4) symbols.push_back((crc >> shift) & 0x0F);
  const std::vector<int32_t> coded = vpp_realRSEncode(symbols.data(), symbols.size());
  std::vector<int32_t> codes = VoiceEmitCodes(coded);
  // The symbols spell the password: log only how many there are.
  DebugPrint("voice: %zu text characters, %zu symbols, %zu codes", length, coded.size(), codes.size());
  return codes;
}
