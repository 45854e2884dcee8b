// A device's view of the smart-connection stream: collects the data words
// carried in multicast destinations (234.index.d0.d1; only the low three
// bytes are read, so a loopback capture decodes too), then decrypts and
// checks the header and record.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testing/peers/provisioning_receiver/capture.h"

namespace peers {

struct VezudMessage {
  std::array<uint8_t, 6> target{};
  bool auth_present = false;
  uint8_t auth = 0;
  std::string ssid;
  std::string password;
  std::vector<uint8_t> custom;
  bool pmk_matches = false;  // the carried PMK equals PBKDF2(password, ssid)
};

// The first format rides in 18-byte datagrams, the second in 19-byte ones
// (its start-list head aside). Returns nothing while words are missing or
// when a check fails; `why` then says which.
std::optional<VezudMessage> DecodeVezud(const std::vector<Observed>& seen, int format,
                                        const uint8_t key[16], std::string* why = nullptr);

}  // namespace peers
