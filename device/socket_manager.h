// The battery-device relay client: the app's one speaker of the relay
// protocol. It keeps the phone registered with three relay servers by a
// heartbeat, registers and unregisters battery devices, wakes a sleeping
// device through the servers and on the LAN, keeps a device awake while its
// settings are open, and turns a device's alarm (from a server or straight
// from the device on the LAN) into the "BatteryDoorBellNotice" notification.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "device/relay_device_list.h"
#include "device/relay_packet.h"
#include "platform/core/dispatch.h"
#include "platform/core/main_loop.h"
#include "platform/core/notification_center.h"
#include "platform/core/udp_socket.h"
#include "platform/core/user_defaults.h"

namespace qvt {

// Where the relay client sends and listens. The defaults name loopback only;
// a deployment names its relay servers and the LAN's broadcast address.
struct RelaySettings {
  std::array<std::string, 3> server_hosts = {"127.0.0.1", "127.0.0.2", "127.0.0.3"};
  uint16_t server_port = kRelayServerPort;
  // The phone's port for the devices' LAN alarms (0: any free port).
  uint16_t lan_port = kRelayPhoneLanPort;
  uint16_t device_wake_port = kRelayDeviceWakePort;
  // The wake-up broadcast's target; on a phone the limited broadcast address.
  std::string broadcast_host = "127.255.255.255";
};

// What the client runs on; null members take the process's own.
struct RelayServices {
  Clock* clock = nullptr;                   // the wake-up's pauses
  MainLoop* main_loop = nullptr;            // heartbeat, start-up and keep-awake timers
  ConcurrentQueue* global_queue = nullptr;  // the unicast half of a wake-up
  UserDefaults* defaults = nullptr;         // the terminal number; the "isShow" flag
  NotificationCenter* notifications = nullptr;
  RelayDeviceList* devices = nullptr;       // null: RelayDeviceList::Shared() at each use
};

class QVTSocketManager final : private AsyncUdpSocketDelegate {
 public:
  // The one instance, created on first use with the configured settings.
  static std::shared_ptr<QVTSocketManager> sharedSocket();
  // Forgets the instance so that the next sharedSocket() makes a fresh one
  // (which reads the terminal number again). The caller closes the old one
  // first; it lives on while someone holds it.
  static void cleanSocket();
  // Settings and services of the instances sharedSocket() makes from now on.
  static void ConfigureShared(RelaySettings settings, RelayServices services = {});

  // Reads the terminal number and schedules, 3 s later on the main loop,
  // the registration of every listed battery device.
  explicit QVTSocketManager(RelaySettings settings = {}, RelayServices services = {});
  // Cancels the timers and closes the sockets.
  ~QVTSocketManager() override;
  QVTSocketManager(const QVTSocketManager&) = delete;
  QVTSocketManager& operator=(const QVTSocketManager&) = delete;

  // Once per instance: creates the LAN socket and the three server sockets
  // (each with its own delegate queue), binds the first and connects the
  // others. The first connection report starts the heartbeat; a server
  // socket that reports its connection after that gets one heartbeat of its
  // own at once. A reopened socket has a new port, and a server sends a
  // device's alarm to the port it last heard the phone from: without that
  // heartbeat a press would go to the closed port until the next beat.
  void CreateUdpSocket();
  // Binds the LAN socket and begins receiving; failures are logged only.
  void ConnectLanSocket();
  // When that server's socket is not connected: connects it and begins
  // receiving.
  void ConnectServerSocket1() { ConnectServerSocket(0); }
  void ConnectServerSocket2() { ConnectServerSocket(1); }
  void ConnectServerSocket3() { ConnectServerSocket(2); }
  // Stops the heartbeat and closes the four sockets (the app going to the
  // background). The Connect operations open them again.
  void CloseSocket();
  // Reconnects the four sockets.
  void resetConnect();

  // Command 7 / 8 / 9 with the device's DID, one copy on each connected
  // server socket; nothing without a terminal number.
  void AddDeviceIDtoServer(std::string_view deviceId);
  void DeleteDeviceID(std::string_view deviceId);
  void HangUpDevice(std::string_view deviceId);

  // Wakes a device, blocking for about 8.7 s: ten server passes 350 ms apart
  // (taken even with no server connected; skipped without a terminal
  // number), then together the broadcast burst here and, when `ip` is not
  // empty, the unicast burst on the global queue. Returns when both are done.
  void WakeUpDevice(std::string_view deviceId, std::string_view ip);

