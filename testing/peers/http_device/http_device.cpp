/*
 * Runs a loopback HTTP server on one thread that handles one request per connection. It reads the
 * request head, parses the CGI name and query, counts the request, and then writes an answer
 * shaped by the current mode: the body set for that CGI, or a 404 with an empty body. Knob setters
 * and readers share mutex_ with the serving thread. One condition variable wakes request waiters,
 * stalls and the paced line writers. In kFullBacklog mode no thread runs; the listen queue is
 * filled instead, so connects hang.
 */
#include "testing/peers/http_device/http_device.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace peers {

namespace {

std::string Hex(size_t value) {
  char text[32];
  // Lowercase hex with no leading zeros, as chunk sizes are written; 26 gives "1a".
  snprintf(text, sizeof(text), "%zx", value);
  return text;
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The client closed its end (it sends nothing after its request).
bool ClientGone(int fd) {
  // Polls without waiting; a hangup or error flag, or a peeked read of 0 bytes (an orderly close),
  // counts as gone, while pending unread data does not.
  pollfd p{fd, POLLIN | POLLRDHUP, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  if (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) return true;
  char byte;
  return recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// Loopback connections that fill a backlog-0 listener's queue, so that the
// next connect is never answered.
std::vector<int> FillBacklog(uint16_t port) {
  std::vector<int> fillers;
  for (int i = 0; i < 2; ++i) {
    // Non-blocking, so connect returns at once while the handshake completes in the kernel; the
    // fds stay open until Stop closes them.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    fillers.push_back(fd);
  }
  Pause(20);  // let the handshakes settle into the queue
  return fillers;
}

}  // namespace

HttpDevicePeer::~HttpDevicePeer() { Stop(); }

bool HttpDevicePeer::Start(uint16_t port) {
  Stop();
  stop_.Clear();
  Mode mode;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    mode = mode_;
    released_ = false;
  }
  // The mode is read only here, so kFullBacklog must be set before Start; a peer started in that
  // mode has no serve thread and accepts nothing.
  const bool backlog_full = mode == Mode::kFullBacklog;
  listen_fd_ = ListenLoopback(port, backlog_full ? 0 : 16, &port_);
  if (listen_fd_ < 0) return false;
  if (backlog_full) {
    fillers_ = FillBacklog(port_);
    return true;
  }
  thread_ = std::thread([this] { Serve(); });
  return true;
}

void HttpDevicePeer::Stop() {
  // Releasing first lets a thread in Stall or SendLinePerSecond return, so the join does not wait
  // out the 10 seconds.
  ReleaseStalls();
  stop_.Signal();
  if (thread_.joinable()) thread_.join();
  for (int fd : fillers_) close(fd);
  fillers_.clear();
  if (listen_fd_ >= 0) close(listen_fd_);
  listen_fd_ = -1;
}

void HttpDevicePeer::SetMode(Mode mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  mode_ = mode;
}

void HttpDevicePeer::SetAnswer(const std::string& cgi, const std::string& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_[cgi] = body;
}

void HttpDevicePeer::SetLengthHeaderName(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  length_header_ = name;
}

void HttpDevicePeer::SetChunkSize(size_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  // 0 becomes 1, since the chunk loop steps by this size and would never advance.
  chunk_size_ = size > 0 ? size : 1;
}

void HttpDevicePeer::SetEarlyCloseShortBy(size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  short_by_ = bytes;
}

void HttpDevicePeer::SetHugeLength(uint64_t announced_length, uint64_t send_bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  huge_length_ = announced_length;
  huge_send_ = send_bytes;
}

void HttpDevicePeer::SetPaceClock(qvt::Clock* clock) {
  std::lock_guard<std::mutex> lock(mutex_);
  pace_clock_ = clock ? clock : &qvt::DefaultClock();
}

int HttpDevicePeer::SlowLinesSent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return slow_lines_sent_;
}

void HttpDevicePeer::ReleaseStalls() {
  std::lock_guard<std::mutex> lock(mutex_);
  released_ = true;
  changed_.notify_all();
}

int HttpDevicePeer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

HttpDevicePeer::Request HttpDevicePeer::LastRequest() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_;
}

bool HttpDevicePeer::AwaitRequests(int n, int limit_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(limit_ms), [&] { return requests_ >= n; });
}

HttpDevicePeer::Request HttpDevicePeer::ParseRequest(const std::string& head) {
  Request r;
  r.head = head;
  r.line = head.substr(0, head.find("\r\n"));
  // "GET /name.cgi?k=v&k2=v2& HTTP/1.1": the target is the second word.
  const size_t start = r.line.find(' ');
  if (start == std::string::npos) return r;
  const size_t end = r.line.find(' ', start + 1);
  // With no second space the target runs to the end of the line.
  std::string target = r.line.substr(start + 1, end == std::string::npos ? end : end - start - 1);
  if (!target.empty() && target[0] == '/') target.erase(0, 1);
  const size_t question = target.find('?');
  r.cgi = target.substr(0, question);
  if (question == std::string::npos) return r;
  std::string rest = target.substr(question + 1);
  size_t pos = 0;
  while (pos < rest.size()) {
    size_t amp = rest.find('&', pos);
    if (amp == std::string::npos) amp = rest.size();
    const std::string pair = rest.substr(pos, amp - pos);
    const size_t eq = pair.find('=');
    // Empty pairs from "&&" or a trailing "&" are skipped, and a key without '=' gets an empty
    // value; "a=1&b" gives a=1 and b="", and a repeated key keeps its last value.
    if (!pair.empty()) {
      r.query[pair.substr(0, eq)] = eq == std::string::npos ? "" : pair.substr(eq + 1);
    }
    pos = amp + 1;
  }
  return r;
}

