// The camera's P2P command channel (channel 0) as bytes: the 8-byte command
// header in front of every request and answer, the queue element a request
// waits in, the three codings of a request body (check-user prefix with AES,
// whole AES, plain) chosen by the start code of the camera's last answer,
// the length rule of answers, the map from answer codes to command ids and
// the command key. No state and no I/O: the P2P link (camera_p2p.h) drives it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "sdk/common/crypto.h"

// Start codes of the command header.
constexpr uint16_t kCommandStartPlain = 0x0A01;      // plain body
constexpr uint16_t kCommandStartEncrypted = 0x0A02;  // body under the command key

constexpr size_t kCameraCommandHeaderSize = 8;

// Little-endian on the wire.
struct CameraCommandHeader {
  uint16_t startcode = 0;
  uint16_t code = 0;        // requests: the command id (PTZ code, 0 for streams); answers: the answer code
  uint16_t length = 0;      // body bytes (low word)
  uint16_t length_ext = 0;  // requests 0; answers of a few codes: high word of the length
};
void WriteCameraCommandHeader(const CameraCommandHeader& header, uint8_t out[kCameraCommandHeaderSize]);
CameraCommandHeader ReadCameraCommandHeader(const uint8_t in[kCameraCommandHeaderSize]);

// Answers whose header carries a length extension (record list, picture).
constexpr uint16_t kAnswerRecordList = 0x6007;
constexpr uint16_t kAnswerSnapshot = 0x6015;
constexpr uint16_t kAnswerPageList = 0x6107;
// An extension of this value means "none".
constexpr uint16_t kLengthExtensionNone = 0x0100;
// An extension of this value gives no usable length (about 4 GiB).
constexpr uint16_t kLengthExtensionUnusable = 0xFFFF;

// The body length an answer header announces: the low word, plus the
// extension times 65536 for the three extension codes (0x0100 meaning none).
// -1 when the extension is 0xFFFF on one of those codes: the stream cannot
// be followed past such a header.
int64_t CameraAnswerBodyLength(const CameraCommandHeader& header);

// The longest coded request body (MAX_COMMAND_LEN): an element is built in
// 8192 bytes, 20 of queue head and 8 of header.
constexpr int kCameraMaxCommandLen = 8164;
// The prefix of a request sent before the camera's first answer.
constexpr char kCheckUserPrefix[] = "check_user.cgi  ";
constexpr size_t kCheckUserPrefixSize = 16;

// Codes `length` bytes of request text into `out` by the start code of the
// camera's last answer: 0 (none yet) gives the check-user prefix and the
// text zero-padded to the next multiple of 64 past its length (64 bytes of
// text take 128) under AES-128-ECB; 0x0A02 the padded text encrypted alone;
// 0x0A01 the text unchanged. The body length, or -1 when it would exceed
// `capacity` or kCameraMaxCommandLen.
int CodeCameraRequestBody(int start_code, const uint8_t key[kAesKeySize], const char* text, int length,
                          uint8_t* out, size_t capacity);
// Bytes the zero-padded text of an encrypted body takes.
constexpr size_t CameraPaddedTextSize(size_t length) { return (length / 64 + 1) * 64; }

// One command id an answer code feeds.
std::span<const int32_t> CameraAnswerCommands(uint16_t answer_code);
// Every answer code that feeds a command id, ascending.
std::span<const uint16_t> CameraAnswerCodes();

// The command key of a DID family: the two derived families take the first
// 16 characters of the lowercase hex MD5 of the DID followed by the key
// constant; every other family (and -1) the key word, zero-filled to 16
// bytes. The values are settings (below).
void CameraCommandKey(int family, const char* did, uint8_t key[kAesKeySize]);

// The built-in key values. Cameras and the simulated camera share them; a
// deployment replaces them with its own.
inline constexpr char kDefaultCameraKeyWord[] = "qvtloopkey";
inline constexpr char kDefaultCameraKeyConstant[] = "5f3a9c0e7b21d4866a0fe3b9c7d25e14";
// Settings for the whole process; false (nothing changed) for a word that
// is empty or longer than 16 characters, or a constant that is not 32 hex
// digits.
bool SetCameraKeyWord(const char* word);
bool SetCameraKeyConstant(const char* constant);
void ResetCameraKeys();
