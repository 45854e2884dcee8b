// The sound-wave code sequence: texts, compaction, CRC, parity and codes,
// checked against hand-worked examples and against the device-side reader.
#include "provisioning/voice_code.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/peers/voice_decoder/voice_decoder.h"

namespace {

using Codes = std::vector<int32_t>;

// Maps each character to its index in kVoiceCodeBook; a character missing from the book yields
// npos converted to int32_t.
std::vector<int32_t> Symbols(const std::string& text) {
  std::vector<int32_t> s;
  for (char c : text) s.push_back(static_cast<int32_t>(std::string(kVoiceCodeBook).find(c)));
  return s;
}

// Converts a whole text into emitted codes through the code book.
Codes CodesOf(const std::string& text) { return vpp_convertTextToCodes(kVoiceCodeBook, text.data(), text.size()); }

// The expectation fails the test if the fields are refused; the text is returned either way.
std::string NetworkText(const std::string& ssid, const std::string& password) {
  std::string text;
  EXPECT_TRUE(VoiceNetworkText(ssid, password, &text)) << ssid;
  return text;
}

TEST(VoiceCode, HomeWithEmptyPasswordIsOneBlockOfEighteenCodes) {
  // Nine symbols plus the four CRC nibbles make 13, one block, and its two parity symbols make 15.
  const std::string text = NetworkText("home", "");
  EXPECT_EQ(text, "23a3b9840");
  const auto symbols = Symbols(text);
  EXPECT_EQ(VoiceCrc16(symbols.data(), symbols.size()), 0x5123);
  auto block = symbols;
  // CRC nibbles are appended highest first: 0x5123 gives 5, 1, 2, 3.
  for (int32_t nibble : {5, 1, 2, 3}) block.push_back(nibble);
  ASSERT_EQ(block.size(), 13u);
  int32_t parity[2];
  rsEncode(block.data(), parity);
  EXPECT_EQ(parity[0], 13);
  EXPECT_EQ(parity[1], 11);

  const Codes codes = CodesOf(text);
  // 18 codes: two start codes 9 and 0, the 15 block symbols as codes, and a closing 0.
  EXPECT_EQ(codes, (Codes{9, 0, 3, 4, 11, 18, 12, 10, 9, 5, 1, 6, 2, 3, 4, 14, 12, 0}));
  const VoiceFreqTable table = VoiceScreenFreqs();
  std::vector<int32_t> hz;
  // Codes index the screen frequency table; the default table starts at 15000 and has 18600 at
  // index 18.
  for (int32_t c : codes) hz.push_back(table[static_cast<size_t>(c)]);
  EXPECT_EQ(hz, (std::vector<int32_t>{5800, 4000, 4600, 4800, 6200, 7600, 6400, 6000, 5800, 5000, 4200,
                                      5200, 4400, 4600, 4800, 6800, 6400, 4000}));
  EXPECT_EQ(VoiceDefaultFreqs()[0], 15000);
  EXPECT_EQ(VoiceDefaultFreqs()[18], 18600);
}

TEST(VoiceCode, OfficeWithEmptyPasswordHasAShortLastBlockBehindASeparator) {
  const std::string text = NetworkText("office", "");
  EXPECT_EQ(text, "25a714a81100");
  const auto symbols = Symbols(text);
  EXPECT_EQ(VoiceCrc16(symbols.data(), symbols.size()), 0x6DC9);
  auto with_crc = symbols;
  for (int32_t nibble : {6, 13, 12, 9}) with_crc.push_back(nibble);
  // 16 symbols split into a 13-symbol block with two parity symbols, then the remaining 3 with
  // their own two: 15 + 5 = 20.
  const auto coded = vpp_realRSEncode(with_crc.data(), with_crc.size());
  ASSERT_EQ(coded.size(), 20u);
  EXPECT_EQ(coded[13], 12);
  EXPECT_EQ(coded[14], 9);
  EXPECT_EQ((std::vector<int32_t>(coded.begin() + 15, coded.end())), (std::vector<int32_t>{13, 12, 9, 2, 9}));
  // 24 codes: 2 start codes, 15 for the full block, a 0 separator, 5 for the short block, and the
  // closing 0.
  EXPECT_EQ(CodesOf(text), (Codes{9, 0, 3, 6, 11, 8, 2, 5, 11, 9, 2, 17, 1, 17, 7, 13, 10, 0, 14, 13, 10, 3,
                                  18, 0}));
}

TEST(VoiceCode, CompactsEachFieldTypeAsWorkedOut) {
  const struct {
    const char* field;
    const char* compact;
  } cases[] = {
      {"Home_Net", "c1e899ef8d7ad"},       // type 6
      {"abc123", "220044123"},             // type 1, L = 3
      {"HOME", "e3b984"},                  // type 7
      {"12ab", "811269b"},                 // type 4, L = 2
      {"A1", "40001"},                     // type 2, L = 1
      {"CafeNet-2", "4709a7de35eb7f2"},    // type 2, L = 8
      {"MyWiFi 5G", "64d7957694669203547"},  // type 3
      {"2417", "02417"},                   // type 0
      {"", "0"},
      {"home", "a3b984"},  // type 5
      {"abcdefghijklmnopq1", "30" "00443214c74254b635cf80" "1"},  // type 1, L = 17
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VoiceCompact(c.field), c.compact) << c.field;
    // The buffer holds up to 2 * 32 + 2 characters, and vp_compactText must return the same length
    // as the string form.
    char out[2 * 32 + 2];
    const std::string field = c.field;
    ASSERT_EQ(vp_compactText(reinterpret_cast<const uint8_t*>(field.data()), field.size(), out),
              std::string(c.compact).size());
  }
}