void HttpDevicePeer::Serve() {
  for (int fd; (fd = AcceptClient(listen_fd_, stop_)) >= 0;) {
    const std::string head = ReadRequestHead(fd, stop_, 3000);
    // A head without the blank line (timeout, stop or early close) is neither counted nor
    // answered; the connection is only closed.
    if (head.find("\r\n\r\n") != std::string::npos) {
      const Request request = ParseRequest(head);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ++requests_;
        last_ = request;
        changed_.notify_all();
      }
      Answer(fd, request);
    }
    close(fd);
  }
}

void HttpDevicePeer::Stall() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Waits at most 10 seconds of real time, after which the answer returns and Serve closes the
  // connection.
  changed_.wait_for(lock, std::chrono::seconds(10), [&] { return released_; });
}

void HttpDevicePeer::SendLinePerSecond(int fd, const std::string& first) {
  constexpr int kMaxLines = 600;
  if (!SendAll(fd, first)) return;
  for (int i = 1; i <= kMaxLines; ++i) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Each line waits one second on the pace clock; a true result means a release or a closed
    // client, and ends the series.
    if (pace_clock_->WaitFor(lock, changed_, std::chrono::seconds(1), [&] { return released_ || ClientGone(fd); })) {
      return;
    }
    // The lock is dropped for the send so setters and waiters are not held up by a slow socket.
    lock.unlock();
    // A send fails once the client has given up and closed.
    if (!SendAll(fd, "X-Line-" + std::to_string(i) + ": waiting\r\n")) return;
    lock.lock();
    ++slow_lines_sent_;
    changed_.notify_all();
  }
}

void HttpDevicePeer::Answer(int fd, const Request& request) {
  std::unique_lock<std::mutex> lock(mutex_);
  const Mode mode = mode_;
  const auto found = answers_.find(request.cgi);
  const bool known = found != answers_.end();
  const std::string body = known ? found->second : std::string();
  const std::string length_header = length_header_;
  const size_t chunk_size = chunk_size_;
  const size_t short_by = short_by_;
  const uint64_t huge_length = huge_length_;
  const uint64_t huge_send = huge_send_;
  // Knobs are copied once, so changes made while this answer is being written apply from the next
  // request.
  lock.unlock();

  const std::string status = known ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n";
  const std::string common = status + "Server: qvt-camera\r\nContent-Type: text/plain\r\n";
  // The header name comes from SetLengthHeaderName, so a test can send a name other than
  // Content-Length.
  auto with_length = [&](uint64_t length) {
    return common + length_header + ": " + std::to_string(length) + "\r\nConnection: close\r\n\r\n";
  };

  switch (mode) {
    case Mode::kNormal:
    case Mode::kFullBacklog:
      SendAll(fd, with_length(body.size()) + body);
      break;
    case Mode::kChunked: {
      std::string out = common + "Transfer-Encoding: chunked\r\n\r\n";
      // With the default chunk size 7, a 16-byte body goes out as chunks of 7, 7 and 2 bytes, then
      // the zero chunk.
      for (size_t pos = 0; pos < body.size(); pos += chunk_size) {
        const std::string piece = body.substr(pos, chunk_size);
        out += Hex(piece.size()) + "\r\n" + piece + "\r\n";
      }
      out += "0\r\n\r\n";
      SendAll(fd, out);
      break;
    }
    case Mode::kSlow: {
      const std::string out = with_length(body.size()) + body;
      // Three bytes per send with a 1 ms pause between them; a failed send stops the trickle.
      for (size_t pos = 0; pos < out.size(); pos += 3) {
        if (!SendAll(fd, out.substr(pos, 3))) break;
        Pause(1);
      }
      break;
    }
    case Mode::kStalledHeader:
      SendAll(fd, std::string("HTTP/1.1 200 OK\r\nContent-Le"));
      Stall();
      break;
    case Mode::kHeaderLinePerSecond:
      SendLinePerSecond(fd, status);
      break;
    case Mode::kTrailerLinePerSecond:
      SendLinePerSecond(fd, common + "Transfer-Encoding: chunked\r\n\r\n" +
                                (body.empty() ? "" : Hex(body.size()) + "\r\n" + body + "\r\n") + "0\r\n");
      break;
    case Mode::kStalledBody: {
      // With short_by 5 and a 12-byte body, 12 is announced and 7 bytes follow; a body no longer
      // than short_by sends none.
      const std::string part = body.substr(0, body.size() > short_by ? body.size() - short_by : 0);
      SendAll(fd, with_length(body.size()) + part);
      Stall();
      break;
    }
    case Mode::kEarlyClose:
      // A 10-byte body with the default short_by of 5 is announced as 15; Serve then closes the
      // connection.
      SendAll(fd, with_length(body.size() + short_by) + body);
      break;
    case Mode::kHugeLength: {
      if (!SendAll(fd, with_length(huge_length))) break;
      const std::string filler(16384, 'x');
      for (uint64_t sent = 0; sent < huge_send;) {
        // Sends 16384-byte pieces with the last one trimmed; the default 200000 bytes go out as
        // twelve full pieces and one of 3392.
        const size_t n = static_cast<size_t>(std::min<uint64_t>(filler.size(), huge_send - sent));
        if (!SendAll(fd, filler.data(), n)) break;
        sent += n;
      }
      break;
    }
  }
}

}  // namespace peers
