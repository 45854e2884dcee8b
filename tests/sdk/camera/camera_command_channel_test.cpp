// The command channel's bytes: header, request codings, answer lengths, the
// answer-code map and the command key.
#include "sdk/camera/camera_command_channel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "sdk/camera/camera_commands.h"
#include "sdk/common/did_family.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds a kAesKeySize-byte key from the text, truncated to that size and padded with zeros. For
// example, "k" becomes 'k' followed by zero bytes.
Bytes Key(const char* text) {
  Bytes key(kAesKeySize, 0);
  memcpy(key.data(), text, strnlen(text, kAesKeySize));
  return key;
}

TEST(CameraCommandChannel, HeaderIsLittleEndianAndRoundTrips) {
  uint8_t bytes[kCameraCommandHeaderSize];
  // The start code fills the first two bytes. Then code, length and length_ext follow as 16-bit
  // little-endian values: 0x2001 becomes 01 20, 0x0090 becomes 90 00, and 0x0102 becomes 02 01.
  WriteCameraCommandHeader({kCommandStartPlain, 0x2001, 0x0090, 0x0102}, bytes);
  const Bytes expected = {0x01, 0x0A, 0x01, 0x20, 0x90, 0x00, 0x02, 0x01};
  EXPECT_EQ(Bytes(bytes, bytes + sizeof(bytes)), expected);
  const CameraCommandHeader h = ReadCameraCommandHeader(bytes);
  EXPECT_EQ(h.startcode, kCommandStartPlain);
  EXPECT_EQ(h.code, 0x2001);
  EXPECT_EQ(h.length, 0x90);
  EXPECT_EQ(h.length_ext, 0x0102);
}

TEST(CameraCommandChannel, AnswerLengthExtension) {
  struct Case {
    uint16_t code, length, ext;
    int64_t expected;
  };
  // Only answers 0x6007, 0x6015 and 0x6107 take length_ext as the high 16 bits. For example, ext
  // 0x0002 with length 0x1234 gives 0x21234. For those codes, ext 0x0100 means the length stands
  // alone and ext 0xFFFF gives -1. All other codes use the length as it is.
  for (const Case& c : std::vector<Case>{
           {0x6007, 0x1234, 0x0002, 0x21234},
           {0x6007, 0x1234, 0x0100, 0x1234},  // 0x0100: no extension
           {0x6015, 0x0000, 0x0001, 65536},   // a low word of 0 still has a body
           {0x6107, 0x0010, 0x0000, 0x10},
           {0x6001, 0x1234, 0x0002, 0x1234},  // other codes ignore it
           {0x6015, 0x1234, 0xFFFF, -1},      // unusable
           {0x6001, 0x1234, 0xFFFF, 0x1234},
       }) {
    CameraCommandHeader h{kCommandStartPlain, c.code, c.length, c.ext};
    EXPECT_EQ(CameraAnswerBodyLength(h), c.expected) << std::hex << c.code << " " << c.ext;
  }
}

// Each coding by the start code of the camera's last answer; the encrypted
// ones decrypt back to the text and zero padding.
TEST(CameraCommandChannel, RequestBodyCodings) {
  const Bytes key = Key("abcdefghij");
  struct Case {
    int start_code;
    size_t text_length;
    int body_length;
    size_t prefix;
  };
  // Start code 0 gives a 16-byte kCheckUserPrefix followed by ciphertext. The encrypted start code
  // gives ciphertext only, and the plain one gives the text unchanged. Ciphertext grows to the
  // next multiple of 64 above the text length: 100 becomes 128 and 63 becomes 64.
  for (const Case& c : std::vector<Case>{
           {0, 100, 16 + 128, 16},
           {kCommandStartEncrypted, 100, 128, 0},
           {kCommandStartPlain, 100, 100, 0},
           {kCommandStartEncrypted, 64, 128, 0},  // a multiple of 64 gains a whole block
           {0, 63, 16 + 64, 16},
       }) {
    std::string text(c.text_length, 'x');
    // The text begins with "GET " so that the decrypted output can be compared byte for byte with
    // a recognisable request.
    text.replace(0, 4, "GET ");
    Bytes out(kCameraMaxCommandLen, 0xEE);
    const int n = CodeCameraRequestBody(c.start_code, key.data(), text.data(), static_cast<int>(text.size()),
                                        out.data(), out.size());
    ASSERT_EQ(n, c.body_length) << c.start_code << " " << c.text_length;
    if (c.start_code == kCommandStartPlain) {
      EXPECT_EQ(std::string(out.begin(), out.begin() + n), text);
      continue;
    }
    EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<long>(c.prefix)),
              std::string(kCheckUserPrefix, c.prefix));
    const size_t cipher = static_cast<size_t>(n) - c.prefix;
    Bytes plain(cipher);
    // Decrypting with the same key has to return exactly the ciphertext length, and everything
    // after the text must then be zero padding.
    ASSERT_EQ(AesEcbDecrypt(key.data(), out.data() + c.prefix, cipher, plain.data(), plain.size()),
              static_cast<int>(cipher));
    EXPECT_EQ(std::string(plain.begin(), plain.begin() + static_cast<long>(text.size())), text);
    for (size_t i = text.size(); i < cipher; ++i) EXPECT_EQ(plain[i], 0) << i;
  }
}