TEST(VoiceCode, RepeatCodesKeepAnyCodeFromFollowingItself) {
  // Codes 17 and 18 stand in for repeats, shown for a run of one symbol and for an alternating
  // pair.
  EXPECT_EQ(VoiceEmitCodes({5, 5, 5, 5}), (Codes{9, 0, 6, 17, 18, 6, 0}));
  EXPECT_EQ(VoiceEmitCodes({5, 3, 5, 3}), (Codes{9, 0, 6, 4, 18, 17, 0}));
  // Over a long run of texts, no code ever follows itself.
  for (int n = 1; n <= 40; ++n) {
    std::string text;
    // (i * i / 3) % 3 picks among the first three book characters in long runs, over lengths 1 to
    // 40.
    for (int i = 0; i < n; ++i) text.push_back(kVoiceCodeBook[(i * i / 3) % 3]);  // long runs
    const Codes codes = CodesOf(text);
    for (size_t i = 1; i < codes.size(); ++i) ASSERT_NE(codes[i], codes[i - 1]) << text;
  }
}

TEST(VoiceCode, SeparatorsFallBetweenFullBlocksOnly) {
  // 9 characters and the CRC make one full block: no separator.
  const Codes nine = CodesOf("012345678");
  // Nine characters plus the CRC fill one 13-symbol block: 2 start codes, 15 coded symbols and 1
  // end code, with 0 only in the start and at the end.
  EXPECT_EQ(nine.size(), 2u + 15u + 1u);
  EXPECT_EQ(std::count(nine.begin(), nine.end(), 0), 2);
  // 10 make a full block and a last block of one symbol and its parity.
  const Codes ten = CodesOf("0123456789");
  // 14 symbols: a full block, a 0 separator at index 17, then 1 symbol with 2 parity symbols and
  // the end code.
  EXPECT_EQ(ten.size(), 2u + 15u + 1u + 3u + 1u);
  EXPECT_EQ(ten[17], 0);
  EXPECT_EQ(std::count(ten.begin(), ten.end(), 0), 3);
}

TEST(VoiceCode, HeadersCarryTheFirstFieldLength) {
  std::string text;
  ASSERT_TRUE(VoiceNetworkText("a", "", &text));
  // The second header digit is the SSID length minus one in hex and carries into the first past
  // 16: lengths 1, 16, 17 and 32 give 20, 2f, 30 and 3f.
  EXPECT_EQ(text.substr(0, 2), "20");
  ASSERT_TRUE(VoiceNetworkText(std::string(16, 'x'), "", &text));
  EXPECT_EQ(text.substr(0, 2), "2f");
  ASSERT_TRUE(VoiceNetworkText(std::string(17, 'x'), "", &text));
  EXPECT_EQ(text.substr(0, 2), "30");
  ASSERT_TRUE(VoiceNetworkText(std::string(32, 'x'), std::string(32, '!'), &text));
  EXPECT_EQ(text.substr(0, 2), "3f");
  // The longest SSID and password together still fit kVoiceMaxText.
  EXPECT_LE(text.size(), kVoiceMaxText);
  ASSERT_TRUE(VoiceDeviceIdText("QVT-000123-ABCDE", "pw", &text));
  EXPECT_EQ(text.substr(0, 2), "0f");
  ASSERT_TRUE(VoiceDeviceIdText(std::string(32, '1'), "", &text));
  EXPECT_EQ(text.substr(0, 2), "1f");
  ASSERT_TRUE(VoiceStringText("hello", &text));
  // The string text is the compact form with its first character replaced by the header 6a.
  EXPECT_EQ(text, "6a" + VoiceCompact("hello").substr(1));
}

TEST(VoiceCode, FieldsOutsideTheLimitsMakeNoText) {
  std::string text = "kept";
  EXPECT_FALSE(VoiceNetworkText("", "pw", &text));  // would read as a device ID
  EXPECT_FALSE(VoiceNetworkText(std::string(33, 'a'), "", &text));
  EXPECT_FALSE(VoiceNetworkText("home", std::string(33, 'a'), &text));
  EXPECT_FALSE(VoiceDeviceIdText("", "", &text));
  EXPECT_FALSE(VoiceDeviceIdText(std::string(33, '1'), "", &text));
  EXPECT_FALSE(VoiceStringText(std::string(80, ' '), &text));  // 161 characters
  // Every refused call left the output string as it was.
  EXPECT_EQ(text, "kept");

  EXPECT_TRUE(CodesOf("").empty());
  EXPECT_TRUE(CodesOf("12A4").empty());  // uppercase is not in the code book
  // 150 symbols is the longest text the tests show accepted; 151 produces no codes.
  EXPECT_TRUE(CodesOf(std::string(151, '1')).empty());
  EXPECT_FALSE(CodesOf(std::string(150, '1')).empty());
}

