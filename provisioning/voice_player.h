// VoicePlayer: what the onboarding screens use to play a Wi-Fi network name
// and password as the sound-wave provisioning signal. A thin wrapper around
// one sound-wave player (provisioning/vpp_player.h): strings go in as their
// UTF-8 bytes, a play call only queues and returns at once, and the tones
// are rendered and played on the player's own threads.
//
// The screens create one, install the 4000 + 200 x code Hz table and call
// playSSIDWiFi with play count 1 and a mute interval of 1000 ms. Play calls
// return 0, or -1 when nothing was queued (a field outside its limits: name
// or ID 1 to 32 bytes, password at most 32 bytes, text 1 to 150 characters
// of "0123456789abcdef").
#pragma once

#include <cstdint>
#include <string>

#include "provisioning/vpp_player.h"

class VoicePlayer {
 public:
  VoicePlayer();
  explicit VoicePlayer(const VppOptions& options);
  // A playback under way is not cut short: it plays what was queued and the
  // player then frees itself.
  ~VoicePlayer();
  VoicePlayer(const VoicePlayer&) = delete;
  VoicePlayer& operator=(const VoicePlayer&) = delete;

  // The tone table for codes 0 to 18 (Hz); `count` must be 19. Copied.
  int setFreqs(const int32_t* freqs, int32_t count);
  int playSSIDWiFi(const std::string& ssid, const std::string& pwd, int playCount,
                   int32_t muteInterval);
  // The same payload: `phone` is sent as the network name, `phoneName` as
  // the password.
  int playPhone(const std::string& phone, const std::string& phoneName, int playCount,
                int32_t muteInterval);
  int playWiFi(const uint8_t* mac, int32_t macLen, const std::string& pwd, int playCount,
               int32_t muteInterval);
  int playString(const std::string& string, int playCount, int32_t muteInterval);
  // The text goes out unchanged.
  int play(const std::string& text, int playCount, int32_t muteInterval);
  void setVolume(double volume);
  bool isStopped();
  // 0 the WAV-file output, any other value the speaker.
  void setPlayerType(int type);
  int setWavPlayer(const std::string& path);
  int mixWav(const std::string& path, int32_t muteInterval);

  VppPlayer* player() { return player_; }

 private:
  VppPlayer* player_;
};
