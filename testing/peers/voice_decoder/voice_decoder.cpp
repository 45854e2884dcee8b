/*
 * Turns recorded audio into payloads in three stages. HearCodes picks the strongest of kCodes
 * tones in each Hann-windowed block with Goertzel, keeps only loud, pure windows and collapses
 * them into a sequence of codes. ReadTexts finds frames that start with codes 9 0, and ReadFrame
 * rebuilds their symbols, including repeat codes. ReadFrame splits the symbols into blocks with
 * two parity symbols each, repairs one symbol per block over GF(16), checks a CRC-16 held in the
 * last four symbols and returns the rest as hex text. ParsePayload splits that text into a name
 * and a password through ReadField's packed encodings, and Listen chains all three stages while
 * counting in ReadStats.
 */
#include "testing/peers/voice_decoder/voice_decoder.h"

#include <cmath>
#include <optional>

namespace voice_rx {
namespace {

constexpr double kPi = 3.14159265358979323846;
// A window label for "no clear tone"; runs with this label never become codes.
constexpr int kSilence = -1;
constexpr int kStartCode = 9;
constexpr int kGapCode = 0;
// Repeat codes exist because HearCodes merges a code equal to the one before it, so two equal
// neighbouring symbols could not be heard as two tones.
constexpr int kRepeatLast = 17;
constexpr int kRepeatBeforeLast = 18;
constexpr size_t kWord = 15;  // 13 data + 2 parity symbols
constexpr size_t kParity = 2;

// ---- tones ---------------------------------------------------------------------

// Power of one frequency in a block of samples (second-order Goertzel).
double GoertzelPower(const double* x, size_t n, double frequency, int rate) {
  // Goertzel recurrence with coeff = 2cos(2πf/rate); for 4000 Hz at 48000 Hz this is 2cos(π/6) ≈
  // 1.732.
  const double coeff = 2.0 * std::cos(2.0 * kPi * frequency / rate);
  double s1 = 0, s2 = 0;
  for (size_t i = 0; i < n; ++i) {
    const double s0 = x[i] + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // Squared magnitude at f from the last two states, so each pass costs one frequency rather than
  // a full transform.
  return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

// A stretch of consecutive windows with the same label, its length counted in hops.
struct Run {
  int code;
  size_t hops;
};

// ---- GF(16) and the block code, as the device's firmware has them ------------

struct Field16 {
  int antilog[15];
  int log[16];
  Field16() {
    // Builds the tables by repeated doubling: each step shifts left and XORs 0x13 when bit 3 was
    // set, keeping four bits. Fifteen steps fill log and antilog as inverses of each other.
    int v = 1;
    for (int i = 0; i < 15; ++i) {
      antilog[i] = v;
      log[v] = i;
      v = (v << 1) ^ ((v & 8) ? 0x13 : 0);
    }
    // Zero has no logarithm; Mul checks both operands for zero and Div checks its dividend before
    // looking up logs.
    log[0] = -1;
  }
  int Mul(int a, int b) const { return (a && b) ? antilog[(log[a] + log[b]) % 15] : 0; }
  // Adding 15 keeps the exponent non-negative, e.g. logs 2 and 5 give (2 − 5 + 15) % 15 = 12.
  int Div(int a, int b) const { return a ? antilog[(log[a] - log[b] + 15) % 15] : 0; }
  // Folds any exponent, negative ones included, into 0..14, e.g. Pow(-1) is antilog[14].
  int Pow(int e) const { return antilog[((e % 15) + 15) % 15]; }
};

const Field16& GF() {
  static const Field16 f;
  return f;
}

// Checks one received block (data symbols then p0, p1; a short last block
// has its missing data symbols as known zeros) and repairs one wrong symbol.
// Returns the data symbols, or nothing when the block cannot be right.
std::optional<std::vector<int>> CheckBlock(std::vector<int> block, int* corrected) {
  if (block.size() < kParity + 1 || block.size() > kWord) return std::nullopt;
  // Parity sits at positions 0 and 1 and data at 2..data+1. Unsent positions up to 14 count as
  // zeros and add nothing to either syndrome.
  const size_t data = block.size() - kParity;
  // Coefficient of x^i: p0, p1, then the data symbols.
  const auto position_of = [&](size_t i) { return i < data ? i + 2 : i - data; };
  const Field16& gf = GF();
  int s1 = 0, s2 = 0;
  for (size_t i = 0; i < block.size(); ++i) {
    const int pos = static_cast<int>(position_of(i));
    // The syndromes are the received word evaluated at the element 2 (antilog[1]) and at its
    // square; both are zero for a valid codeword.
    s1 ^= gf.Mul(block[i], gf.Pow(pos));
    s2 ^= gf.Mul(block[i], gf.Pow(2 * pos));
  }
  if (s1 != 0 || s2 != 0) {
    // A single wrong value e at position j gives s1 = e·α^j and s2 = e·α^2j, both nonzero, so one
    // zero syndrome means more than one symbol is wrong.
    if (s1 == 0 || s2 == 0) return std::nullopt;
    // s2/s1 = α^j gives the position and s1²/s2 = e gives the value. For example, e = 1 at
    // position 3 gives s1 = α^3 and s2 = α^6, so where = 3 and error = 1.
    const int where = gf.log[gf.Div(s2, s1)];
    const int error = gf.Div(gf.Mul(s1, s1), s2);
    size_t index = block.size();
    for (size_t i = 0; i < block.size(); ++i) {
      if (static_cast<int>(position_of(i)) == where) index = i;
    }
    if (index == block.size()) return std::nullopt;  // would be a padding zero
    block[index] ^= error;
    // At most one symbol per block is repaired; the repairs reach ReadStats only if the whole
    // frame passes.
    ++*corrected;
  }
  // Drops p0 and p1, which arrive after the data symbols.
  block.resize(data);
  return block;
}

// CRC-16 (polynomial 0x1021, start 0xFFFF) over 4-bit symbols held in
// bytes, nibble-wise with a 16-entry table.
uint16_t Crc(const std::vector<int>& symbols) {
  // Entry n is the register change that a top nibble n causes over four bit steps of the
  // polynomial.
  static const auto table = [] {
    std::array<uint16_t, 16> t{};
    for (int n = 0; n < 16; ++n) {
      uint16_t r = static_cast<uint16_t>(n << 12);
      for (int b = 0; b < 4; ++b) r = static_cast<uint16_t>((r & 0x8000) ? (r << 1) ^ 0x1021 : r << 1);
      t[static_cast<size_t>(n)] = r;
    }
    return t;
  }();
  uint16_t crc = 0xFFFF;
  for (int s : symbols) {
    // Each symbol is fed as one byte, high nibble then low, so symbol 7 contributes nibbles 0 and
    // 7.
    const int byte = s & 0xFF;
    for (int half : {byte >> 4, byte & 0x0F}) {
      crc = static_cast<uint16_t>((crc << 4) ^ table[static_cast<size_t>((crc >> 12) ^ half)]);
    }
  }
  return crc;
}

// Reads one frame that starts at codes[at] (after 9 0). On success returns
// the text and sets *next to the first code after the frame.
std::optional<std::string> ReadFrame(const std::vector<int>& codes, size_t at, size_t* next,
                                     ReadStats* stats) {
  std::vector<std::vector<int>> blocks;
  std::vector<int> block;
  // The last two things sent: a symbol value, or 17 / 18 for a repeat code.
  int last = -1, before_last = -1;
  const auto is_symbol = [](int token) { return token >= 0 && token < 16; };
  size_t i = at;
  bool ended = false;
  // Each step consumes one code; after the code that ends the frame the increment still runs, so i
  // then points just past that 0.
  for (; i < codes.size() && !ended; ++i) {
    const int c = codes[i];
    if (c == kGapCode) {
      if (block.size() == kWord) {
        blocks.push_back(std::move(block));
        block.clear();
        // After a full block a 0 is a separator, unless the recording ends
        // or the next frame starts.
        const bool next_frame = i + 2 < codes.size() && codes[i + 1] == kStartCode && codes[i + 2] == kGapCode;
        // Otherwise this 0 only separates full blocks, and reading goes on with the next block.
        if (i + 1 == codes.size() || next_frame) ended = true;
      } else {
        // A 0 right after a separator, or directly after the start pair, leaves nothing to close
        // and rejects the frame.
        if (block.empty()) return std::nullopt;
        blocks.push_back(std::move(block));
        block.clear();
        // A 0 after a short block ends the frame; that short block must be the last one.
        ended = true;
      }
      continue;
    }
    int symbol, token;
    // Codes 1..16 carry symbols 0..15, one below the code.
    if (c >= 1 && c <= 16) {
      symbol = token = c - 1;
    } else if (c == kRepeatLast) {
      if (is_symbol(last)) {
        symbol = last;
      } else if (last == kRepeatBeforeLast && is_symbol(before_last)) {
        symbol = before_last;
      } else {
        return std::nullopt;
      }
      token = kRepeatLast;
    } else if (c == kRepeatBeforeLast) {
      // An 18 needs a symbol two tokens back; after "A 17" it yields A.
      if (!is_symbol(before_last)) return std::nullopt;
      symbol = before_last;
      token = kRepeatBeforeLast;
    } else {
      return std::nullopt;
    }
    block.push_back(symbol);
    before_last = last;
    last = token;
    // More than 15 symbols without a 0 cannot form a block.
    if (block.size() > kWord) return std::nullopt;
  }
  if (!ended) {
    if (!block.empty() || blocks.empty()) return std::nullopt;  // cut off
  }
  *next = i;

  std::vector<int> data;
  int corrected = 0;
  for (size_t b = 0; b < blocks.size(); ++b) {
    // Only the last block may be short; a short block earlier means symbols were lost.
    if (b + 1 < blocks.size() && blocks[b].size() != kWord) return std::nullopt;
    auto checked = CheckBlock(blocks[b], &corrected);
    if (!checked) return std::nullopt;
    data.insert(data.end(), checked->begin(), checked->end());
  }
  if (data.size() < 5) return std::nullopt;  // at least one text character and the CRC
  const std::vector<int> text_symbols(data.begin(), data.end() - 4);
  // The last four data symbols hold the CRC, most significant nibble first, e.g. symbols 1 2 3 4
  // give 0x1234.
  const uint16_t sent = static_cast<uint16_t>(data[data.size() - 4] << 12 | data[data.size() - 3] << 8 |
                                              data[data.size() - 2] << 4 | data[data.size() - 1]);
  if (Crc(text_symbols) != sent) return std::nullopt;
  if (stats) stats->symbols_corrected += corrected;
  std::string text;
  // Each symbol becomes one lowercase hex digit, which ParsePayload and ReadField read digit by
  // digit.
  for (int s : text_symbols) text.push_back("0123456789abcdef"[s]);
  return text;
}

// ---- fields --------------------------------------------------------------------

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// `count` values of `width` bits from the hex digits text[from, from + digits).
bool Unpack(const std::string& text, size_t from, size_t digits, int width, size_t count,
            std::vector<int>* values) {
  // Rejects a span that runs past the text or holds fewer than count·width bits.
  if (from + digits > text.size() || count * static_cast<size_t>(width) > digits * 4) return false;
  uint64_t acc = 0;
  int bits = 0;
  size_t d = from;
  values->clear();
  while (values->size() < count) {
    // Bits are taken most significant first across digit boundaries. Width-5 values 0 and 1 pack
    // as 00000 00001 plus two pad bits, the digits "004". The first value comes out after two
    // digits; the second comes out once the 4 is read.
    while (bits < width) {
      const int v = HexValue(text[d++]);
      if (v < 0) return false;
      acc = (acc << 4) | static_cast<uint64_t>(v);
      bits += 4;
    }
    values->push_back(static_cast<int>((acc >> (bits - width)) & ((1u << width) - 1)));
    bits -= width;
  }
  return true;
}

// A 6-bit value selects the character at that index.
constexpr char kSixBitAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";

// Hex digits needed for `count` values of `width` bits, rounded up, e.g. two 5-bit letters take 3
// digits.
size_t DigitsFor(size_t count, int width) { return (count * static_cast<size_t>(width) + 3) / 4; }

bool AllDigits(const std::string& text, size_t from, size_t n) {
  if (from + n > text.size()) return false;
  for (size_t i = from; i < from + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// Letters or 6-bit characters packed in `digits` hex digits.
bool Letters(const std::string& text, size_t from, size_t digits, int width, size_t count, char base,
             std::string* out) {
  std::vector<int> values;
  if (!Unpack(text, from, digits, width, count, &values)) return false;
  for (int v : values) {
    if (width == 5) {
      // 5-bit values 26..31 are not letters.
      if (v >= 26) return false;
      out->push_back(static_cast<char>(base + v));
    } else {
      out->push_back(kSixBitAlphabet[v]);
    }
  }
  return true;
}

// Reads the field that starts at text[at]. With `length` it ends where that
// many bytes end; without, it runs to the end of the text.
bool ReadField(const std::string& text, size_t at, std::optional<size_t> length, std::string* field,
               size_t* next) {
  if (at >= text.size()) return false;
  const int type_digit = HexValue(text[at]);
  std::string out;
  size_t pos = at + 1;
  const size_t left = text.size() - pos;
  // The first hex digit picks the encoding. Without a length, the size follows from the digits
  // left, e.g. 5 digits of 5-bit letters give 20 bits, hence 4 letters.
  switch (type_digit) {
    case 0x0: {  // digits
      const size_t n = length ? *length : text.size() - pos;
      if (!AllDigits(text, pos, n)) return false;
      out = text.substr(pos, n);
      pos += n;
      break;
    }
    case 0xa:    // lowercase, 5 bits each
    case 0xe: {  // uppercase, 5 bits each
      const size_t n = length ? *length : left * 4 / 5;
      const size_t digits = DigitsFor(n, 5);
      if (!Letters(text, pos, digits, 5, n, type_digit == 0xa ? 'a' : 'A', &out)) return false;
      pos += digits;
      break;
    }
    case 0xc: {  // 6 bits each
      const size_t n = length ? *length : left * 4 / 6;
      const size_t digits = DigitsFor(n, 6);
      if (!Letters(text, pos, digits, 6, n, 0, &out)) return false;
      pos += digits;
      break;
    }
    case 0x6: {  // raw bytes in hex
      const size_t n = length ? *length : left / 2;
      if (pos + 2 * n > text.size()) return false;
      for (size_t i = 0; i < n; ++i) {
        const int hi = HexValue(text[pos + 2 * i]), lo = HexValue(text[pos + 2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<char>(hi << 4 | lo));
      }
      pos += 2 * n;
      break;
    }
    case 0x2: case 0x3:    // lowercase run, then digits
    case 0x4: case 0x5:    // 6-bit run, then digits
    case 0x8: case 0x9: {  // digit run, then 6-bit
      if (pos >= text.size()) return false;
      const int low = HexValue(text[pos++]);
      if (low < 0) return false;
      // Odd type digits add 16, so the run is 1..32; type 3 with digit f gives 16 + 15 + 1 = 32.
      const size_t run = static_cast<size_t>(((type_digit & 1) << 4) + low + 1);
      if (length && run > *length) return false;
      if (type_digit <= 0x5) {
        const int width = type_digit <= 0x3 ? 5 : 6;
        const size_t digits = DigitsFor(run, width);
        if (!Letters(text, pos, digits, width, run, 'a', &out)) return false;
        pos += digits;
        // With a length, the trailing digits fill what the run leaves of it; without one, they are
        // every digit left in the text.
        const size_t tail = length ? *length - run : text.size() - pos;
        if (!AllDigits(text, pos, tail)) return false;
        out += text.substr(pos, tail);
        pos += tail;
      } else {
        if (!AllDigits(text, pos, run)) return false;
        out = text.substr(pos, run);
        pos += run;
        // The 6-bit remainder gets what the length leaves, or as many values as the remaining
        // digits hold.
        const size_t rest = length ? *length - run : (text.size() - pos) * 4 / 6;
        const size_t digits = DigitsFor(rest, 6);
        if (!Letters(text, pos, digits, 6, rest, 0, &out)) return false;
        pos += digits;
      }
      break;
    }
    default:
      return false;
  }
  // A field without a length must consume the text exactly, so stray trailing digits reject it.
  if (!length && pos != text.size()) return false;
  *field = std::move(out);
  *next = pos;
  return true;
}

}  // namespace

std::array<double, kCodes> ScreenTable() {
  std::array<double, kCodes> t{};
  // Codes 200 Hz apart: code 0 at 4000 Hz, code 9 at 5800 Hz.
  for (int c = 0; c < kCodes; ++c) t[static_cast<size_t>(c)] = 4000.0 + 200.0 * c;
  return t;
}

std::array<double, kCodes> DefaultTable() {
  std::array<double, kCodes> t{};
  for (int c = 0; c < kCodes; ++c) t[static_cast<size_t>(c)] = 15000.0 + 200.0 * c;
  return t;
}

std::vector<int> HearCodes(const int16_t* samples, size_t count, const ListenSettings& s) {
  // Window and hop in samples, e.g. 20 ms at 48000 Hz is 960 samples.
  const size_t window = static_cast<size_t>(std::lround(s.sample_rate * s.window_ms / 1000.0));
  const size_t hop = static_cast<size_t>(std::lround(s.sample_rate * s.hop_ms / 1000.0));
  // Windows under 16 samples, a zero hop or too little audio yield no codes.
  if (window < 16 || hop == 0 || count < window) return {};
  std::vector<double> hann(window);
  // A Hann taper reduces how much of a tone leaks into neighbouring code frequencies.
  for (size_t i = 0; i < window; ++i) hann[i] = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(window - 1));

  // Best tone and energy of every window.
  std::vector<int> best;
  std::vector<double> purity, energy;
  std::vector<double> x(window);
  for (size_t start = 0; start + window <= count; start += hop) {
    double e = 0;
    for (size_t i = 0; i < window; ++i) {
      x[i] = samples[start + i] * hann[i];
      e += x[i] * x[i];
    }
    // A window in which every tested power is zero keeps kSilence as its best.
    int top = kSilence;
    double top_power = 0;
    for (int c = 0; c < kCodes; ++c) {
      const double p = GoertzelPower(x.data(), window, s.freqs[static_cast<size_t>(c)], s.sample_rate);
      if (p > top_power) {
        top_power = p;
        top = c;
      }
    }
    // A clean tone puts window/3 times the windowed energy into its bin.
    best.push_back(top);
    // So purity is about 1 for a clean tone, lower when noise or other tones share the energy, and
    // 0 for a silent window.
    purity.push_back(e > 0 ? 3.0 * top_power / (static_cast<double>(window) * e) : 0.0);
    energy.push_back(e);
  }
  double loudest = 0;
  for (double e : energy) loudest = std::max(loudest, e);
  // With no energy anywhere, no window could pass the level test.
  if (loudest <= 0) return {};

  // Label the windows, then group them into runs of one code.
  std::vector<Run> runs;
  for (size_t w = 0; w < best.size(); ++w) {
    // A window keeps its tone only if its energy reaches min_level of the loudest window and its
    // purity reaches min_purity; with min_level 0.1 it needs a tenth of the peak energy.
    const int label = (energy[w] >= s.min_level * loudest && purity[w] >= s.min_purity) ? best[w] : kSilence;
    if (!runs.empty() && runs.back().code == label) {
      ++runs.back().hops;
    } else {
      runs.push_back({label, 1});
    }
  }
  // Shortest run kept, in hops: min_tone_ms 30 with hop_ms 10 needs 3 hops, and 25 ms also rounds
  // up to 3.
  const size_t min_hops = static_cast<size_t>(std::ceil(s.min_tone_ms / s.hop_ms));
  std::vector<int> codes;
  for (const Run& run : runs) {
    if (run.code == kSilence || run.hops < min_hops) continue;
    if (!codes.empty() && codes.back() == run.code) continue;  // a dropout inside one tone
    codes.push_back(run.code);
  }
  return codes;
}

std::vector<std::string> ReadTexts(const std::vector<int>& codes, ReadStats* stats) {
  std::vector<std::string> texts;
  size_t i = 0;
  // Scans for the start pair 9 0. After a good frame it resumes at the frame's end; after a bad
  // one it moves one code on, so a start inside the rejected stretch is still found.
  while (i + 1 < codes.size()) {
    if (codes[i] != kStartCode || codes[i + 1] != kGapCode) {
      ++i;
      continue;
    }
    if (stats) ++stats->frames_started;
    size_t next = 0;
    if (auto text = ReadFrame(codes, i + 2, &next, stats)) {
      texts.push_back(std::move(*text));
      i = next;
    } else {
      if (stats) ++stats->frames_rejected;
      ++i;
    }
  }
  return texts;
}

bool UnpackField(const std::string& text, std::string* field) {
  size_t next = 0;
  return ReadField(text, 0, std::nullopt, field, &next);
}

bool ParsePayload(const std::string& text, Payload* payload) {
  if (text.size() < 2) return false;
  Payload out;
  const int first = HexValue(text[0]);
  // A leading 6 marks a string: the rest of the text, starting with its own type digit, is one
  // field.
  if (first == 6) {  // a string, compacted as one field
    out.kind = Payload::kString;
    if (!UnpackField(text.substr(1), &out.name)) return false;
    *payload = std::move(out);
    return true;
  }
  const int second = HexValue(text[1]);
  // Other payloads begin with a two-digit header in 0x00..0x3f, so a leading 6 cannot be mistaken
  // for one.
  if (first < 0 || first > 3 || second < 0) return false;
  const int header = first << 4 | second;
  size_t name_length;
  // 0x20..0x3f is a network name of 1..32 characters (0x2a gives 11); 0x00..0x1f is a device id of
  // 1..32.
  if (header >= 0x20) {
    out.kind = Payload::kNetwork;
    name_length = static_cast<size_t>(header - 0x20 + 1);
  } else {
    out.kind = Payload::kDeviceId;
    name_length = static_cast<size_t>(header + 1);
  }
  size_t next = 0;
  // The name field starts at digit 2 with the header's length; the password field then takes
  // everything after it.
  if (!ReadField(text, 2, name_length, &out.name, &next)) return false;
  if (!ReadField(text, next, std::nullopt, &out.password, &next)) return false;
  *payload = std::move(out);
  return true;
}

std::vector<Payload> Listen(const int16_t* samples, size_t count, const ListenSettings& settings,
                            ReadStats* stats) {
  std::vector<Payload> payloads;
  for (const std::string& text : ReadTexts(HearCodes(samples, count, settings), stats)) {
    Payload p;
    // Texts that pass the CRC but fail to parse also count as rejected, so one frame can count as
    // both started and rejected here.
    if (ParsePayload(text, &p)) {
      payloads.push_back(std::move(p));
    } else if (stats) {
      ++stats->frames_rejected;
    }
  }
  return payloads;
}

}  // namespace voice_rx
