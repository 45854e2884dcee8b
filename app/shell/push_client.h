// The client of TerminalServer, the push server that knows which phone owns
// which devices and whether the phone wants pushes. Six requests, each an
// HTTP request with a JSON body (pretty-printed) whose "uuid" is the
// phone's client id, to one of two hosts picked by the phone's first
// language, on one port:
//   GET    /v1/push/status?uuid=ID  the push switch (the one answer read)
//   POST   /v1/push/status          {"uuid", "pushStatus": 1 | 0}
//   POST   /v1/phone/upload         {"uuid", "pushToken": ID, "language", "clientType": "IOS"}
//   POST   /v1/terminal/sync        {"uuid", "terminalNos": "DID,DID,..."}
//   POST   /v1/terminal/edit        {"uuid", "oldTerminalNo", "newTerminalNo"}
//   DELETE /v1/terminal/delete      {"uuid", "terminalNos": "DID"}
// All but the push-status query are sent and forgotten. Hosts and port are
// settings; the defaults name loopback.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/http_client.h"
#include "platform/core/user_defaults.h"

namespace qvt {

struct PushServerSettings {
  // The host for phones whose first language is Chinese, then the other.
  std::array<std::string, 2> hosts = {"127.0.0.1", "127.0.0.1"};
  uint16_t port = 20020;
};

class PushClient {
 public:
  static constexpr std::string_view kPushStatusPath = "/v1/push/status";
  static constexpr std::string_view kPhoneUploadPath = "/v1/phone/upload";
  static constexpr std::string_view kTerminalSyncPath = "/v1/terminal/sync";
  static constexpr std::string_view kTerminalEditPath = "/v1/terminal/edit";
  static constexpr std::string_view kTerminalDeletePath = "/v1/terminal/delete";

  // `client_id` gives the phone's client id at each request
  // (CommonHelper::getDeviceId); `defaults` holds the preferred languages.
  PushClient(PushServerSettings settings, HttpClient& http, UserDefaults& defaults,
             std::function<std::string()> client_id);

  const PushServerSettings& settings() const { return settings_; }

  // The host rule: a first preferred language ("AppleLanguages") of at
  // least three characters beginning "zh" or "ZH" takes the Chinese host,
  // anything else (the bare "zh" too) the other.
  static bool UsesChineseHost(const std::vector<std::string>& languages);
  bool UsesChineseHost() const;
  // "http://HOST:PORT" of the chosen host.
  std::string BaseUrl() const;
  std::string ClientId() const;

  // The push switch as the server keeps it; `done` gets the whole outcome.
  HttpClient::RequestId getPushStatus(HttpClient::Completion done);
  void SetPushStatus(bool on);
  // The phone registration, with the client id as its push token.
  void sendPushInfo(std::string_view client_id);
  // The DIDs of every device in list order (empty ones skipped).
  void SyncTerminals(const std::vector<std::string>& dids);
  void EditTerminal(std::string_view old_did, std::string_view new_did);
  void DeleteTerminal(std::string_view did);

  // The push switch in a push-status answer: a JSON object whose
  // "resultStatus" is true and whose "resultData" is a boolean (or a
  // number, non-zero meaning on). Nothing for any other answer.
  static std::optional<bool> ParsePushStatus(std::string_view answer);

 private:
  HttpClient::RequestId Send(std::string_view method, std::string_view path, const nlohmann::json* body,
                             HttpClient::Completion done);

  const PushServerSettings settings_;
  HttpClient& http_;
  UserDefaults& defaults_;
  std::function<std::string()> client_id_;
};

}  // namespace qvt
