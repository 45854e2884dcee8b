// The listening side of the sound-wave provisioning signal, as a new device
// hears it through its microphone: find the tones (Goertzel filters on short
// windows), read frames of codes (start 9 0, repeat codes undone, blocks of
// 15 with separators), check and repair each block with its Reed-Solomon
// parity, check the CRC, and unpack the network name and password from the
// hex text. Knows nothing of the phone's encoder beyond what goes over the
// air.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace voice_rx {

inline constexpr int kCodes = 19;

struct ListenSettings {
  int sample_rate = 44100;
  std::array<double, kCodes> freqs{};  // Hz per code; see ScreenTable()
  double window_ms = 20;
  double hop_ms = 5;
  double min_tone_ms = 15;    // shorter detections are noise
  double min_purity = 0.5;    // share of the window's energy in the best tone
  double min_level = 0.01;    // window energy against the loudest window
};

// The tables a device may be built to listen for.
std::array<double, kCodes> ScreenTable();   // 4000 + 200 x code Hz
std::array<double, kCodes> DefaultTable();  // 15000 + 200 x code Hz

// The codes heard, in order; the same code heard twice in a row (split by a
// dropout) counts once, since the sender never repeats a code.
std::vector<int> HearCodes(const int16_t* samples, size_t count, const ListenSettings& settings);

struct ReadStats {
  int frames_started = 0;      // start codes seen
  int frames_rejected = 0;     // bad structure, parity or CRC
  int symbols_corrected = 0;   // repaired by the parity
};

// The hex texts of the frames in `codes` whose parity and CRC hold.
std::vector<std::string> ReadTexts(const std::vector<int>& codes, ReadStats* stats = nullptr);

struct Payload {
  enum Kind { kNetwork, kDeviceId, kString, kUnknown };
  Kind kind = kUnknown;
  std::string name;      // network name, device ID or the string
  std::string password;
};

// Splits a text into its fields by the header and the field types. False
// when the text does not parse.
bool ParsePayload(const std::string& text, Payload* payload);
// One field as the sender compacts it; the whole text is the field.
bool UnpackField(const std::string& text, std::string* field);

// Everything above, on a recording: the payloads of every good frame.
std::vector<Payload> Listen(const int16_t* samples, size_t count, const ListenSettings& settings,
                            ReadStats* stats = nullptr);

}  // namespace voice_rx
