/*
 * Relay client for battery devices: one process-wide instance owns a LAN socket that receives
 * devices' bare JSON alarms and three server sockets connected to the configured hosts. Connection
 * reports go to the main loop, which starts one heartbeat for all connected servers; registrations
 * and wake-ups go to every connected server, and LAN wake-up bursts use short-lived sockets of
 * their own. Server packets and LAN datagrams become alarms, filtered per device by time stamp and
 * posted with the device's list index. mutex_ guards the sockets, token, timers, greeted flags and
 * holder count, and sending or sleeping happens after it is released.
 */
#include "device/socket_manager.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <future>

#include "base/log.h"
#include "device/device_text.h"
#include "device/app_keys.h"
#include "sdk/camera/camera_commands.h"
#include "sdk/camera/camera_records.h"

namespace qvt {

namespace {

// The battery-door control command's record: control type 2 keeps the
// device from going back to sleep.
constexpr int32_t kKeepAwakeControl = 2;

// A socket's queued datagrams normally leave within microseconds; this only
// bounds the wait for them before a burst socket closes.
constexpr std::chrono::seconds kBurstFlushLimit{1};

// Settings and services are read only when sharedSocket makes an instance, so ConfigureShared
// takes effect for the next instance made, not the current one.
struct SharedRelay {
  std::mutex mutex;
  std::shared_ptr<QVTSocketManager> instance;
  RelaySettings settings;
  RelayServices services;
};

// Never destroyed: the instance may be in use on other threads while the
// process ends.
SharedRelay& Shared() {
  static SharedRelay* shared = new SharedRelay;
  return *shared;
}

// The first of "NewDeviceToken" and "OldDeviceToken" that is present; a value
// that is not a text reads as empty. Nothing when neither is present.
std::optional<std::string> ReadTerminalNumber(const UserDefaults& defaults) {
  for (std::string_view key : {UserDefaultKey::kNewDeviceToken, UserDefaultKey::kOldDeviceToken}) {
    // A present key with a non-text value gives an empty token, which TerminalNumber treats as
    // none and SendHeartbeat reads again.
    if (defaults.Has(key)) return defaults.FindString(key).value_or(std::string());
  }
  return std::nullopt;
}

}  // namespace

// A socket of its own for one LAN wake-up burst. Its datagrams are sent to an
// address (not a connection); Close() lets the queued ones leave first.
class QVTSocketManager::WakeBurst final : private AsyncUdpSocketDelegate {
 public:
  // Each burst has its own serial queue and socket, so a unicast and a broadcast burst can run at
  // once while the LAN socket keeps receiving.
  explicit WakeBurst(Clock& clock) : socket_(this, std::make_shared<SerialQueue>("LanWakeUp"), clock) {}
  ~WakeBurst() override { Close(); }

  AsyncUdpSocket& socket() { return socket_; }

  void Send(const std::vector<uint8_t>& packet, const std::string& host, uint16_t port, long tag) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Counted before the send, so a Close that starts while the datagram is still in flight
      // cannot see zero too early.
      ++queued_;
    }
    socket_.Send(packet, host, port, AsyncUdpSocket::kNoTimeout, tag);
  }

  void Close() {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Waits at most one second; the socket is closed then even if datagrams are still queued.
      done_.wait_for(lock, kBurstFlushLimit, [&] { return queued_ == 0; });
    }
    socket_.Close();
  }

 private:
  void Settle() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The guard keeps the count from going negative on an extra report.
    if (queued_ > 0) --queued_;
    done_.notify_all();
  }
  void DidSend(AsyncUdpSocket&, long) override { Settle(); }
  void DidNotSend(AsyncUdpSocket&, long tag, std::error_code error) override {
    DebugPrint("relay: wake-up packet not sent (tag %ld): %s", tag, error.message().c_str());
    Settle();
  }

  std::mutex mutex_;
  std::condition_variable done_;
  int queued_ = 0;
  AsyncUdpSocket socket_;  // last: its delegate calls end before the members above go
};

// ---------------------------------------------------------------- singleton

