// An asynchronous HTTP client on libcurl: requests with headers and a body
// on any method go out on a thread of the client's own, and each answer (or
// failure) comes back as a call on a main loop.
//
// The time-out of a request runs on that loop's clock, so tests drive it.
// No proxy from the environment is used and only http and https are spoken,
// so a request goes exactly where its URL says. Cancelled requests, and every
// request at CancelAll() (the app terminating) or at the client's end, never
// call back.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "platform/core/main_loop.h"

namespace qvt {

struct HttpSettings {
  // From the request's start to its whole answer, on the loop's clock.
  Duration timeout = std::chrono::seconds(10);
  // Answers longer than this fail rather than grow without bound.
  size_t max_answer_bytes = 1 << 20;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  // Sent with any method when present.
  std::optional<std::string> body;
};

struct HttpResponse {
  enum class Outcome {
    kAnswered,   // an HTTP answer arrived (of any status)
    kFailed,     // no answer: refused, reset, unreadable, too long
    kTimedOut,   // no whole answer within the time-out
  };
  Outcome outcome = Outcome::kFailed;
  int status = 0;  // the HTTP status when answered
  std::string body;
  // Why there is no answer; empty when answered.
  std::string error;

  bool answered() const { return outcome == Outcome::kAnswered; }
  // Answered with a status of 200 to 299.
  bool succeeded() const { return answered() && status >= 200 && status < 300; }
};

class HttpClient {
 public:
  using Completion = std::function<void(const HttpResponse&)>;
  using RequestId = uint64_t;

  // Completions and time-outs run on `loop` (null: MainLoop::Main() at each
  // request).
  explicit HttpClient(HttpSettings settings = {}, MainLoop* loop = nullptr);
  // Drops every request; no completion runs after this begins.
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // The process's client, on MainLoop::Main().
  static HttpClient& Shared();

  const HttpSettings& settings() const { return settings_; }

  // Starts the request; `done` runs once on the loop with its outcome. A URL
  // that cannot be used fails there too. Thread-safe.
  RequestId Send(HttpRequest request, Completion done);
  // The request's completion never runs; its transfer is abandoned.
  void Cancel(RequestId id);
  // Cancels every request made so far.
  void CancelAll();
  // Requests whose completion has not run and was not cancelled.
  size_t Pending() const;

 private:
  struct State;
  MainLoop& Loop() const { return loop_ ? *loop_ : MainLoop::Main(); }

  const HttpSettings settings_;
  MainLoop* const loop_;
  std::shared_ptr<State> state_;
};

}  // namespace qvt