// ---- the device's reader on the code lists ---------------------------------------

TEST(VoiceReader, ReadsBackEveryFieldTypeFromTheCodes) {
  const struct {
    const char* ssid;
    const char* password;
  } cases[] = {
      {"home", ""}, {"HOME", "12345678"}, {"abc123", "pass1234"}, {"CafeNet-2", "Secret_42"},
      {"12ab", "2024Home"}, {"Home_Net", "pa_ss-WORD"}, {"MyWiFi 5G", "p@ss w0rd!"},
      {"Caf\xc3\xa9 \xe2\x98\x95", "\xff\x01"}, {"abcdefghijklmnopq1", "A1"},
      {"abcdefghijklmnopqrstuvwxyzabcdef", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF"},
      {"0123456789012345678901234567890", "a"}, {"x", "9876543210abcdefghijklmnopqrstuv"},
  };
  for (const auto& c : cases) {
    const std::string text = NetworkText(c.ssid, c.password);
    voice_rx::ReadStats stats;
    const Codes codes = CodesOf(text);
    // The reader takes plain ints; on clean codes it must find exactly one frame and correct
    // nothing.
    const auto texts = voice_rx::ReadTexts(std::vector<int>(codes.begin(), codes.end()), &stats);
    ASSERT_EQ(texts.size(), 1u) << c.ssid;
    EXPECT_EQ(texts[0], text);
    voice_rx::Payload payload;
    ASSERT_TRUE(voice_rx::ParsePayload(texts[0], &payload)) << text;
    EXPECT_EQ(payload.kind, voice_rx::Payload::kNetwork);
    EXPECT_EQ(payload.name, c.ssid);
    EXPECT_EQ(payload.password, c.password);
    EXPECT_EQ(stats.symbols_corrected, 0);
  }
}

TEST(VoiceReader, ParityRepairsOneWrongSymbolPerBlockAndNoMore) {
  const std::string text = NetworkText("CafeNet-2", "Secret_42");  // several blocks
  auto symbols = Symbols(text);
  const uint16_t crc = VoiceCrc16(symbols.data(), symbols.size());
  // The CRC is appended highest nibble first, as the sender does, before blocks of 13 plus 2
  // parity are encoded.
  for (int shift = 12; shift >= 0; shift -= 4) symbols.push_back((crc >> shift) & 0x0F);
  const auto coded = vpp_realRSEncode(symbols.data(), symbols.size());
  ASSERT_GT(coded.size(), 30u);

  const auto read = [](std::vector<int32_t> damaged, voice_rx::ReadStats* stats) {
    const Codes codes = VoiceEmitCodes(damaged);
    return voice_rx::ReadTexts(std::vector<int>(codes.begin(), codes.end()), stats);
  };
  // One wrong symbol in each of two blocks, parity symbols included.
  auto one_each = coded;
  // Symbol 3 of the first block and the last parity symbol of the second block, at 15 + 14, are
  // each damaged once.
  one_each[3] ^= 0x5;
  one_each[15 + 14] ^= 0x9;
  voice_rx::ReadStats stats;
  auto texts = read(one_each, &stats);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], text);
  EXPECT_EQ(stats.symbols_corrected, 2);

  // Two in one block cannot be repaired: the frame is dropped.
  auto two = coded;
  // Symbols 1 and 7 are in the same first block, two errors that its parity cannot repair, so the
  // frame is rejected and counted.
  two[1] ^= 0x3;
  two[7] ^= 0xC;
  stats = {};
  EXPECT_TRUE(read(two, &stats).empty());
  EXPECT_EQ(stats.frames_rejected, 1);
}

TEST(VoiceReader, FindsFramesBackToBackAndAfterNoise) {
  const Codes a = CodesOf(NetworkText("office", ""));
  const Codes b = CodesOf(NetworkText("Home_Net", "pa_ss-WORD"));
  std::vector<int> stream = {5, 9, 12, 0, 3};  // noise, and a start that leads nowhere
  stream.insert(stream.end(), a.begin(), a.end());
  stream.insert(stream.end(), b.begin(), b.end());
  stream.insert(stream.end(), a.begin(), a.end() - 3);  // cut off
  const auto texts = voice_rx::ReadTexts(stream);
  // The noise and the truncated third copy yield nothing, and the two complete frames come back in
  // order.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], NetworkText("office", ""));
  EXPECT_EQ(texts[1], NetworkText("Home_Net", "pa_ss-WORD"));
}

}  // namespace