std::shared_ptr<QVTSocketManager> QVTSocketManager::sharedSocket() {
  SharedRelay& shared = Shared();
  std::lock_guard<std::mutex> lock(shared.mutex);
  // Made lazily under the lock, so concurrent first calls share one instance; the same instance is
  // returned until cleanSocket.
  if (!shared.instance) shared.instance = std::make_shared<QVTSocketManager>(shared.settings, shared.services);
  return shared.instance;
}

void QVTSocketManager::cleanSocket() {
  std::shared_ptr<QVTSocketManager> forgotten;
  SharedRelay& shared = Shared();
  std::lock_guard<std::mutex> lock(shared.mutex);
  // Leaves the slot empty, so the next sharedSocket makes a new instance; holders of the old
  // pointer keep it alive.
  forgotten.swap(shared.instance);
  // `forgotten` is released after the lock, in case this was the last holder.
}

void QVTSocketManager::ConfigureShared(RelaySettings settings, RelayServices services) {
  SharedRelay& shared = Shared();
  std::lock_guard<std::mutex> lock(shared.mutex);
  shared.settings = std::move(settings);
  shared.services = services;
}

// ---------------------------------------------------------------- lifecycle

QVTSocketManager::QVTSocketManager(RelaySettings settings, RelayServices services)
    : settings_(std::move(settings)),
      clock_(services.clock ? *services.clock : DefaultClock()),
      main_loop_(services.main_loop ? *services.main_loop : MainLoop::Main()),
      global_queue_(services.global_queue ? *services.global_queue : ConcurrentQueue::Global()),
      defaults_(services.defaults ? *services.defaults : UserDefaults::Standard()),
      notifications_(services.notifications ? *services.notifications : NotificationCenter::Default()),
      devices_(services.devices),
      sleeper_(clock_) {
  // The terminal number is read once here; only an empty value is read again later.
  createToken();
  // Registration waits three seconds on the main loop; if no server socket is connected by then,
  // SendToServers finds none and nothing is registered. Posting through timers_ lets the
  // destructor cancel it.
  main_loop_.PerformAfter(kRelayStartupRegistrationDelay, [this] { delayMethod(); }, &timers_);
}

QVTSocketManager::~QVTSocketManager() {
  // Wakes any burst pause in progress, so SleepFor returns false and the burst loops end early.
  sleeper_.Interrupt();
  // Timers first (a running one may be using a socket), then the sockets
  // (waiting out their delegate calls), then whatever those calls posted.
  timers_.CancelAll();
  std::unique_ptr<AsyncUdpSocket> lan;
  std::array<std::unique_ptr<AsyncUdpSocket>, 3> servers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    lan = std::move(lan_socket_);
    servers = std::move(server_sockets_);
  }
  lan.reset();
  for (auto& s : servers) s.reset();
  timers_.CancelAll();
}

void QVTSocketManager::createToken() {
  auto token = ReadTerminalNumber(defaults_);
  // The defaults are read before the lock is taken, which then guards only the store.
  std::lock_guard<std::mutex> lock(mutex_);
  token_ = std::move(token);
}

void QVTSocketManager::delayMethod() {
  for (const auto& device : ListedDevices()) {
    // Every listed battery device's DID is registered with each connected server.
    if (IsBatteryDeviceType(device->DeviceType())) AddDeviceIDtoServer(device->DeviceID());
  }
}

void QVTSocketManager::CreateUdpSocket() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The check and set share one lock, so only one set of sockets is made. CloseSocket does not
    // clear the flag: after it, call resetConnect to reconnect, since this returns before reaching
    // it.
    if (is_create_) return;
    is_create_ = true;
    AsyncUdpSocketDelegate* delegate = this;
    lan_socket_ = std::make_unique<AsyncUdpSocket>(delegate, std::make_shared<SerialQueue>("client udp socket"), clock_);
    for (size_t i = 0; i < server_sockets_.size(); ++i) {
      server_sockets_[i] = std::make_unique<AsyncUdpSocket>(
          delegate, std::make_shared<SerialQueue>("SQueue" + std::to_string(i + 1)), clock_);
    }
  }
  // Connected outside the lock, because connection reports come back through delegate calls that
  // take mutex_.
  resetConnect();
}