  // Keeps the device at list position `index` awake: sends it the
  // battery-door control command now and, unless a keep-awake timer runs
  // already (for whatever device), every 10 s from the main loop. The timer
  // stays with that device wherever it moves in the list, and sends
  // nothing once it is no longer listed. Each call holds the timer until a
  // matching EndSendSetting: the timer stops when the last holder has
  // ended, so one screen ending its settings session does not end
  // another's.
  void SendSetting(int32_t index);
  void EndSendSetting();
  int KeepAwakeHolders() const;

  // Builds the packet of `json` and `command` and queues it on `socket`'s
  // connection (`timeout` AsyncUdpSocket::kNoTimeout: none). A body that does
  // not fit a packet is logged and not sent; send results are only logged.
  void SendDataWith(AsyncUdpSocket& socket, std::string_view json, uint32_t command, Duration timeout,
                    long tag);

  // ---- state, for the shell and tests
  bool isCreate() const;
  std::optional<std::string> Token() const;
  bool HasHeartbeatTimer() const;
  bool HasKeepAwakeTimer() const;
  // `server` 0..2.
  bool IsServerConnected(int server) const;
  // The LAN socket's bound port, 0 while closed.
  uint16_t LanPort() const;
  const RelaySettings& settings() const { return settings_; }

 private:
  class WakeBurst;

  void ConnectServerSocket(int server);
  void createToken();
  void delayMethod();
  void longConnectToSocket();
  // On the main loop, for the connection report of server socket `server`.
  void StartHeartbeat(int server);
  // A heartbeat on every connected server socket (`server` -1) or on that
  // one only; each socket it goes out on counts as greeted.
  void SendHeartbeat(int server);
  void ServerWakeUpDevice(std::string_view deviceId);
  void LanWakeUpDevice(std::string_view deviceId, std::string_view ip);
  void LanBroadcastWakeUp(std::string_view deviceId);
  // To the listed device with that row id, if any.
  void SendParam(std::optional<int32_t> id);
  void SendParam(QVTDevice& device);
  // One copy on each connected server socket.
  void SendToServers(const std::string& json, uint32_t command, long tag);
  // The terminal number when there is a non-empty one.
  std::optional<std::string> TerminalNumber() const;
  std::vector<std::shared_ptr<QVTDevice>> ListedDevices() const;
  RelayDeviceList* DeviceList() const;

  void HandleServerDatagram(int server, const std::vector<uint8_t>& data);
  void HandleLanDatagram(const std::vector<uint8_t>& data, const SocketAddress& from);
  void HandleAlarm(const RelayAlarm& alarm, const char* source);

  // AsyncUdpSocketDelegate, on the receiving socket's queue.
  void DidConnect(AsyncUdpSocket& socket, const SocketAddress& address) override;
  void DidNotConnect(AsyncUdpSocket& socket, std::error_code error) override;
  void DidNotSend(AsyncUdpSocket& socket, long tag, std::error_code error) override;
  void DidReceive(AsyncUdpSocket& socket, const std::vector<uint8_t>& data,
                  const SocketAddress& from) override;
  // -1 for the LAN socket, 0..2 for a server socket, -2 for none.
  int SocketIndex(const AsyncUdpSocket& socket) const;

  const RelaySettings settings_;
  Clock& clock_;
  MainLoop& main_loop_;
  ConcurrentQueue& global_queue_;
  UserDefaults& defaults_;
  NotificationCenter& notifications_;
  RelayDeviceList* const devices_;
  Sleeper sleeper_;

  mutable std::mutex mutex_;  // the members below
  bool is_create_ = false;
  std::optional<std::string> token_;
  std::unique_ptr<AsyncUdpSocket> lan_socket_;
  std::array<std::unique_ptr<AsyncUdpSocket>, 3> server_sockets_;
  Timer connect_timer_;  // heartbeat
  // Server sockets that carried a heartbeat since they were last opened.
  std::array<bool, 3> greeted_ = {};
  Timer set_timer_;      // keep-awake
  int keep_awake_holders_ = 0;  // SendSetting calls not yet ended

  // The sendtimes of the last alarm passed on, per device (upper-case DID);
  // a device not in the map counts as 0.
  std::mutex alarm_mutex_;
  std::map<std::string, int64_t> alarm_times_;

  TimerOwner timers_;
};

}  // namespace qvt
