// A long-lived TCP connection that carries media frames: a receiver thread
// cuts the stream into whole frames and hands each to a callback.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "base/callback_slot.h"
#include "base/clock.h"
#include "base/thread.h"
#include "sdk/common/frame_cutter.h"
#include "sdk/common/tcp_socket.h"

// (frame, length, context): a whole frame (header and payload), length
// counting both; valid only during the call, which runs on the receiver.
using TcpStreamCallback = void (*)(const uint8_t* frame, int length, void* context);

class CTcpStreamClient {
 public:
  explicit CTcpStreamClient(qvt::Clock* clock = nullptr);
  ~CTcpStreamClient();
  CTcpStreamClient(const CTcpStreamClient&) = delete;
  CTcpStreamClient& operator=(const CTcpStreamClient&) = delete;

  // Once SetCallback returns, the old callback is not running and will not
  // run again. The callback may call Send and SetCallback, not Close.
  void SetCallback(TcpStreamCallback callback, void* context);
  // 1 when connected and the receiver runs (also when it already did), 0
  // when the connection failed. As CAPTcpClientSocket::Connect for `host`.
  int Connect(char* host, size_t host_capacity, int port);
  // As CAPTcpClientSocket::Send; requests and talk frames go out here.
  int Send(const void* data, int length);
  // Closes the connection, joins the receiver and drops unfinished bytes.
  // Prompt from any thread, a connect in progress included. Called from the
  // receiver itself (a callback), it closes without waiting for itself; the
  // receiver is then joined by the next Connect, Close or the destructor.
  void Close();
  // Whether the receiver is still taking frames (it stops by itself at the
  // peer's close, an error, or a stream out of step).
  bool IsReceiving() const { return running_; }

 private:
  static void ReceiverMain(void* self);
  void Receive();

  CallbackSlot<const uint8_t*, int> callback_;
  CAPTcpClientSocket socket_;
  CMutex control_mutex_;  // orders Connect and Close
  CThread receiver_;
  int receiver_started_ = -1;
  std::atomic<bool> running_{false};
  std::atomic<std::thread::id> receiver_id_{};
  CFrameCutter cutter_;
};