void QVTSocketManager::ConnectLanSocket() {
  AsyncUdpSocket* socket;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    socket = lan_socket_.get();
  }
  if (!socket) return;
  std::error_code error;
  // A failed bind is logged and receiving is still attempted.
  if (!socket->Bind(settings_.lan_port, &error)) {
    DebugPrint("relay: LAN socket not bound to port %u: %s", settings_.lan_port, error.message().c_str());
  }
  if (!socket->BeginReceiving(&error)) {
    DebugPrint("relay: LAN socket not receiving: %s", error.message().c_str());
  }
}

void QVTSocketManager::ConnectServerSocket(int server) {
  AsyncUdpSocket* socket;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    socket = server_sockets_[static_cast<size_t>(server)].get();
  }
  // A connected socket is left as it is, so resetConnect reconnects only those that are not.
  // `server` must index server_hosts and server_sockets_ (0 to 2).
  if (!socket || socket->IsConnected()) return;
  const std::string& host = settings_.server_hosts[static_cast<size_t>(server)];
  std::error_code error;
  if (!socket->Connect(host, settings_.server_port, &error)) {
    DebugPrint("relay: server %d (%s) not connected: %s", server + 1, host.c_str(), error.message().c_str());
    return;
  }
  if (!socket->BeginReceiving(&error)) DebugPrint("error beginReceiving");
}

void QVTSocketManager::CloseSocket() {
  std::vector<AsyncUdpSocket*> sockets;
  Timer heartbeat;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The timer is moved out under the lock and invalidated after it is released.
    heartbeat = std::move(connect_timer_);
    connect_timer_ = Timer();
    // Cleared so that, once a new heartbeat runs, servers connecting later get their own first
    // beat.
    greeted_.fill(false);
    sockets.push_back(lan_socket_.get());
    for (auto& s : server_sockets_) sockets.push_back(s.get());
  }
  heartbeat.Invalidate();
  for (AsyncUdpSocket* s : sockets) {
    // Closed but not destroyed: the objects stay owned until the destructor, so pointers taken
    // elsewhere stay valid.
    if (s) s->Close();
  }
}

void QVTSocketManager::resetConnect() {
  // The LAN socket first, then servers 1, 2 and 3.
  ConnectLanSocket();
  ConnectServerSocket1();
  ConnectServerSocket2();
  ConnectServerSocket3();
}

// ---------------------------------------------------------------- sending

void QVTSocketManager::SendDataWith(AsyncUdpSocket& socket, std::string_view json, uint32_t command,
                                    Duration timeout, long tag) {
  auto packet = EncodeRelayPacket(command, json);
  if (!packet) {
    // For example, a DID long enough to push the body past 240 bytes; the message is dropped, not
    // cut.
    DebugPrint("relay: command %u body of %zu bytes does not fit a packet; not sent", command, json.size());
    return;
  }
  socket.Send(std::move(*packet), timeout, tag);
}

void QVTSocketManager::SendToServers(const std::string& json, uint32_t command, long tag) {
  std::vector<AsyncUdpSocket*> connected;
  {
    // The connected sockets are listed under the lock and sent to after it, so each gets the same
    // body.
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& s : server_sockets_) {
      if (s && s->IsConnected()) connected.push_back(s.get());
    }
  }
  // The sockets outlive every caller: they go only with this object.
  for (AsyncUdpSocket* s : connected) SendDataWith(*s, json, command, AsyncUdpSocket::kNoTimeout, tag);
}

std::optional<std::string> QVTSocketManager::TerminalNumber() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // An empty token counts as none, so registration, unregistration, hang-up and server wake-up
  // send nothing.
  if (!token_ || token_->empty()) return std::nullopt;
  return token_;
}

