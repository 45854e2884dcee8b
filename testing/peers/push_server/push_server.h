// The push server as the phone meets it: plain HTTP on one port of one or
// more loopback hosts (one listener per host, so a test sees which host the
// phone chose). It reads a request of any method with its body, records it,
// and answers a GET with the push-status answer the test scripted and
// every other request with 200 and "{}". Each answer closes its connection.
//
// The request reader here is the server's own: strict about the request
// line, the header lines and the body's announced length.
#pragma once

#include <netinet/in.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/peers/socket_kit/socket_kit.h"

namespace peers {

struct PushServerRequest {
  int listener = 0;   // index of the host it arrived on
  std::string host;   // that host's address
  std::string method;
  std::string target;  // as sent: path and query
  std::string path;
  std::string query;  // after "?", as sent (not decoded)
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name (compared without regard to case), or "".
  std::string Header(std::string_view name) const;
  // The body as JSON; discarded (is_discarded()) when it is not JSON.
  nlohmann::json Json() const;
};

// What a GET is answered with.
enum class PushStatusAnswer {
  kTrue,               // 200 {"resultStatus": true, "resultData": true}
  kFalse,              // 200 {"resultStatus": true, "resultData": false}
  kResultStatusFalse,  // 200 {"resultStatus": false, "resultData": false}
  kNoObject,           // 200 [false]
  kEmpty,              // 200 with no body
  kMalformed,          // 200 {"resultStatus": true, "resultData": fa
  kServerError,        // 500 {"resultStatus": true, "resultData": false}
  kSilence,            // no answer; the connection stays open until Stop
  kResultDataText,     // 200 {"resultStatus": true, "resultData": "false"}
};

class PushServerPeer {
 public:
  // Requests longer than this (head or body) are refused with 413.
  static constexpr size_t kMaxBodyBytes = 64 * 1024;

  PushServerPeer() = default;
  ~PushServerPeer();
  PushServerPeer(const PushServerPeer&) = delete;
  PushServerPeer& operator=(const PushServerPeer&) = delete;

  // Listens on `port` of every host (loopback addresses only).
  bool Start(std::vector<std::string> hosts = {"127.0.0.1"}, uint16_t port = 20020,
             std::string* error = nullptr);
  void Stop();
  const std::vector<std::string>& hosts() const { return hosts_; }
  uint16_t port() const { return port_; }

  void SetGetAnswer(PushStatusAnswer answer);

  std::vector<PushServerRequest> Requests() const;
  size_t Count() const;
  // Requests whose method and path are these.
  size_t Count(std::string_view method, std::string_view path) const;
  // Real-time wait for the n-th request (counting from 1); nothing when it
  // did not come within the limit.
  std::optional<PushServerRequest> AwaitRequest(size_t n, int limit_ms = 5000) const;
  void Clear();
  // Requests per "METHOD path", for the demo's status line.
  nlohmann::json Summary() const;

 private:
  void Accept(int listener);
  void Serve(int fd, int listener);

  std::vector<std::string> hosts_;
  uint16_t port_ = 0;
  std::vector<int> listen_fds_;
  StopSignal stop_;
  std::vector<std::thread> acceptors_;

  mutable std::mutex mutex_;  // the members below
  mutable std::condition_variable changed_;
  std::vector<PushServerRequest> requests_;
  PushStatusAnswer get_answer_ = PushStatusAnswer::kTrue;
  std::vector<std::thread> connections_;
  bool started_ = false;
};

}  // namespace peers
