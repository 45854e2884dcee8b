// The vuzur sender: one call encrypts a small record (network name,
// password, optional address and port) with AES-128-CCM and sends the frame
// once, byte by byte: in the destination addresses of multicast datagrams
// whose lengths give the position, and in the lengths of broadcast
// datagrams. Every datagram carries only zero bytes. A call blocks about
// 8 ms per frame byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "base/clock.h"
#include "provisioning/datagram_sink.h"
#include "provisioning/provisioning_crypto.h"

inline constexpr size_t kVuzurKeySize = 16;
inline constexpr size_t kVuzurMaxSsid = 32;
inline constexpr size_t kVuzurMaxPassword = 64;
inline constexpr size_t kVuzurHeaderSize = 10;
inline constexpr size_t kVuzurNonceSize = 13;
// Header and tag around the record.
inline constexpr size_t kVuzurOverhead = kVuzurHeaderSize + kVuzurTagSize;
inline constexpr size_t kVuzurMaxRecord = 2 + kVuzurMaxSsid + 2 + kVuzurMaxPassword + 6 + 4;
inline constexpr size_t kVuzurMaxFrame = kVuzurMaxRecord + kVuzurOverhead;

inline constexpr char kVuzurSyncGroup[] = "239.246.0.0";
inline constexpr char kVuzurBroadcast[] = "255.255.255.255";

struct VuzurSettings {
  // Used when the caller passes no key; the receiving devices hold the same.
  std::array<uint8_t, kVuzurKeySize> default_key = {'q', 'r', 's', 't', 'q', 'r', 's', 't',
                                                    'q', 'r', 's', 't', 'q', 'r', 's', 't'};
  uint16_t port = 1503;
  qvt::Duration byte_interval = std::chrono::milliseconds(8);
};

// 0 when the frame was sent; -1 with nothing sent for an absent or empty
// SSID or password, an SSID over 32 or a password over 64 bytes, or a
// failed encryption; -1 also when no socket could be opened or a send failed
// (the rest of the frame is then not sent). `address` (host order) and
// `port` go into the record when not 0.
int send_vuzur(const uint8_t* ssid, int ssid_len, const uint8_t* password, int password_len,
               const uint8_t* key, int key_len, uint32_t address);
int send_vuzur_ex(const uint8_t* ssid, int ssid_len, const uint8_t* password, int password_len,
                  const uint8_t* key, int key_len, uint32_t address, uint16_t port);

// One datagram of `length` zero bytes to the dotted-quad `destination` on
// `port`. 0, or a negative errno (-EINVAL for bad text or length).
int vuzur_send_datagram(qvt::DatagramSocket& socket, const char* destination, int length,
                        uint16_t port = VuzurSettings{}.port);

// Builds the frame: header, ciphertext of the record, tag. 0 or -1 as above.
int vuzurBuildFrame(const uint8_t* ssid, int ssid_len, const uint8_t* password, int password_len,
                    const uint8_t* key, int key_len, uint32_t address, uint16_t port,
                    const VuzurSettings& settings, std::vector<uint8_t>* frame);

// The 13-byte nonce of every frame: eight zero bytes and "plomv".
std::array<uint8_t, kVuzurNonceSize> vuzurNonce();

namespace qvt {

// Holds the frame group index that runs on from one call to the next, and
// the sink, clock and settings the calls use. Calls are serialised.
class VuzurSender {
 public:
  explicit VuzurSender(DatagramSink& sink, Clock& clock = DefaultClock(),
                       VuzurSettings settings = {});

  int Send(const uint8_t* ssid, int ssid_len, const uint8_t* password, int password_len,
           const uint8_t* key, int key_len, uint32_t address, uint16_t port);
  uint32_t GroupIndex() const;

 private:
  DatagramSink& sink_;
  Clock& clock_;
  const VuzurSettings settings_;
  mutable std::mutex mutex_;
  uint32_t group_index_ = 0;
};

// The sender behind send_vuzur: default sink and clock, process-wide index.
VuzurSender& DefaultVuzurSender();

}  // namespace qvt
