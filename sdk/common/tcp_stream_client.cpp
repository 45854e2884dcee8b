#include "sdk/common/tcp_stream_client.h"

#include "base/log.h"

CTcpStreamClient::CTcpStreamClient(qvt::Clock* clock) : socket_(clock) {}

CTcpStreamClient::~CTcpStreamClient() {
  Close();
  SetCallback(nullptr, nullptr);
}

void CTcpStreamClient::SetCallback(TcpStreamCallback callback, void* context) {
  callback_.Set(callback, context);
}

int CTcpStreamClient::Connect(char* host, size_t host_capacity, int port) {
  CAutoLock lock(control_mutex_);
  if (running_ && socket_.IsConnected()) return 1;
  // A receiver that ended by itself is joined before a new one starts.
  if (receiver_started_ != -1) {
    socket_.Close();
    running_ = false;
    receiver_.Join();
    receiver_started_ = -1;
  }
  cutter_.Reset();
  if (!socket_.Connect(host, host_capacity, port)) return 0;
  running_ = true;
  receiver_started_ = receiver_.Start(&CTcpStreamClient::ReceiverMain, this, "tcp-stream");
  if (receiver_started_ == -1) {
    running_ = false;
    socket_.Close();
    return 0;
  }
  return 1;
}

int CTcpStreamClient::Send(const void* data, int length) { return socket_.Send(data, length); }

void CTcpStreamClient::Close() {
  if (receiver_id_.load() == std::this_thread::get_id()) {
    // From a callback: the receiver ends after it returns.
    running_ = false;
    socket_.Close();
    return;
  }
  socket_.Close();  // ends a connect in progress, which holds the lock
  CAutoLock lock(control_mutex_);
  socket_.Close();  // wakes the receiver
  running_ = false;
  if (receiver_started_ != -1) {
    receiver_.Join();
    receiver_started_ = -1;
  }
  cutter_.Reset();
}

void CTcpStreamClient::ReceiverMain(void* self) {
  auto* client = static_cast<CTcpStreamClient*>(self);
  client->receiver_id_.store(std::this_thread::get_id());
  client->Receive();
  client->receiver_id_.store(std::thread::id());
}

void CTcpStreamClient::Receive() {
  auto deliver = [this](const uint8_t* frame, int length) {
    // A callback that closed the stream gets no more frames.
    if (running_) callback_.Call(frame, length);
  };
  while (running_) {
    const int n = socket_.Recv(cutter_.FreeSpace(), static_cast<int>(cutter_.FreeBytes()));
    if (n < 1) break;
    if (!cutter_.Commit(static_cast<size_t>(n), deliver)) {
      DebugPrint("TcpStreamClient: stream out of step, closing");
      socket_.Close();
      break;
    }
  }
  running_ = false;
}
