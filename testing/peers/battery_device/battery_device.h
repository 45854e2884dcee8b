// A sleeping battery device on the LAN as the phone meets it: it listens on
// its wake port at its own address and at the broadcast address, counts the
// wake-up packets that name it, and sends its alarms to the phone as bare
// JSON datagrams from its own address.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "testing/peers/p2p_peer_wire/datagram_loop.h"

namespace peers {

class BatteryDevicePeer {
 public:
  struct Options {
    std::string did = "BAT-123456-ABCDE";
    std::string address = "127.0.0.5";
    uint16_t wake_port = 9100;
    std::string broadcast = "127.255.255.255";
  };

  BatteryDevicePeer() = default;
  ~BatteryDevicePeer();
  BatteryDevicePeer(const BatteryDevicePeer&) = delete;
  BatteryDevicePeer& operator=(const BatteryDevicePeer&) = delete;

  bool Start(Options options, std::string* error = nullptr);
  void Stop();

  // Well-formed wake-up packets (command 4, {"device_id":"<did>"}) that came
  // to the device's own address / to the broadcast address.
  int UnicastWakes() const;
  int BroadcastWakes() const;
  // Anything else that reached the wake port.
  int OtherPackets() const;
  bool AwaitWakes(int unicast, int broadcast, int limit_ms = 5000) const;

  // The alarm as its JSON datagram, from the device's address and wake port.
  bool SendLanAlarm(const std::string& phone_host, uint16_t phone_port, int warn_type, long long send_times);
  bool SendDatagram(const std::string& phone_host, uint16_t phone_port, std::string_view bytes);

 private:
  void Count(const uint8_t* data, size_t size, bool broadcast);

  Options options_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  int unicast_ = 0;
  int broadcast_ = 0;
  int other_ = 0;
  int unicast_fd_ = -1;
  DatagramLoop loop_;
  bool started_ = false;
};

}  // namespace peers
