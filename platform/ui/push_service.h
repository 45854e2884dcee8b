// The push-notification service client: the app starts it with its key,
// registers through it for remote notifications, tells it not to show
// alerts by itself, names this phone to it by an alias, and hands it the
// notifications that arrive.
//
// A stand-in that reaches no service: it keeps what it was told, answers
// alias calls on the main loop's next pass (with the error a test set, or
// none) and registers through the application, whose stand-in answers
// with a device token. The alias is kept in memory only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qvt::ui {

class PushService {
 public:
  // The error of a failed call; none on success.
  using Completion = std::function<void(const std::optional<std::string>& error)>;

  // One call as the stand-in saw it: "start", "register", "autoAlert",
  // "removeAlias", "setAlias", "receive".
  struct Call {
    std::string operation;
    std::string alias;
    std::string type;
    bool on = false;  // "autoAlert", "start" (https)
  };

  PushService() = default;
  PushService(const PushService&) = delete;
  PushService& operator=(const PushService&) = delete;

  // The process's client.
  static PushService& Shared();

  // Starts the client with the app's key (24 hexadecimal digits; another
  // key is refused and the client stays stopped). False when refused.
  bool Start(std::string_view app_key, const nlohmann::json& launch_options, bool https);
  // Registers for remote notifications through the application.
  void RegisterForRemoteNotifications();
  // Whether the service shows a notification's alert by itself while the
  // app is in front.
  void SetAutoAlert(bool on);
  void RemoveAlias(std::string_view alias, std::string_view type, Completion done);
  void SetAlias(std::string_view alias, std::string_view type, Completion done);
  // Hands over a received remote notification.
  void DidReceiveRemoteNotification(const nlohmann::json& notification);

  // ---- The stand-in's side
  bool started() const { return started_; }
  bool auto_alert() const { return auto_alert_; }
  // The alias set now, of that type.
  std::optional<std::string> Alias(std::string_view type) const;
  const std::vector<Call>& calls() const { return calls_; }
  const std::vector<nlohmann::json>& received() const { return received_; }
  // The next `count` alias calls fail with `error`.
  void FailAliasCalls(int count, std::string error);
  void Reset();

 private:
  void Answer(Completion done, std::optional<std::string> error);
  std::optional<std::string> TakeFailure();

  bool started_ = false;
  bool auto_alert_ = true;
  std::vector<std::pair<std::string, std::string>> aliases_;  // type -> alias
  std::vector<Call> calls_;
  std::vector<nlohmann::json> received_;
  int failures_left_ = 0;
  std::string failure_;
};

}  // namespace qvt::ui
