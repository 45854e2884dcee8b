/*
 * Binds two datagram sockets on one loop at the wake port, one at the device's own address and a
 * shared one at the broadcast address. Each packet that arrives is sorted under the mutex into
 * unicast wakes, broadcast wakes or other packets, and every count change wakes AwaitWakes. Alarms
 * and raw datagrams go out through the unicast socket, so they leave from the device's address and
 * wake port.
 */
#include "testing/peers/battery_device/battery_device.h"

#include <arpa/inet.h>

#include <chrono>
#include <vector>

#include "testing/peers/relay_server/relay_server.h"

namespace peers {

BatteryDevicePeer::~BatteryDevicePeer() { Stop(); }

bool BatteryDevicePeer::Start(Options options, std::string* error) {
  options_ = std::move(options);
  std::string why;
  unicast_fd_ = loop_.Bind(
      options_.address, options_.wake_port,
      [this](int, const uint8_t* data, size_t size, const sockaddr_in&) { Count(data, size, false); }, &why);
  // Shared, as every device on the LAN listens there.
  if (unicast_fd_ < 0 ||
      loop_.Bind(
          options_.broadcast, options_.wake_port,
          [this](int, const uint8_t* data, size_t size, const sockaddr_in&) { Count(data, size, true); }, &why,
          /*shared=*/true) < 0) {
    // If either bind fails, the loop is not started and the bind's error text is passed back.
    if (error) *error = why;
    return false;
  }
  started_ = loop_.Start();
  return started_;
}

void BatteryDevicePeer::Stop() {
  // Stops the loop only if Start started it, so Stop without a successful Start, or the destructor
  // after an explicit Stop, does nothing.
  if (started_) loop_.Stop();
  started_ = false;
}

void BatteryDevicePeer::Count(const uint8_t* data, size_t size, bool broadcast) {
  const RelayWirePacket p = RelayWireDecode(data, size);
  // A wake needs command 4 and JSON exactly equal to {"device_id":"<did>"}; the same fields with
  // other spacing or key order count as other packets.
  const bool wake = p.well_formed && p.command == 4 && p.json == "{\"device_id\":\"" + options_.did + "\"}";
  std::lock_guard<std::mutex> lock(mutex_);
  if (!wake) {
    ++other_;
  } else if (broadcast) {
    ++broadcast_;
  } else {
    ++unicast_;
  }
  changed_.notify_all();
}

int BatteryDevicePeer::UnicastWakes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return unicast_;
}

int BatteryDevicePeer::BroadcastWakes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return broadcast_;
}

int BatteryDevicePeer::OtherPackets() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return other_;
}

bool BatteryDevicePeer::AwaitWakes(int unicast, int broadcast, int limit_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(limit_ms),
                           [&] { return unicast_ >= unicast && broadcast_ >= broadcast; });
}

bool BatteryDevicePeer::SendLanAlarm(const std::string& phone_host, uint16_t phone_port, int warn_type,
                                     long long send_times) {
  return SendDatagram(phone_host, phone_port, RelayWireAlarmJson(options_.did, warn_type, send_times));
}

bool BatteryDevicePeer::SendDatagram(const std::string& phone_host, uint16_t phone_port, std::string_view bytes) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(phone_port);
  // Fails without sending if the unicast socket was never bound or the host is not a dotted IPv4
  // address.
  if (unicast_fd_ < 0 || inet_pton(AF_INET, phone_host.c_str(), &to.sin_addr) != 1) return false;
  return DatagramLoop::SendTo(unicast_fd_, to, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

}  // namespace peers
