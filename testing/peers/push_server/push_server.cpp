/*
 * Runs a small HTTP/1.x server for tests. Start opens one listener per host with one acceptor
 * thread each, Accept hands each connection to its own thread, and Serve reads and checks the head
 * and body, records the request and answers. The recorded requests, the scripted GET answer, the
 * connection threads and started_ share mutex_. changed_ wakes AwaitRequest whenever a request is
 * recorded. Stop signals stop_, joins every thread and closes the listeners, so Start may be
 * called again afterwards.
 */
#include "testing/peers/push_server/push_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>

namespace peers {

namespace {

// The head gets this long, and the rest of the body separately gets this long again.
constexpr int kReadLimitMs = 5000;
constexpr size_t kMaxHeadBytes = 16 * 1024;

// ASCII comparison that ignores case, as header names need.
bool SameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Strips spaces and tabs only, the whitespace allowed around a header value.
std::string Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return std::string(text);
}

// Every answer states its length and closes the connection, so a client can tell an empty body
// (Content-Length: 0) from a cut one.
std::string Answer(int status, std::string_view reason, std::string_view body) {
  std::string text = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
  text += "Content-Type: application/json\r\n";
  text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  text += "Connection: close\r\n\r\n";
  text += body;
  return text;
}

// The head (request line and header lines) into `request`; false when it is
// not a well-formed HTTP/1.x request head.
bool ParseHead(std::string_view head, PushServerRequest* request) {
  size_t end = head.find("\r\n");
  if (end == std::string_view::npos) return false;
  const std::string_view line = head.substr(0, end);
  // The method ends at the first space and the version starts after the last, so a target
  // containing spaces stays whole. A line with a single space has no target and is refused.
  const size_t first = line.find(' ');
  const size_t last = line.rfind(' ');
  if (first == std::string_view::npos || first == last) return false;
  request->method = std::string(line.substr(0, first));
  request->target = std::string(line.substr(first + 1, last - first - 1));
  const std::string_view version = line.substr(last + 1);
  if (request->method.empty() || request->target.empty() || request->target[0] != '/' ||
      (version != "HTTP/1.1" && version != "HTTP/1.0")) {
    return false;
  }
  const size_t question = request->target.find('?');
  request->path = request->target.substr(0, question);
  request->query = question == std::string::npos ? "" : request->target.substr(question + 1);
  // Each header line must end in CRLF, and the empty line ends the loop. Names keep their case and
  // order, values are trimmed, and repeated names are all kept.
  for (size_t start = end + 2; start < head.size();) {
    end = head.find("\r\n", start);
    if (end == std::string_view::npos) return false;
    const std::string_view header = head.substr(start, end - start);
    start = end + 2;
    if (header.empty()) break;
    const size_t colon = header.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    request->headers.emplace_back(std::string(header.substr(0, colon)), Trim(header.substr(colon + 1)));
  }
  return true;
}

// A decimal length, nothing when it is not one or is beyond `limit`.
std::optional<size_t> ParseLength(const std::string& text, size_t limit) {
  // At most nine digits keeps stoul well clear of overflow; a sign, a space or a hex digit is
  // refused. With a limit of 65536, "65537" yields nothing.
  if (text.empty() || text.size() > 9 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const size_t n = std::stoul(text);
  if (n > limit) return std::nullopt;
  return n;
}

// kSilence has no text; Serve never asks for it.
std::string GetAnswer(PushStatusAnswer answer) {
  switch (answer) {
    case PushStatusAnswer::kTrue:
      return Answer(200, "OK", R"({"resultStatus": true, "resultData": true})");
    case PushStatusAnswer::kFalse:
      return Answer(200, "OK", R"({"resultStatus": true, "resultData": false})");
    case PushStatusAnswer::kResultStatusFalse:
      return Answer(200, "OK", R"({"resultStatus": false, "resultData": false})");
    case PushStatusAnswer::kNoObject:
      return Answer(200, "OK", "[false]");
    case PushStatusAnswer::kEmpty:
      return Answer(200, "OK", "");
    case PushStatusAnswer::kMalformed:
      return Answer(200, "OK", R"({"resultStatus": true, "resultData": fa)");
    case PushStatusAnswer::kServerError:
      return Answer(500, "Internal Server Error", R"({"resultStatus": true, "resultData": false})");
    case PushStatusAnswer::kResultDataText:
      return Answer(200, "OK", R"({"resultStatus": true, "resultData": "false"})");
    case PushStatusAnswer::kSilence:
      break;
  }
  return {};
}

}  // namespace

std::string PushServerRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    // Only the first match counts, in the order the headers arrived.
    if (SameWord(key, name)) return value;
  }
  return {};
}

