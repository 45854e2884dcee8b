// The device side of the P2P protocol, run by an engine that acts as a
// device (a simulated camera, a second engine in tests and benchmarks).
//
// The listener logs in with the rendezvous servers (0x10, answered by 0x11),
// answers LAN searches with its DID, punches toward a client when a server
// says so (0x40), answers a client's punch (0x41) with punch-ready (0x42) and
// follows a server's relay hand-off (0x82) by announcing itself to the relay
// (0x83, role 1) and waiting for relay-ready (0x84). Every client it reaches
// gets a session in the engine's table, with the same channel threads as a
// client's session, handed out by Accept.
//
// A punched session has a socket of its own bound to the listener's address
// and port (SO_REUSEPORT) and connected to the client, so the client keeps
// talking to the address it punched and the kernel hands that client's
// datagrams to the session alone. A relayed session uses the socket it
// announced itself from. The device role uses IPv4 sockets only.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "base/thread.h"
#include "p2p/engine.h"

// The clients the listener gave a punched session, by address, and what a
// punch from one calls for. A punch queued on the listener socket before the
// client's session socket took its datagrams over can be read after that
// session ended; it must not open another. Such a punch can only be read
// while the listener socket has not been empty since the session opened: a
// punch read after that moment came from a new connect.
class P2PDirectPeers {
 public:
  enum class Punch {
    kOpen,         // a new client: open a session
    kAnswerReady,  // its session is open: a punch sent before it took over
    kIgnore,       // its session ended but is not closed, or the punch is stale
  };
  Punch OnPunch(const sockaddr_in& client) const;
  void Opened(const sockaddr_in& client, const std::shared_ptr<P2PSession>& session);
  // The listener socket was seen with nothing to read.
  void ListenerQuiet() { ++quiet_; }

 private:
  struct Peer {
    sockaddr_in address{};
    std::weak_ptr<P2PSession> session;
    uint64_t quiet_mark = 0;  // quiet_ when the session opened
  };
  std::vector<Peer> peers_;
  uint64_t quiet_ = 0;
};

class P2PDeviceListener {
 public:
  explicit P2PDeviceListener(P2PEngine& engine) : engine_(engine) {}
  ~P2PDeviceListener() { Stop(); }
  P2PDeviceListener(const P2PDeviceListener&) = delete;
  P2PDeviceListener& operator=(const P2PDeviceListener&) = delete;

  // 0; -4 invalid DID or bind address; -18 socket or bind failed.
  int Start(const P2PListenSettings& settings);
  // Ends the thread and closes the listener's own sockets; the sessions it
  // opened stay in the engine's table.
  void Stop();
  // A handle, -3 when none came in time, -1 once stopped.
  int Accept(int timeout_ms);
  int Logins() const;

 private:
  struct PendingRelay {
    uint32_t id = 0;
    sockaddr_in relay{};
    int fd = -1;
    qvt::Clock::TimePoint deadline{};
  };

  static void Thread(void* listener);
  void Run();
  void Login();
  void OnListenerMessage(uint8_t type, const uint8_t* body, uint16_t length, const sockaddr_in& from);
  void OpenDirect(const sockaddr_in& client);
  void OnRelayHandOff(const sockaddr_in& relay, uint32_t id);
  void OnRelaySocket(size_t index);
  void DropExpiredRelays();
  // Makes the session around an open socket and hands it to Accept; closes
  // the socket when that fails.
  std::shared_ptr<P2PSession> OpenSession(int fd, const sockaddr_in& peer, uint8_t mode);
  bool FromServer(uint8_t type, const sockaddr_in& from) const;
  void Send(int fd, const P2PDatagram& d, const sockaddr_in& to) const;

  P2PEngine& engine_;
  P2PListenSettings settings_;
  P2PWireDID did_;
  sockaddr_in local_{};  // the listener's bound address
  sockaddr_in servers_[kP2PServerCount] = {};
  int fd_ = -1;
  int search_fd_ = -1;  // hears LAN searches on the search address; -1: none
  std::atomic<bool> stop_{false};
  CThread thread_;

  // Listener thread only.
  std::vector<PendingRelay> pending_;
  P2PDirectPeers direct_;
  std::vector<uint32_t> relayed_ids_;

  mutable std::mutex mutex_;
  std::condition_variable accepted_changed_;
  std::deque<int> accepted_;
  bool stopped_ = false;
  int logins_ = 0;
};
