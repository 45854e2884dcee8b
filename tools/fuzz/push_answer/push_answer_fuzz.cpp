// libFuzzer target for the push server's answers as the app reads them: the
// input is the whole answer (status line, headers, body) that a server on
// loopback sends back to the app's push-switch query. The query goes out
// through the app's push client and HTTP client (libcurl) as it does at
// launch; the outcome comes back on the loop, and an answered one is read
// for the push switch. The outcome must be one of its kinds with its
// fields, an answer's body no longer than the client's limit, and the
// switch read from a successful answer must be what its JSON says.
// Built and run by tools/fuzz/run-all; the tests replay it on its seeds.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/shell/push_client.h"
#include "platform/core/http_client.h"
#include "platform/core/main_loop.h"
#include "platform/core/user_defaults.h"
#include "tools/fuzz/fuzz_support.h"

namespace {

using nlohmann::json;

void Check(bool ok, const char* what) { qvt::fuzz::Require(ok, "push answer", what); }

constexpr size_t kAnswerLimit = 4096;

// A server on 127.0.0.1 that reads each request's head and answers it with
// the bytes of the input being run, then closes the connection.
class AnswerServer {
 public:
  AnswerServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    Check(fd_ >= 0, "the server socket");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Check(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 16) == 0,
          "the server listens on loopback");
    socklen_t n = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // Ends the wait for a connection and the thread with it.
  ~AnswerServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  uint16_t port() const { return port_; }
  void SetAnswer(const uint8_t* data, size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    answer_.assign(reinterpret_cast<const char*>(data), size);
  }

 private:
  void Serve() {
    while (!stop_) {
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      timeval wait{5, 0};
      ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
      std::string head;
      char buffer[4096];
      while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        const ssize_t r = ::recv(c, buffer, sizeof buffer, 0);
        if (r <= 0) break;
        head.append(buffer, static_cast<size_t>(r));
      }
      std::string answer;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        answer = answer_;
      }
      for (size_t sent = 0; sent < answer.size();) {
        const ssize_t w = ::send(c, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (w <= 0) break;
        sent += static_cast<size_t>(w);
      }
      ::shutdown(c, SHUT_RDWR);
      ::close(c);
    }
  }

  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::string answer_;
};

// The push switch of a body, read here: a JSON object whose "resultStatus"
// is true (or a non-zero number) and whose "resultData" is a boolean or a
// number.
std::optional<bool> SwitchOf(const std::string& body) {
  const json v = json::parse(body, nullptr, false);
  if (!v.is_object() || !v.contains("resultStatus") || !v.contains("resultData")) return std::nullopt;
  const json& status = v["resultStatus"];
  const json& value = v["resultData"];
  const bool yes = (status.is_boolean() && status.get<bool>()) || (status.is_number() && status.get<double>() != 0);
  if (!yes) return std::nullopt;
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  return std::nullopt;
}

struct World {
  AnswerServer server;
  qvt::MainLoop loop;
  qvt::HttpClient http{qvt::HttpSettings{std::chrono::seconds(20), kAnswerLimit}, &loop};
  qvt::UserDefaults defaults;
  qvt::PushClient push{qvt::PushServerSettings{{"127.0.0.1", "127.0.0.1"}, server.port()}, http, defaults,
                       [] { return std::string("0123456789abcdef"); }};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One server, loop and client for the run; all end at exit.
  static World world_at_exit;
  World* world = &world_at_exit;
  world->server.SetAnswer(data, size);
  std::optional<qvt::HttpResponse> outcome;
  world->push.getPushStatus([&](const qvt::HttpResponse& response) { outcome = response; });
  Check(world->loop.RunUntil([&] { return outcome.has_value(); }, std::chrono::seconds(30)),
        "the query has its outcome");
  const qvt::HttpResponse& r = *outcome;
  if (r.answered()) {
    Check(r.error.empty(), "an answer has no failure");
    Check(r.body.size() <= kAnswerLimit, "an answer within the limit");
  } else {
    Check(!r.error.empty() && r.body.empty(), "no answer says why");
  }
  if (r.succeeded()) {
    Check(qvt::PushClient::ParsePushStatus(r.body) == SwitchOf(r.body), "the switch the answer gives");
  }
  return 0;
}