// Parsing with exceptions off gives a discarded value on bad JSON instead of throwing.
nlohmann::json PushServerRequest::Json() const { return nlohmann::json::parse(body, nullptr, false); }

PushServerPeer::~PushServerPeer() { Stop(); }

bool PushServerPeer::Start(std::vector<std::string> hosts, uint16_t port, std::string* error) {
  // Stopping first lets Start be called on a running server; Clear re-arms the stop signal that
  // Stop set.
  Stop();
  stop_.Clear();
  hosts_ = std::move(hosts);
  port_ = port;
  for (const std::string& host : hosts_) {
    uint16_t bound = 0;
    const int fd = ListenTcp(host.c_str(), port_, 16, &bound);
    if (fd < 0) {
      if (error) *error = "the push server cannot listen on " + host + ":" + std::to_string(port_);
      // Closes the listeners already opened, so a failed Start leaves nothing listening.
      Stop();
      return false;
    }
    // Port 0 picks one on the first host; the others take the same.
    port_ = bound;
    listen_fds_.push_back(fd);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // started_ is set before any acceptor runs, so Accept keeps even the first connections.
    started_ = true;
  }
  for (int i = 0; i < static_cast<int>(listen_fds_.size()); ++i) {
    acceptors_.emplace_back([this, i] { Accept(i); });
  }
  return true;
}

void PushServerPeer::Stop() {
  // Signalling first wakes the acceptors and any Serve waiting on a read. Acceptors are joined
  // before the connection list is taken, so no thread can be added after the swap. The connection
  // joins run outside the lock because Serve takes mutex_.
  stop_.Signal();
  for (std::thread& t : acceptors_) t.join();
  acceptors_.clear();
  std::vector<std::thread> connections;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connections.swap(connections_);
    started_ = false;
  }
  for (std::thread& t : connections) t.join();
  for (int fd : listen_fds_) close(fd);
  listen_fds_.clear();
}

void PushServerPeer::SetGetAnswer(PushStatusAnswer answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  get_answer_ = answer;
}

