// One IPv4 TCP client socket of the LAN links: a connect with a time limit,
// sends serialised by a lock, and receives that Close() from any other
// thread ends at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>

#include "base/clock.h"
#include "base/sync.h"
#include "sdk/common/socket_wait.h"

class CAPTcpClientSocket {
 public:
  static constexpr std::chrono::seconds kConnectLimit{10};
  // Result of RecvFor when nothing arrived in time.
  static constexpr int kRecvTimeout = -2;

  explicit CAPTcpClientSocket(qvt::Clock* clock = nullptr);
  virtual ~CAPTcpClientSocket();
  CAPTcpClientSocket(const CAPTcpClientSocket&) = delete;
  CAPTcpClientSocket& operator=(const CAPTcpClientSocket&) = delete;

  // 1 when connected (also when it already was), 0 on failure. A host that
  // is not a dotted IPv4 address is resolved by name and the dotted address
  // is written back into `host` (at most `host_capacity` bytes, and never
  // more than a dotted address needs). Waits at most kConnectLimit.
  int Connect(char* host, size_t host_capacity, int port);
  // Sends every byte: the count, or -1 on error or when closed meanwhile.
  int Send(const void* data, int length);
  // Receives what is there, waiting without limit: bytes received, 0 at the
  // peer's close, -1 on error or when Close() ran.
  int Recv(void* buffer, int length);
  // As Recv, but gives kRecvTimeout when nothing came within `limit`.
  int RecvFor(void* buffer, int length, qvt::Duration limit);
  // Shuts and closes the connection. Safe from any thread: a Connect, Send
  // or Recv in progress on another thread returns failure first.
  void Close();

  bool IsConnected();
  std::string PeerAddress();
  int PeerPort();

 private:
  // Pins the descriptor for one operation so Close() cannot free it
  // underneath; -1 when there is none or it is closing.
  int Acquire();
  void Release();
  bool Closing();
  int RecvUntil(void* buffer, int length, std::optional<qvt::Clock::TimePoint> deadline);

  CMutex send_mutex_;
  qvt::Clock& clock_;
  qvt::WakeFd wake_;
  std::mutex state_mutex_;
  std::condition_variable idle_;
  int fd_ = -1;
  int users_ = 0;
  bool closing_ = false;
  bool connected_ = false;
  char peer_address_[32] = {};
  int peer_port_ = 0;
};
