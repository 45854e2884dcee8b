/*
 * Adapts std::string arguments to the C-style vp_ calls on one player handle, which is created in
 * the constructor and destroyed in the destructor. Strings pass either as a byte pointer with an
 * int length, or as zero-terminated text after any string holding a zero byte has been refused.
 */
#include "provisioning/voice_player.h"

#include <algorithm>

namespace {

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
// Sizes beyond 0x7FFFFFFF are clamped, so the int length never turns negative.
int Length(const std::string& s) { return static_cast<int>(std::min<size_t>(s.size(), 0x7FFFFFFF)); }

}  // namespace

VoicePlayer::VoicePlayer() : player_(vp_create()) {}

VoicePlayer::VoicePlayer(const VppOptions& options) : player_(vp_createWithOptions(options)) {}

VoicePlayer::~VoicePlayer() { vp_destroy(player_); }

// The pointer and count go through unchanged; vp_setFreqs decides whether they are accepted.
int VoicePlayer::setFreqs(const int32_t* freqs, int32_t count) { return vp_setFreqs(player_, freqs, count); }

int VoicePlayer::playSSIDWiFi(const std::string& ssid, const std::string& pwd, int playCount,
                              int32_t muteInterval) {
  return vp_playSSIDWiFi(player_, Bytes(ssid), Length(ssid), Bytes(pwd), Length(pwd), playCount,
                         muteInterval);
}

int VoicePlayer::playPhone(const std::string& phone, const std::string& phoneName, int playCount,
                           int32_t muteInterval) {
  return playSSIDWiFi(phone, phoneName, playCount, muteInterval);
}

int VoicePlayer::playWiFi(const uint8_t* mac, int32_t macLen, const std::string& pwd, int playCount,
                          int32_t muteInterval) {
  return vp_playWiFi(player_, mac, macLen, Bytes(pwd), Length(pwd), playCount, muteInterval);
}

int VoicePlayer::playString(const std::string& string, int playCount, int32_t muteInterval) {
  // A string with a zero byte would be cut short: refuse it.
  if (string.find('\0') != std::string::npos) return -1;
  return vp_playString(player_, string.c_str(), playCount, muteInterval);
}

int VoicePlayer::play(const std::string& text, int playCount, int32_t muteInterval) {
  // The text passes as pointer and length, so no zero-byte check is needed here.
  return vp_play(player_, text.data(), Length(text), playCount, muteInterval);
}

void VoicePlayer::setVolume(double volume) { vp_setVolume(player_, volume); }

bool VoicePlayer::isStopped() { return vp_isStopped(player_); }

// Any nonzero type becomes 1, so only 0 and 1 reach the player.
void VoicePlayer::setPlayerType(int type) { vp_setPlayerType(player_, type == 0 ? 0 : 1); }

int VoicePlayer::setWavPlayer(const std::string& path) {
  // The path passes through c_str, so one holding a zero byte is refused with -1 before the player
  // is called.
  if (path.find('\0') != std::string::npos) return -1;
  return vp_setWavPlayer(player_, path.c_str());
}

int VoicePlayer::mixWav(const std::string& path, int32_t muteInterval) {
  // Same refusal as setWavPlayer, for the path of the WAV to mix.
  if (path.find('\0') != std::string::npos) return -1;
  return vp_mixWav(player_, path.c_str(), muteInterval);
}
