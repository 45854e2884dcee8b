// The smart-connection sender (vezud): carries a Wi-Fi network name and
// password to a new device as an endless stream of UDP datagrams whose
// multicast destination addresses hold the encrypted bytes and whose lengths
// mark where a sequence starts. The stream runs on the sender's own thread
// from vezudStart until vezudStop.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/clock.h"
#include "provisioning/datagram_sink.h"
#include "provisioning/provisioning_crypto.h"

enum VezudPutType {
  VEZUD_PUT_AUTH = 1,        // exactly one byte
  VEZUD_PUT_SSID = 2,        // at most 32 bytes
  VEZUD_PUT_PASSWORD = 3,    // at most 64 bytes
  VEZUD_PUT_CUSTOM = 127,    // at most 255 bytes, and the second format's record at most 240
};

// Format flags of vezudNew.
inline constexpr int kVezudFormat1 = 1;
inline constexpr int kVezudFormat2 = 2;

inline constexpr size_t kVezudKeySize = 16;
inline constexpr size_t kVezudTargetSize = 6;
inline constexpr size_t kVezudMaxSsid = 32;
inline constexpr size_t kVezudMaxPassword = 64;
inline constexpr size_t kVezudMaxCustom = 255;
// The second format carries the ciphertext length in one byte: at most 15
// whole blocks.
inline constexpr size_t kVezudMaxRecord = 240;

struct VezudSettings {
  // Used when the caller passes no key; the receiving devices hold the same.
  std::array<uint8_t, kVezudKeySize> default_key = {'v', 'e', 'z', 'u', 'd', 'D', 'e', 'f',
                                                    'a', 'u', 'l', 't', 'K', 'e', 'y', '!'};
  uint16_t port = 8888;
  qvt::Duration interval = std::chrono::milliseconds(10);
};

struct VezudOptions {
  qvt::DatagramSink* sink = nullptr;  // nullptr: qvt::DefaultDatagramSink()
  qvt::Clock* clock = nullptr;        // nullptr: qvt::DefaultClock()
  VezudSettings settings;
};

struct VezudContext;

// A new context, or nullptr for a key other than 16 bytes (none: the default
// key), an absent target or flags without a format bit.
VezudContext* vezudNew(const uint8_t* key, int key_len, const uint8_t* target, int flags);
VezudContext* vezudNewWithOptions(const uint8_t* key, int key_len, const uint8_t* target,
                                  int flags, const VezudOptions& options);

// Stores one item. 0, or -1 for an unknown type, an authentication item not
// one byte long, an SSID over 32, a password over 64 or custom data over 255
// bytes, or a context already started. A refused item leaves the old one.
int vezudPut(VezudContext* context, int type, const void* data, int length);

// Builds both formats' word lists, opens the socket and starts the sender
// thread. 0, or -1 when the context was started before, the record does not
// fit the second format, encryption failed or no socket could be opened.
int vezudStart(VezudContext* context);

// Stops the thread and waits for it (at most one send cycle). 0, or -1 when
// the stream had ended on a send failure. A second call changes nothing.
int vezudStop(VezudContext* context);

// 1 while sending, 0 before start and after a clean stop, -1 when the stream
// ended on a send failure.
int vezudStatus(VezudContext* context);

// Stops a running context and frees it; nullptr is ignored.
void vezudDestroy(VezudContext* context);

// ---- the stream's contents, for the sender and its tests --------------------

struct VezudItems {
  std::array<uint8_t, kVezudTargetSize> target{};
  uint8_t auth = 0;
  bool auth_put = false;
  std::vector<uint8_t> ssid;
  std::vector<uint8_t> password;
  std::vector<uint8_t> custom;
  // PBKDF2 of password and SSID; used only when the password is not empty.
  std::array<uint8_t, kPmkSize> pmk{};
};

struct VezudLists {
  std::vector<uint32_t> start;
  std::vector<uint32_t> data;
};

inline constexpr uint8_t kVezudFirstIndex = 0x15;

// 234.18.18.18, 234.19.19.19, 234.20.20.20.
std::vector<uint32_t> vezudMagicWords();
// 0xEA<<24 | index<<16 | d0<<8 | d1 for each byte pair, index from 0x15; an
// odd last byte goes with d1 = 0. False when the index would pass 255.
bool vezudDataWords(const uint8_t* data, size_t length, std::vector<uint32_t>* words);

// Each 0, or -1 when the items do not fit the format or encryption fails.
int vezudBuildFormat1(const VezudItems& items, const uint8_t key[kVezudKeySize], VezudLists* out);
int vezudBuildFormat2(const VezudItems& items, const uint8_t key[kVezudKeySize], VezudLists* out);
