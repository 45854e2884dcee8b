// One HTTP exchange of a LAN link: connect, send a GET, read one answer.
// Answers come with a Content-Length or chunked; every wait has its limit
// and Close() from another thread ends a wait at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/clock.h"
#include "sdk/common/tcp_socket.h"

class CHttpClient {
 public:
  // ReadResponse results below 1. 0 itself means an empty body, or that the
  // peer closed or went silent before the body was complete.
  // A header or chunk line, or the whole header or trailer, took too long.
  static constexpr int kLineTimeout = -2;
  static constexpr int kSocketError = -3;   // the connection failed or was closed here
  static constexpr int kTooLarge = -4;      // the answer does not fit the caller's buffer
  static constexpr int kBadAnswer = -5;     // unreadable length or chunk framing

  static constexpr size_t kLineCapacity = 8192;  // longer lines are cut
  static constexpr std::chrono::seconds kReadWait{2};
  static constexpr std::chrono::seconds kLineLimit{5};
  // The header lines together, and the trailer lines together: a peer that
  // sends a line now and then would otherwise hold the exchange for ever.
  static constexpr std::chrono::seconds kHeaderLimit = 3 * kLineLimit;
  static constexpr int kBodyWaits = 15;
  static constexpr int kLineWaits = 10;
  // Oversize bodies up to this size are read off and dropped; larger ones
  // are refused without reading.
  static constexpr uint64_t kDrainLimit = 4u << 20;

  explicit CHttpClient(qvt::Clock* clock = nullptr);
  ~CHttpClient();
  CHttpClient(const CHttpClient&) = delete;
  CHttpClient& operator=(const CHttpClient&) = delete;

  // As CAPTcpClientSocket::Connect.
  int Connect(char* host, size_t host_capacity, int port);
  // As CAPTcpClientSocket::Send.
  int Send(const void* request, int length);
  // Reads one answer: the header lines into `header`, the body into `body`,
  // each cut or refused at its capacity and always terminated. Returns the
  // body length, 0, or one of the negative results above. A body must leave
  // room for its terminator.
  int ReadResponse(char* header, size_t header_capacity, char* body, size_t body_capacity);
  // The same with a body that grows as the answer needs, up to `body_limit`
  // bytes (a larger one is refused with kTooLarge). On success the vector
  // holds the body and a terminator after it; its size is then the body
  // length + 1. Its storage is kept for the next answer.
  int ReadResponse(char* header, size_t header_capacity, std::vector<char>* body,
                   size_t body_limit);
  // Safe from another thread: an exchange in progress then fails at once.
  void Close();

 private:
  using Deadline = std::optional<qvt::Clock::TimePoint>;

  // Where a body goes: room for `total` bytes and a terminator, or null when
  // the body may not be that large. The pointer is valid until the next call.
  struct BodySink {
    virtual char* Room(uint64_t total) = 0;
    virtual uint64_t Limit() const = 0;  // largest body accepted
    virtual ~BodySink() = default;
  };
  int ReadAnswer(char* header, size_t header_capacity, BodySink& body);

  // One receive into `dest` after waits of kReadWait each: bytes received,
  // 0 at the peer's close or when `waits` are used up, or kLineTimeout /
  // kSocketError.
  int ReceiveSome(uint8_t* dest, size_t size, int* waits, Deadline line_deadline);
  // A line up to and including "\n", cut to kLineCapacity - 1 characters:
  // its stored length, what was read so far at the peer's close, or negative.
  // A line waited for gives up after kLineLimit, or at `block_deadline`
  // (the end of its header or trailer) when that comes first.
  int ReadLine(char* line, Deadline block_deadline = std::nullopt);
  // Exactly `count` bytes into `dest`, or dropped when `dest` is null:
  // `count`, 0 at close or after kBodyWaits waits, or kSocketError.
  int64_t ReadBody(uint8_t* dest, uint64_t count);
  int ReadChunked(BodySink& body);
  void ResetInput() { in_begin_ = in_end_ = 0; }

  CAPTcpClientSocket socket_;
  qvt::Clock& clock_;
  uint8_t in_[16384];
  size_t in_begin_ = 0;
  size_t in_end_ = 0;
};