void PushServerPeer::Accept(int listener) {
  for (;;) {
    // A negative fd means the stop signal fired or accept failed; either one ends this acceptor.
    const int fd = AcceptClient(listen_fds_[static_cast<size_t>(listener)], stop_);
    if (fd < 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // A connection accepted while Stop runs is closed instead of getting a thread that no one
    // would join.
    if (!started_) {
      close(fd);
      return;
    }
    // The connection thread owns fd and closes it whichever way Serve returns.
    connections_.emplace_back([this, fd, listener] {
      Serve(fd, listener);
      close(fd);
    });
  }
}

void PushServerPeer::Serve(int fd, int listener) {
  // At most kMaxHeadBytes are read within kReadLimitMs; any bytes past the head belong to the
  // body.
  std::string data = ReadRequestHead(fd, stop_, kReadLimitMs, kMaxHeadBytes);
  const size_t head_end = data.find("\r\n\r\n");
  if (head_end == std::string::npos) {
    SendAll(fd, Answer(400, "Bad Request", "{}"));
    return;
  }
  PushServerRequest request;
  request.listener = listener;
  request.host = hosts_[static_cast<size_t>(listener)];
  if (!ParseHead(std::string_view(data).substr(0, head_end + 4), &request)) {
    SendAll(fd, Answer(400, "Bad Request", "{}"));
    return;
  }
  // Transfer codings such as chunked are not read; such a request is refused and not recorded.
  if (!request.Header("Transfer-Encoding").empty()) {
    SendAll(fd, Answer(411, "Length Required", "{}"));
    return;
  }
  size_t length = 0;
  const std::string announced = request.Header("Content-Length");
  if (!announced.empty()) {
    const std::optional<size_t> n = ParseLength(announced, kMaxBodyBytes);
    if (!n) {
      SendAll(fd, Answer(413, "Payload Too Large", "{}"));
      return;
    }
    length = *n;
  }
  // More bytes after the head than the announced length, such as a pipelined request, are refused
  // with 400.
  request.body = data.substr(head_end + 4);
  if (request.body.size() > length) {
    SendAll(fd, Answer(400, "Bad Request", "{}"));
    return;
  }
  // If the body does not arrive in time, or the server stops or the peer closes, the request is
  // dropped with no answer and no record.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadLimitMs);
  while (request.body.size() < length) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0 || WaitReadable(fd, stop_, static_cast<int>(left)) != Wait::kReady) return;
    char buffer[4096];
    // Never reads past the announced length.
    const size_t want = std::min(sizeof(buffer), length - request.body.size());
    const ssize_t n = recv(fd, buffer, want, 0);
    if (n <= 0) return;
    request.body.append(buffer, static_cast<size_t>(n));
  }

  PushStatusAnswer answer;
  const bool is_get = request.method == "GET";
  {
    std::lock_guard<std::mutex> lock(mutex_);
    answer = get_answer_;
    // The request is recorded before the answer goes out, so a test woken by changed_ may see it
    // before the client gets its reply.
    requests_.push_back(request);
  }
  changed_.notify_all();
  // Requests other than GET always get 200 with {}, whatever answer is scripted.
  if (!is_get) {
    SendAll(fd, Answer(200, "OK", "{}"));
    return;
  }
  if (answer != PushStatusAnswer::kSilence) {
    SendAll(fd, GetAnswer(answer));
    return;
  }
  // Silence: hold the connection until the client gives up or the server stops.
  for (;;) {
    // Incoming bytes are read and thrown away; only the peer closing, an error or Stop ends the
    // wait.
    if (WaitReadable(fd, stop_, -1) != Wait::kReady) return;
    char buffer[256];
    if (recv(fd, buffer, sizeof(buffer), 0) <= 0) return;
  }
}

std::vector<PushServerRequest> PushServerPeer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

size_t PushServerPeer::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_.size();
}

size_t PushServerPeer::Count(std::string_view method, std::string_view path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<size_t>(std::count_if(requests_.begin(), requests_.end(), [&](const PushServerRequest& r) {
    return r.method == method && r.path == path;
  }));
}

// n counts from 1, so 0 yields nothing. The n-th request is returned even if more have come since.
// Clear empties the list, so counting starts again after it.
std::optional<PushServerRequest> PushServerPeer::AwaitRequest(size_t n, int limit_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  if (n == 0) return std::nullopt;
  if (!changed_.wait_for(lock, std::chrono::milliseconds(limit_ms), [&] { return requests_.size() >= n; })) {
    return std::nullopt;
  }
  return requests_[n - 1];
}

void PushServerPeer::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
}

// Requests() copies under the lock, so the counting runs without holding it. Keys are "METHOD
// path", in the map's sorted order.
nlohmann::json PushServerPeer::Summary() const {
  std::map<std::string, int> counts;
  for (const PushServerRequest& r : Requests()) ++counts[r.method + " " + r.path];
  nlohmann::json summary = nlohmann::json::object();
  for (const auto& [key, count] : counts) summary[key] = count;
  return summary;
}

}  // namespace peers
