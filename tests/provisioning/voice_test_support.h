// Shared by the sound-wave player tests: the table of network names and
// passwords, a temporary folder, and waiting for a player to stop.
#pragma once

#include <chrono>
#include <ostream>
#include <thread>

#include "provisioning/vpp_player.h"
#include "tests/platform/core/temp_dir.h"

namespace voice_test {

struct NetworkCase {
  const char* label;
  const char* ssid;
  const char* password;
};

inline std::ostream& operator<<(std::ostream& os, const NetworkCase& c) { return os << c.label; }

// The longest name, an empty password and every character class (of the
// name or of the password), short enough to play in real time.
inline constexpr NetworkCase kNetworkCases[] = {
    {"LowercaseEmptyPassword", "home", ""},
    {"LongestName", "abcdefghijklmnopqrstuvwxyzabcdef", ""},
    {"UppercaseAndDigits", "HOMENET", "24681357"},
    {"LowerThenDigitsAndSixBitThenDigits", "office2024", "CafeNet-2"},
    {"DigitsThenSixBitAndSixBit", "12ab", "Home_Net"},
    {"AnyBytes", "MyWiFi 5G", "p@ss!"},
};

// More that only the WAV-file output plays: the longest name and password
// of any bytes, UTF-8 text, the longest password.
inline constexpr NetworkCase kMoreNetworkCases[] = {
    {"LongestNameAndPasswordAnyBytes", "My Home WiFi 5G (2nd floor) #42!", "p@ss w0rd! \xe2\x82\xac \"quoted\" ~^{|}<>?"},
    {"Utf8", "Caf\xc3\xa9 \xe2\x98\x95", "cr\xc3\xa8me br\xc3\xbbl\xc3\xa9" "e"},
    {"LongestPasswordLowerThenDigits", "x", "abcdefghijklmnopqrstuvwxyz123456"},
    {"LongSixBitThenDigits", "Guest-Network_ABCDEFGH_xyz_12345", "A1"},
};

// Polls in real time; false when the player still plays after `limit`.
inline bool WaitStopped(VppPlayer* player, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!vp_isStopped(player)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace voice_test