void QVTSocketManager::StartHeartbeat(int server) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (connect_timer_) {
      // The beat runs already: a socket that connected after it started
      // tells its server the phone's new port now, not at the next beat.
      const bool greeted = server < 0 || greeted_[static_cast<size_t>(server)];
      // Unlocked first, because SendHeartbeat takes mutex_ itself; it then sends only to that
      // server and marks it greeted.
      lock.unlock();
      if (!greeted) SendHeartbeat(server);
      return;
    }
    // A report that reaches the main loop after the sockets were closed
    // must not start a heartbeat for the background; the next connection
    // report starts it.
    if (std::none_of(server_sockets_.begin(), server_sockets_.end(),
                     [](const auto& s) { return s && s->IsConnected(); })) {
      return;
    }
  }
  // The first beat goes out at once; later ones come every 30 seconds.
  longConnectToSocket();
  Timer timer = main_loop_.ScheduleTimer(kRelayHeartbeatInterval, true, [this] { longConnectToSocket(); }, &timers_);
  std::lock_guard<std::mutex> lock(mutex_);
  // Another call may have set a timer while the lock was released; the new timer is then dropped,
  // so only one beat runs.
  if (connect_timer_) {
    timer.Invalidate();
    return;
  }
  connect_timer_ = std::move(timer);
}

void QVTSocketManager::longConnectToSocket() { SendHeartbeat(-1); }

void QVTSocketManager::SendHeartbeat(int server) {
  std::optional<std::string> terminal;
  std::vector<AsyncUdpSocket*> connected;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // With neither key present at construction the token is absent and no beat is ever sent; it is
    // not read again here.
    if (!token_) return;
    // Example: "NewDeviceToken" present but empty at construction gives an empty token, and each
    // beat reads the defaults again until a value appears.
    if (token_->empty()) token_ = ReadTerminalNumber(defaults_);
    terminal = token_;
    if (!terminal || terminal->empty()) return;
    for (size_t i = 0; i < server_sockets_.size(); ++i) {
      if (server >= 0 && static_cast<size_t>(server) != i) continue;
      auto& s = server_sockets_[i];
      if (!s || !s->IsConnected()) continue;
      // Marked under the lock, before the send, so StartHeartbeat does not greet this server a
      // second time.
      greeted_[i] = true;
      connected.push_back(s.get());
    }
  }
  // The sockets outlive every caller: they go only with this object.
  const std::string body = RelayHeartbeatBody(*terminal);
  for (AsyncUdpSocket* s : connected) {
    SendDataWith(*s, body, kRelayHeartbeat, AsyncUdpSocket::kNoTimeout, RelayTag::kHeartbeat);
  }
}

void QVTSocketManager::AddDeviceIDtoServer(std::string_view deviceId) {
  const auto terminal = TerminalNumber();
  if (!terminal) return;
  SendToServers(RelayRegisterBody(*terminal, deviceId), kRelayRegister, RelayTag::kRegister);
}

void QVTSocketManager::DeleteDeviceID(std::string_view deviceId) {
  const auto terminal = TerminalNumber();
  if (!terminal) return;
  SendToServers(RelayUnregisterBody(*terminal, deviceId), kRelayUnregister, RelayTag::kUnregister);
}

void QVTSocketManager::HangUpDevice(std::string_view deviceId) {
  const auto terminal = TerminalNumber();
  if (!terminal) return;
  SendToServers(RelayHangUpBody(*terminal, deviceId), kRelayHangUp, RelayTag::kHangUp);
}

// ---------------------------------------------------------------- waking

void QVTSocketManager::WakeUpDevice(std::string_view deviceId, std::string_view ip) {
  const std::string id(deviceId);
  // Copied because the views may not outlive the task queued below.
  const std::string address(ip);
  DebugPrint("WakeUpDevice ip == %s", address.c_str());
  // Runs first on the calling thread (10 passes of 350 ms, about 3.5 s); then the unicast burst
  // runs on the global queue while the broadcast runs here. The call blocks for roughly 3.5 s plus
  // the longer burst, about 5.2 s.
  ServerWakeUpDevice(id);
  std::future<void> unicast;
  // With no known address the unicast burst is skipped.
  if (!address.empty()) {
    auto done = std::make_shared<std::promise<void>>();
    unicast = done->get_future();
    global_queue_.Async([this, id, address, done] {
      LanWakeUpDevice(id, address);
      done->set_value();
    });
  }
  LanBroadcastWakeUp(id);
  // Waits for the queued task, which uses `this`, before returning.
  if (unicast.valid()) unicast.wait();
  DebugPrint("send  wakeup end");
}

