// The camera's side of the P2P command channel as bytes, written from the
// camera's view: the 8-byte message head, the three forms a request body
// comes in (the check-user prefix with AES, whole AES, plain text), the
// answer a request gets (its answer code, a plain or encrypted body, the
// length extension of the large answers), the alarm messages of channel 5
// and the command key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/peers/sim_camera/cgi_text.h"

namespace peers::sim_camera {

using CommandKey = std::array<uint8_t, 16>;

constexpr uint16_t kStartPlain = 0x0A01;
constexpr uint16_t kStartEncrypted = 0x0A02;
constexpr size_t kMessageHeadBytes = 8;

// Answer codes the camera uses beyond the table (the clients drop them).
constexpr uint16_t kAnswerUnlisted = 0x6004;
constexpr uint16_t kAnswerPicture = 0x6015;
// Pictures read off the card (getrecordjpg.cgi, get_tf_picture.cgi): binary
// bodies under codes whose encrypted form is read as text up to its first
// NUL, so the camera sends them plain.
constexpr uint16_t kAnswerRecordPicture = 0x60D3;
constexpr uint16_t kAnswerCardPicture = 0x6103;
constexpr uint16_t kAnswerFileData = 0x60C2;  // also the code of a file-data request
// A text the camera sends of its own accord, not as an answer to a request.
constexpr uint16_t kAnswerDeviceText = 0x60D1;
// Alarm messages (channel 5).
constexpr uint16_t kAlarmMessage = 0x6040;
constexpr uint16_t kDoorbellPress = 0x6041;

struct MessageHead {
  uint16_t start = 0;
  uint16_t code = 0;
  uint16_t length = 0;
  uint16_t extension = 0;
};
MessageHead ReadHead(const uint8_t* bytes);
void WriteHead(const MessageHead& head, uint8_t* out);

enum class RequestForm { kPrefixed, kEncrypted, kPlain };
const char* RequestFormName(RequestForm form);

struct DecodedRequest {
  RequestForm form = RequestForm::kPlain;
  std::string text;  // "GET <target> " up to its NUL
};
// The request text of a body, by its form: the check-user prefix followed
// by AES blocks, a body that begins "GET " (plain), or AES blocks. None
// when the body is not whole blocks where it must be, or decrypts to no
// request line.
std::optional<DecodedRequest> DecodeRequestBody(const uint8_t* body, size_t size, const CommandKey& key);
// "GET <target> " → "<target>".
std::string RequestTarget(std::string_view text);

// The answer code of a request (which client command its answer feeds).
uint16_t AnswerCode(const CgiRequest& request);

// The answer message: head and body. With `encrypt`, start 0x0A02 and, for
// every code but the picture, the text and its NUL zero-padded to whole
// blocks under the key; the card pictures go plain (start 0x0A01) always. The record-list and picture answers carry a body
// of any length (up to 16 MiB) with the length's high word as extension;
// any other body is cut to 65535 bytes (the head cannot say more).
std::vector<uint8_t> EncodeAnswer(uint16_t code, std::string_view body, bool encrypt, const CommandKey& key);

// An alarm message of channel 5: the type as a little-endian i32.
std::vector<uint8_t> EncodeAlarm(uint16_t code, int32_t type);

// The camera's command key: its key word zero-filled to 16 bytes, or, for a
// camera of a derived-key family, the first 16 characters of the hex MD5 of
// its DID followed by the key constant.
CommandKey MakeCommandKey(const std::string& word, const std::string& constant, const std::string& did,
                          bool derived);

// AES-128-ECB over whole blocks (the camera's cipher); false on failure.
bool AesBlocks(bool encrypt, const CommandKey& key, const uint8_t* in, size_t size, uint8_t* out);
std::string Md5Hex(const std::string& data);

}  // namespace peers::sim_camera
