// A device's view of the vuzur stream: the frame is read from the lengths of
// the broadcast datagrams (position + 20, then byte + 180) and, separately,
// from the multicast groups 239.254.b0.b1 whose length is the position;
// the two must agree. The frame is then opened with AES-128-CCM. Only the
// low three bytes of a destination are read, so a loopback capture decodes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testing/peers/provisioning_receiver/capture.h"

namespace peers {

struct VuzurMessage {
  std::vector<uint8_t> frame;
  std::string ssid;
  std::string password;
  uint32_t address = 0;  // 0 when absent
  uint16_t port = 0;     // 0 when absent
  int sync_datagrams = 0;
};

std::optional<VuzurMessage> DecodeVuzur(const std::vector<Observed>& seen, const uint8_t key[16],
                                        std::string* why = nullptr);

}  // namespace peers