void QVTSocketManager::ServerWakeUpDevice(std::string_view deviceId) {
  const auto terminal = TerminalNumber();
  if (!terminal) return;
  const std::string body = RelayServerWakeUpBody(*terminal, deviceId);
  for (int pass = 0; pass < kRelayServerWakePasses; ++pass) {
    // The connected servers are listed again on each pass, so a server that connects mid-burst
    // gets the later copies.
    SendToServers(body, kRelayWakeUp, RelayTag::kServerWakeUp);
    if (!sleeper_.SleepFor(kRelayServerWakePause)) return;
  }
}

void QVTSocketManager::LanWakeUpDevice(std::string_view deviceId, std::string_view ip) {
  const auto packet = EncodeRelayPacket(kRelayWakeUp, RelayLanWakeUpBody(deviceId));
  if (!packet) {
    DebugPrint("relay: wake-up body for a DID of %zu bytes does not fit a packet", deviceId.size());
    return;
  }
  WakeBurst burst(clock_);
  const std::string host(ip);
  for (int i = 0; i < kRelayLanUnicastCount; ++i) {
    burst.Send(*packet, host, settings_.device_wake_port, RelayTag::kLanUnicast);
    // An interrupted pause stops the burst; Close still waits up to a second for queued packets.
    if (!sleeper_.SleepFor(kRelayLanUnicastPause)) break;
  }
  burst.Close();
}

void QVTSocketManager::LanBroadcastWakeUp(std::string_view deviceId) {
  const auto packet = EncodeRelayPacket(kRelayWakeUp, RelayLanWakeUpBody(deviceId));
  if (!packet) {
    DebugPrint("relay: wake-up body for a DID of %zu bytes does not fit a packet", deviceId.size());
    return;
  }
  WakeBurst burst(clock_);
  std::error_code error;
  if (!burst.socket().EnableBroadcast(true, &error)) {
    // A failure is logged and the packets are still sent.
    DebugPrint("relay: broadcast not enabled: %s", error.message().c_str());
  }
  for (int i = 0; i < kRelayLanBroadcastCount; ++i) {
    burst.Send(*packet, settings_.broadcast_host, settings_.device_wake_port, RelayTag::kLanBroadcast);
    // Pauses follow packets 0, 2, ..., 50: 26 pauses of 200 ms for 51 packets.
    if (RelayBroadcastPausesAfter(i) && !sleeper_.SleepFor(kRelayLanBroadcastPause)) break;
  }
  burst.Close();
}

// ---------------------------------------------------------------- keep-awake

void QVTSocketManager::SendSetting(int32_t index) {
  // The timer keeps to the device at `index` now, by its row id: a removal
  // moves the devices after it up the list.
  std::optional<int32_t> id;
  const auto devices = ListedDevices();
  // An out-of-range index sends nothing now and leaves the timer with no id, so its ticks do
  // nothing, yet the call still counts as a holder.
  if (index >= 0 && static_cast<size_t>(index) < devices.size()) {
    const auto& device = devices[static_cast<size_t>(index)];
    id = device->ID();
    SendParam(*device);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  ++keep_awake_holders_;
  // Only the first holder's timer runs; later calls with another index send once but do not change
  // which device the timer keeps awake.
  if (set_timer_) return;
  set_timer_ = main_loop_.ScheduleTimer(kRelayKeepAwakeInterval, true, [this, id] { SendParam(id); }, &timers_);
}

void QVTSocketManager::EndSendSetting() {
  Timer timer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Another screen's settings session still needs the device awake.
    if (keep_awake_holders_ > 0 && --keep_awake_holders_ > 0) return;
    timer = std::move(set_timer_);
    set_timer_ = Timer();
  }
  timer.Invalidate();
}

