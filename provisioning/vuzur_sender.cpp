/*
 * Builds an encrypted provisioning frame and sends it as the lengths and destination addresses of
 * zero-filled UDP datagrams. vuzurBuildFrame packs the name, password and optional address and
 * port as type-length-value elements, encrypts them with a fixed nonce, and puts a 10-byte header
 * in front. VuzurSender::Send then walks the frame byte by byte under its mutex, pacing each byte
 * with the clock. The group index lives in the sender between calls, and send_vuzur uses one
 * process-wide sender.
 */
#include "provisioning/vuzur_sender.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/log.h"

namespace {

constexpr uint8_t kNonceWord[] = {'p', 'l', 'o', 'm', 'v'};
constexpr uint8_t kFrameMarker = 0x20;
// A synchronisation datagram goes out at every eighth group index:
// (32 / 8) x 2, with the 8 ms pacing as the divisor.
constexpr uint32_t kSyncEvery = 8;
// Broadcast lengths from 20 carry a byte's position and lengths from 180 carry its value; the two
// ranges stay apart while the frame is under 160 bytes.
constexpr int kPositionBase = 20;
constexpr int kValueBase = 180;
// Largest datagram length is a value byte of 0xFF: 435 bytes.
constexpr int kMaxDatagram = kValueBase + 0xFF;

}  // namespace

std::array<uint8_t, kVuzurNonceSize> vuzurNonce() {
  std::array<uint8_t, kVuzurNonceSize> nonce{};
  memcpy(nonce.data() + 8, kNonceWord, sizeof(kNonceWord));
  return nonce;
}

int vuzurBuildFrame(const uint8_t* ssid, int ssid_len, const uint8_t* password, int password_len,
                    const uint8_t* key, int key_len, uint32_t address, uint16_t port,
                    const VuzurSettings& settings, std::vector<uint8_t>* frame) {
  if (!ssid || ssid_len <= 0 || !password || password_len <= 0 || !frame) {
    DebugPrint("send_vuzur: needs a network name and a password");
    return -1;
  }
  // A cut name or password would provision the device with a wrong one.
  if (static_cast<size_t>(ssid_len) > kVuzurMaxSsid ||
      static_cast<size_t>(password_len) > kVuzurMaxPassword) {
    DebugPrint("send_vuzur: name of %d or password of %d bytes is too long (at most %zu and %zu)",
               ssid_len, password_len, kVuzurMaxSsid, kVuzurMaxPassword);
    return -1;
  }
  if (key_len < 0 || (key_len > 0 && !key)) return -1;

  std::vector<uint8_t> record;
  // Each element is a type byte, one length byte, then the value; lengths here are at most 64, so
  // one byte holds them.
  auto element = [&record](uint8_t type, const uint8_t* value, size_t length) {
    record.push_back(type);
    record.push_back(static_cast<uint8_t>(length));
    record.insert(record.end(), value, value + length);
  };
  element(0x00, ssid, static_cast<size_t>(ssid_len));
  element(0x03, password, static_cast<size_t>(password_len));
  if (address != 0) {
    // Low byte first: host-order 0xC0A80001 goes out as 01 00 A8 C0.
    const uint8_t bytes[4] = {static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                              static_cast<uint8_t>(address >> 16),
                              static_cast<uint8_t>(address >> 24)};
    element(0x02, bytes, sizeof(bytes));
  }
  if (port != 0) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(port), static_cast<uint8_t>(port >> 8)};
    element(0x04, bytes, sizeof(bytes));
  }

  uint8_t aes_key[kVuzurKeySize] = {};
  // A key longer than 16 bytes is cut to its first 16; a shorter one is padded with zeros.
  if (key_len > 0)
    memcpy(aes_key, key, std::min(static_cast<size_t>(key_len), kVuzurKeySize));
  else
    memcpy(aes_key, settings.default_key.data(), kVuzurKeySize);

  const std::array<uint8_t, kVuzurNonceSize> nonce = vuzurNonce();
  const size_t frame_length = record.size() + kVuzurOverhead;
  std::vector<uint8_t> out(frame_length);
  // High nibble 0x2 marks the frame; the low nibble and the next byte hold the 12-bit total
  // length.
  out[0] = static_cast<uint8_t>(kFrameMarker + ((frame_length >> 8) & 0x0F));
  out[1] = static_cast<uint8_t>(frame_length & 0xFF);
  // Header bytes 2 to 9 are the first eight nonce bytes, all zero.
  memcpy(out.data() + 2, nonce.data(), 8);
  // The 10 header bytes are passed in along with the record; the ciphertext and tag are written
  // straight after the header.
  if (vuzur_ccm_encrypt(aes_key, kVuzurKeySize, nonce.data(), kVuzurNonceSize, out.data(),
                        kVuzurHeaderSize, record.data(), static_cast<int>(record.size()),
                        out.data() + kVuzurHeaderSize) != 0) {
    DebugPrint("send_vuzur: encryption failed, nothing sent");
    return -1;
  }
  *frame = std::move(out);
  return 0;
}

