/*
 * Implements the in-memory push client. Every public call appends a Call record. Alias calls
 * change the aliases_ list only when TakeFailure reports no error, and their completions are
 * posted to the main loop instead of being called directly. TakeFailure is the single gate for
 * alias calls: a client that is not started fails them all, and otherwise FailAliasCalls arms a
 * countdown of failures.
 */
#include "platform/ui/push_service.h"

#include <algorithm>
#include <cctype>

#include "platform/core/main_loop.h"
#include "platform/ui/application.h"

namespace qvt::ui {

namespace {

bool IsAppKey(std::string_view key) {
  // Accepts exactly 24 hexadecimal characters in either case; any other key, including an empty
  // one, is refused.
  return key.size() == 24 &&
         std::all_of(key.begin(), key.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

PushService& PushService::Shared() {
  static PushService service;
  return service;
}

bool PushService::Start(std::string_view app_key, const nlohmann::json& /*launch_options*/, bool https) {
  // The call is recorded even when the key is refused, and a refused key stops a client that was
  // already started. Launch options are ignored.
  calls_.push_back({"start", "", "", https});
  started_ = IsAppKey(app_key);
  return started_;
}

void PushService::RegisterForRemoteNotifications() {
  calls_.push_back({"register", "", "", false});
  Application::Shared().RegisterForRemoteNotifications();
}

void PushService::SetAutoAlert(bool on) {
  calls_.push_back({"autoAlert", "", "", on});
  auto_alert_ = on;
}

void PushService::RemoveAlias(std::string_view alias, std::string_view type, Completion done) {
  calls_.push_back({"removeAlias", std::string(alias), std::string(type), false});
  // Removes only the entry whose type and alias both match. A missing pair is no error, and the
  // call still succeeds.
  std::optional<std::string> error = TakeFailure();
  if (!error) {
    std::erase_if(aliases_, [&](const auto& entry) { return entry.first == type && entry.second == alias; });
  }
  Answer(std::move(done), std::move(error));
}

void PushService::SetAlias(std::string_view alias, std::string_view type, Completion done) {
  calls_.push_back({"setAlias", std::string(alias), std::string(type), false});
  std::optional<std::string> error = TakeFailure();
  if (!error) {
    // Replaces any alias of the same type, so each type keeps at most one alias; other types are
    // untouched.
    std::erase_if(aliases_, [&](const auto& entry) { return entry.first == type; });
    aliases_.emplace_back(std::string(type), std::string(alias));
  }
  Answer(std::move(done), std::move(error));
}

void PushService::DidReceiveRemoteNotification(const nlohmann::json& notification) {
  calls_.push_back({"receive", "", "", false});
  received_.push_back(notification);
}

std::optional<std::string> PushService::Alias(std::string_view type) const {
  for (const auto& [t, alias] : aliases_) {
    if (t == type) return alias;
  }
  return std::nullopt;
}

void PushService::FailAliasCalls(int count, std::string error) {
  // A count of zero or less disarms failures. Otherwise each alias call on a started client uses
  // one up.
  failures_left_ = count;
  failure_ = std::move(error);
}

void PushService::Reset() {
  // Returns the client to its initial state, with auto alert back on.
  started_ = false;
  auto_alert_ = true;
  aliases_.clear();
  calls_.clear();
  received_.clear();
  failures_left_ = 0;
  failure_.clear();
}

std::optional<std::string> PushService::TakeFailure() {
  // Not being started takes precedence and uses up no armed failure. For example, after
  // FailAliasCalls(2, e) on a started client, the first two alias calls fail with e and the third
  // succeeds.
  if (!started_) return std::string("the push service is not started");
  if (failures_left_ <= 0) return std::nullopt;
  --failures_left_;
  return failure_;
}

void PushService::Answer(Completion done, std::optional<std::string> error) {
  // Without a completion, the result is dropped. Otherwise the completion and its error are moved
  // into a task for the main loop, so it never runs before the alias call returns.
  if (!done) return;
  MainLoop::Main().RunAsync([done = std::move(done), error = std::move(error)] { done(error); });
}

}  // namespace qvt::ui