void QVTSocketManager::SendParam(std::optional<int32_t> id) {
  if (!id) return;
  // Looked up by row id on each tick; once the device is removed nothing is sent, though the timer
  // keeps running.
  for (const auto& device : ListedDevices()) {
    if (device->ID() == *id) {
      SendParam(*device);
      return;
    }
  }
}

void QVTSocketManager::SendParam(QVTDevice& device) {
  const int32_t control = kKeepAwakeControl;
  // Sends control type 2 as the battery-door control parameter.
  device.SetParam(&control, CGI_BAT_DOOR_CONTROL, kCameraOneNumberSize);
}

// ---------------------------------------------------------------- receiving

RelayDeviceList* QVTSocketManager::DeviceList() const {
  // An injected list takes precedence over the process's shared one, which may still be null.
  return devices_ ? devices_ : RelayDeviceList::Shared();
}

std::vector<std::shared_ptr<QVTDevice>> QVTSocketManager::ListedDevices() const {
  RelayDeviceList* list = DeviceList();
  if (!list) return {};
  auto devices = list->ListedDevices();
  // Null entries are dropped so every caller can dereference each device.
  std::erase(devices, nullptr);
  return devices;
}

int QVTSocketManager::SocketIndex(const AsyncUdpSocket& socket) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (&socket == lan_socket_.get()) return -1;
  for (size_t i = 0; i < server_sockets_.size(); ++i) {
    if (&socket == server_sockets_[i].get()) return static_cast<int>(i);
  }
  // -1 is the LAN socket, 0 to 2 a server, -2 any other socket, including these after the
  // destructor has moved them out.
  return -2;
}

void QVTSocketManager::DidConnect(AsyncUdpSocket& socket, const SocketAddress& address) {
  const int server = SocketIndex(socket);
  DebugPrint("relay: server %d connected (%s)", server + 1, address.ToString().c_str());
  // Only server sockets start a heartbeat; for the LAN socket the log above prints server 0.
  if (server < 0) return;
  // Posted to the main loop through timers_, so the destructor's final CancelAll drops it if it
  // has not run.
  main_loop_.RunAsync([this, server] { StartHeartbeat(server); }, &timers_);
}

void QVTSocketManager::DidNotConnect(AsyncUdpSocket& socket, std::error_code error) {
  DebugPrint("relay: server %d not connected: %s", SocketIndex(socket) + 1, error.message().c_str());
}

void QVTSocketManager::DidNotSend(AsyncUdpSocket& socket, long tag, std::error_code error) {
  DebugPrint("relay: socket %d did not send (tag %ld): %s", SocketIndex(socket) + 1, tag,
             error.message().c_str());
}

void QVTSocketManager::DidReceive(AsyncUdpSocket& socket, const std::vector<uint8_t>& data,
                                  const SocketAddress& from) {
  const int index = SocketIndex(socket);
  DebugPrint("relay: %zu bytes from %s on %s", data.size(), from.ToString().c_str(),
             index == -1 ? "the LAN socket" : "a server socket");
  if (index == -1) {
    HandleLanDatagram(data, from);
  } else if (index >= 0) {
    HandleServerDatagram(index, data);
  }
}

void QVTSocketManager::HandleServerDatagram(int server, const std::vector<uint8_t>& data) {
  RelayPacketView packet;
  if (const RelayPacketError error = DecodeRelayPacket(data, &packet); error != RelayPacketError::kNone) {
    DebugPrint("relay: packet of %zu bytes from server %d dropped: %s", data.size(), server + 1,
               RelayPacketErrorText(error));
    return;
  }
  // Only alarms and server notices are accepted; a notice is parsed as JSON and then ignored.
  if (packet.command != kRelayAlarm && packet.command != kRelayServerNotice) {
    DebugPrint("relay: command 0x%x from server %d dropped", packet.command, server + 1);
    return;
  }
  std::string why;
  const auto body = ParseRelayJsonObject(packet.json, &why);
  if (!body) {
    DebugPrint("relay: command 0x%x from server %d dropped: %s", packet.command, server + 1, why.c_str());
    return;
  }
  if (packet.command != kRelayAlarm) return;
  if (const auto alarm = ParseRelayAlarm(*body)) {
    HandleAlarm(*alarm, "server");
  } else {
    DebugPrint("relay: alarm from server %d without a terminalNo text dropped", server + 1);
  }
}