TEST(CameraCommandChannel, RequestsLongerThanTheLimitAreRefused) {
  const Bytes key = Key("k");
  const std::string longest(kCameraMaxCommandLen, 'a');
  Bytes out(kCameraMaxCommandLen + 64);
  auto code = [&](int start, size_t length) {
    return CodeCameraRequestBody(start, key.data(), longest.data(), static_cast<int>(length), out.data(),
                                 out.size());
  };
  // The plain limit is 8164 bytes. Encrypted, 8127 bytes pad to 8128, while 8128 bytes would need
  // 8192 and are refused. Start code 0 adds the 16-byte prefix, giving 8144.
  EXPECT_EQ(code(kCommandStartPlain, 8164), 8164);
  EXPECT_EQ(code(kCommandStartPlain, 8165), -1);
  EXPECT_EQ(code(kCommandStartEncrypted, 8127), 8128);
  EXPECT_EQ(code(kCommandStartEncrypted, 8128), -1);  // 8192 bytes of cipher
  EXPECT_EQ(code(0, 8127), 8144);
  EXPECT_EQ(code(0, 8128), -1);
  // A buffer smaller than the body is refused with -1 even though the text itself is within the
  // limit.
  EXPECT_EQ(CodeCameraRequestBody(kCommandStartPlain, key.data(), longest.data(), 100, out.data(), 99), -1);
}

TEST(CameraCommandChannel, AnswerCodeMap) {
  // The map holds 95 answer codes. Code 0x6002 feeds eight commands, listed in the table's order.
  EXPECT_EQ(CameraAnswerCodes().size(), 95u);
  const std::span<const int32_t> params = CameraAnswerCommands(0x6002);
  EXPECT_EQ(std::vector<int32_t>(params.begin(), params.end()),
            (std::vector<int32_t>{8193, 8211, 8195, 8199, 8201, 8197, 8214, 8216}));
  EXPECT_EQ(CameraAnswerCommands(0x60A0).front(), CGI_CHECK_USER);
  EXPECT_EQ(CameraAnswerCommands(0x6015).front(), CGI_SNAPSHOT);
  EXPECT_EQ(CameraAnswerCommands(0x6103).front(), CGI_GET_TF_PICTURE);
  // These codes, and codes outside the map, feed no command and give an empty span.
  for (uint16_t dropped : {0x6004, 0x6008, 0x6014, 0x6037, 0x6107, 0x0000, 0xFFFF}) {
    EXPECT_TRUE(CameraAnswerCommands(dropped).empty()) << std::hex << dropped;
  }
  // Every command an answer feeds is in the command table, and no command
  // is fed by two codes.
  std::set<int32_t> fed;
  // The set insert fails on a repeat, which catches any command fed by two answer codes.
  for (const uint16_t code : CameraAnswerCodes()) {
    for (const int32_t id : CameraAnswerCommands(code)) {
      EXPECT_NE(FindCameraCommand(id), nullptr) << id;
      EXPECT_TRUE(fed.insert(id).second) << id;
    }
  }
}

TEST(CameraCommandChannel, CommandKeyByFamilyAndSettings) {
  // Resets the key settings first so that no earlier setting changes the defaults checked here.
  ResetCameraKeys();
  uint8_t key[kAesKeySize];
  // Family 0 and an unknown family (-1) both use the default key word, zero-padded to kAesKeySize
  // by the Key helper.
  CameraCommandKey(0, "TSTA-000001-ABCDE", key);
  EXPECT_EQ(Bytes(key, key + kAesKeySize), Key(kDefaultCameraKeyWord));
  CameraCommandKey(-1, "XYZ-000001-ABCDE", key);
  EXPECT_EQ(Bytes(key, key + kAesKeySize), Key(kDefaultCameraKeyWord));
  // The two derived-key families take the first 16 hex characters of Md5Hex applied to the DID
  // followed by the key constant.
  for (int family : {kDidFamilyDerivedKeyFirst, kDidFamilyDerivedKeySecond}) {
    CameraCommandKey(family, "TSTM-000001-ABCDE", key);
    const std::string hex = Md5Hex((std::string("TSTM-000001-ABCDE") + kDefaultCameraKeyConstant).c_str());
    EXPECT_EQ(std::string(key, key + kAesKeySize), hex.substr(0, 16));
  }

  // A key word must be 1 to 16 characters long. A key constant must be exactly 32 hex digits.
  EXPECT_FALSE(SetCameraKeyWord(""));
  EXPECT_FALSE(SetCameraKeyWord("abcdefghijklmnopq"));  // 17
  EXPECT_FALSE(SetCameraKeyConstant("5f3a9c0e7b21d4866a0fe3b9c7d25e1"));  // 31 digits
  EXPECT_FALSE(SetCameraKeyConstant("5f3a9c0e7b21d4866a0fe3b9c7d25e1g"));
  ASSERT_TRUE(SetCameraKeyWord("mysecretword"));
  ASSERT_TRUE(SetCameraKeyConstant("00112233445566778899aabbccddeeff"));
  // With both settings replaced, an ordinary family uses the new word, and family 7 derives its
  // key from the new constant. Reset then brings the default word back.
  CameraCommandKey(3, "TSTF-000001-A", key);
  EXPECT_EQ(Bytes(key, key + kAesKeySize), Key("mysecretword"));
  CameraCommandKey(7, "TSTM-000001-A", key);
  EXPECT_EQ(std::string(key, key + kAesKeySize),
            Md5Hex("TSTM-000001-A00112233445566778899aabbccddeeff").substr(0, 16));
  ResetCameraKeys();
  CameraCommandKey(3, "TSTF-000001-A", key);
  EXPECT_EQ(Bytes(key, key + kAesKeySize), Key(kDefaultCameraKeyWord));
}

}  // namespace