int vuzur_send_datagram(qvt::DatagramSocket& socket, const char* destination, int length,
                        uint16_t port) {
  // Shared read-only payload: every datagram sends a prefix of these zeros.
  static const uint8_t kZeros[kMaxDatagram] = {};
  uint32_t address = 0;
  if (length < 0 || length > kMaxDatagram || !qvt::ParseIpv4(destination, &address))
    return -EINVAL;
  return socket.SendTo(address, port, kZeros, static_cast<size_t>(length));
}

namespace qvt {

VuzurSender::VuzurSender(DatagramSink& sink, Clock& clock, VuzurSettings settings)
    : sink_(sink), clock_(clock), settings_(settings) {}

uint32_t VuzurSender::GroupIndex() const {
  std::lock_guard<std::mutex> g(mutex_);
  return group_index_;
}

int VuzurSender::Send(const uint8_t* ssid, int ssid_len, const uint8_t* password,
                      int password_len, const uint8_t* key, int key_len, uint32_t address,
                      uint16_t port) {
  std::vector<uint8_t> frame;
  if (vuzurBuildFrame(ssid, ssid_len, password, password_len, key, key_len, address, port,
                      settings_, &frame) != 0)
    return -1;
  std::lock_guard<std::mutex> g(mutex_);
  std::unique_ptr<DatagramSocket> socket = sink_.Open();
  if (!socket) {
    DebugPrint("send_vuzur: no socket, nothing sent");
    return -1;
  }
  const uint32_t n = static_cast<uint32_t>(frame.size());
  auto send = [&](const char* destination, int length) {
    const int error = vuzur_send_datagram(*socket, destination, length, settings_.port);
    // Transient send errors count as success, so a momentary failure skips one datagram instead of
    // aborting the frame.
    return error == 0 || IsTransientSendError(error) ? 0 : error;
  };
  for (uint32_t i = 0; i < n; ++i) {
    // An index carried over from a longer earlier frame may lie past this frame's end.
    if (group_index_ >= n) group_index_ = 0;
    const uint32_t gi = group_index_;
    int error = 0;
    // The group index starts at 0, steps by 2 and resets to 0, so it stays even and the sync
    // datagram goes out at indices 0, 8, 16 and so on.
    if (gi % kSyncEvery == 0) error = send(kVuzurSyncGroup, 0);
    char group[16];
    // Each multicast address carries two frame bytes, and its length gives their index; an
    // odd-length frame pairs its last byte with 0. Example: n = 30 sends pairs 0, 2, …, 28 over
    // the first 15 bytes, then starts again at 0.
    snprintf(group, sizeof(group), "239.254.%d.%d", frame[gi], gi + 1 < n ? frame[gi + 1] : 0);
    if (error == 0) error = send(group, static_cast<int>(gi));
    group_index_ += 2;
    if (group_index_ >= n) group_index_ = 0;
    // Each frame byte also goes out twice by broadcast: first its position as a length from 20,
    // then its value as a length from 180.
    if (error == 0) error = send(kVuzurBroadcast, static_cast<int>(i) + kPositionBase);
    if (error == 0) error = send(kVuzurBroadcast, frame[i] + kValueBase);
    // A failed send ends the call here, with the group index already moved on.
    if (error != 0) {
      DebugPrint("send_vuzur: send failed (error %d) at frame byte %u of %u", -error, i, n);
      return -1;
    }
    // Sleeps after every byte, including the last.
    clock_.SleepFor(settings_.byte_interval);
  }
  return 0;
}

VuzurSender& DefaultVuzurSender() {
  // Built on first use with the default clock and settings; its mutex serialises all send_vuzur
  // calls in the process.
  static VuzurSender sender(DefaultDatagramSink());
  return sender;
}

}  // namespace qvt

int send_vuzur_ex(const uint8_t* ssid, int ssid_len, const uint8_t* password, int password_len,
                  const uint8_t* key, int key_len, uint32_t address, uint16_t port) {
  return qvt::DefaultVuzurSender().Send(ssid, ssid_len, password, password_len, key, key_len,
                                        address, port);
}

int send_vuzur(const uint8_t* ssid, int ssid_len, const uint8_t* password, int password_len,
               const uint8_t* key, int key_len, uint32_t address) {
  // Port 0 leaves the port element out of the record.
  return send_vuzur_ex(ssid, ssid_len, password, password_len, key, key_len, address, 0);
}