void QVTSocketManager::HandleLanDatagram(const std::vector<uint8_t>& data, const SocketAddress& from) {
  std::string why;
  // A LAN datagram carries bare JSON with no packet header.
  const auto body = ParseRelayJsonObject(
      std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), &why);
  if (!body) {
    DebugPrint("relay: LAN datagram from %s dropped: %s", from.ToString().c_str(), why.c_str());
    return;
  }
  // The datagram's source is the device's current address. Only a listed
  // battery device's address is taken, and only from the datagram itself,
  // never from text inside it.
  const auto alarm = ParseRelayAlarm(*body);
  if (!alarm) {
    DebugPrint("relay: LAN datagram from %s without a terminalNo text dropped", from.ToString().c_str());
    return;
  }
  const std::string host = from.Host();
  for (const auto& device : ListedDevices()) {
    // DIDs match ignoring case; only the first matching device is considered.
    if (!EqualsIgnoringCase(device->DeviceID(), alarm->terminal_no)) continue;
    // The address is rewritten only for a battery device when the source host is known and differs
    // from the stored one.
    if (IsBatteryDeviceType(device->DeviceType()) && !host.empty() && device->IP() != host) {
      if (RelayDeviceList* list = DeviceList()) list->UpdateDeviceAddress(device, host);
    }
    break;
  }
  // Handled even when no listed device matched; HandleAlarm then ignores it.
  HandleAlarm(*alarm, "LAN");
}

void QVTSocketManager::HandleAlarm(const RelayAlarm& alarm, const char* source) {
  const auto devices = ListedDevices();
  size_t index = 0;
  while (index < devices.size() && !EqualsIgnoringCase(devices[index]->DeviceID(), alarm.terminal_no)) ++index;
  if (index == devices.size()) {
    DebugPrint("relay: %s alarm of an unlisted device ignored", source);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(alarm_mutex_);
    // Keyed by the upper-cased DID, so case variants share one entry. A new entry starts at 0, so
    // an alarm whose sendtimes reads as 0 matches it and is not passed on.
    int64_t& last = alarm_times_[UpperText(devices[index]->DeviceID())];
    // Example: three servers and the LAN relay the same alarm with sendtimes 1700; the first copy
    // is posted and the others return here. Only the last time stamp per device is kept.
    if (last == alarm.send_times) return;  // already passed on
    last = alarm.send_times;
  }
  // The flag is set before the notice is posted.
  defaults_.SetBool(UserDefaultKey::kIsShow, true);
  notifications_.Post(AppNotification::kBatteryDoorBellNotice, nullptr,
                      {{AppNotification::kInfoIndex, static_cast<int64_t>(index)},
                       {AppNotification::kInfoWarnType, alarm.warn_type},
                       {AppNotification::kInfoSendTimes, alarm.send_times}});
}

// ---------------------------------------------------------------- state

bool QVTSocketManager::isCreate() const {
  // These accessors each read their state under mutex_, so each value is consistent with the other
  // locked state at that moment.
  std::lock_guard<std::mutex> lock(mutex_);
  return is_create_;
}

std::optional<std::string> QVTSocketManager::Token() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return token_;
}

bool QVTSocketManager::HasHeartbeatTimer() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connect_timer_.IsValid();
}

bool QVTSocketManager::HasKeepAwakeTimer() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return set_timer_.IsValid();
}

int QVTSocketManager::KeepAwakeHolders() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return keep_awake_holders_;
}

bool QVTSocketManager::IsServerConnected(int server) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // An out-of-range index reads as not connected.
  if (server < 0 || static_cast<size_t>(server) >= server_sockets_.size()) return false;
  const auto& s = server_sockets_[static_cast<size_t>(server)];
  return s && s->IsConnected();
}

uint16_t QVTSocketManager::LanPort() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // 0 before CreateUdpSocket or after destruction, when there is no LAN socket.
  return lan_socket_ ? lan_socket_->LocalPort() : 0;
}

}  // namespace qvt
