/*
 * Builds and sends the push-server requests. Each public request method wraps the client id in a
 * JSON body or a query. The id is fetched again from client_id_ on every call. Each method then
 * hands the request to Send, which prefixes BaseUrl, adds fixed JSON headers and forwards it to
 * the shared HttpClient. The host is chosen again on every request from the AppleLanguages
 * default, so a language change applies from the next request on. Only getPushStatus passes a
 * completion and returns the request id. ParsePushStatus is static and reads whatever answer text
 * the caller received.
 */
#include "app/shell/push_client.h"

#include <cctype>

#include "device/app_keys.h"

namespace qvt {

namespace {

constexpr char kLanguageChinese[] = "ZH_CN";
constexpr char kLanguageOther[] = "EN_US";
constexpr char kClientType[] = "IOS";

// Percent-encodes everything but the unreserved characters, so a kept id
// can never change the query it is put in.
std::string QueryValue(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // Casting to unsigned char keeps isalnum defined for bytes above 127. Every other byte becomes
    // two hex digits: a space (0x20) gives "%20", and the byte 0xE9 gives "%E9".
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// A boolean, or a number read as one; nothing for anything else.
std::optional<bool> Truth(const nlohmann::json& value) {
  if (value.is_boolean()) return value.get<bool>();
  // Any non-zero number counts as true: 2 and 0.5 give true, and 0 gives false.
  if (value.is_number()) return value.get<double>() != 0;
  return std::nullopt;
}

}  // namespace

PushClient::PushClient(PushServerSettings settings, HttpClient& http, UserDefaults& defaults,
                       std::function<std::string()> client_id)
    : settings_(std::move(settings)), http_(http), defaults_(defaults), client_id_(std::move(client_id)) {}

bool PushClient::UsesChineseHost(const std::vector<std::string>& languages) {
  if (languages.empty()) return false;
  const std::string& first = languages.front();
  // "zh-Hans" and "ZH-CN" take the Chinese host. "zh" is too short, and mixed case such as "Zh-CN"
  // does not match.
  return first.size() >= 3 && (first.compare(0, 2, "zh") == 0 || first.compare(0, 2, "ZH") == 0);
}

bool PushClient::UsesChineseHost() const {
  return UsesChineseHost(defaults_.GetStringArray(UserDefaultKey::kAppleLanguages));
}

std::string PushClient::BaseUrl() const {
  // Index 0 is the Chinese host, and index 1 is the other host.
  const std::string& host = settings_.hosts[UsesChineseHost() ? 0 : 1];
  // An IPv6 address goes in brackets.
  const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return "http://" + shown + ":" + std::to_string(settings_.port);
}

std::string PushClient::ClientId() const { return client_id_(); }

HttpClient::RequestId PushClient::Send(std::string_view method, std::string_view path, const nlohmann::json* body,
                                       HttpClient::Completion done) {
  HttpRequest request;
  request.method = std::string(method);
  request.url = BaseUrl() + std::string(path);
  // Every request carries the same two headers, including the bodiless GET.
  request.headers = {{"Content-Type", "application/json; encoding=utf-8"}, {"Accept", "application/json"}};
  // A text that is not UTF-8 (a DID typed in another encoding) is replaced
  // rather than thrown on.
  if (body) request.body = body->dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  // `done` may be null; the fire-and-forget requests pass nullptr here.
  return http_.Send(std::move(request), std::move(done));
}

HttpClient::RequestId PushClient::getPushStatus(HttpClient::Completion done) {
  // The path constant already begins with "/", so it is appended straight to BaseUrl. Only the id
  // is encoded.
  const std::string path = std::string(kPushStatusPath) + "?uuid=" + QueryValue(ClientId());
  return Send("GET", path, nullptr, std::move(done));
}

void PushClient::SetPushStatus(bool on) {
  // The switch is sent as the integer 1 or 0, not as a JSON boolean.
  const nlohmann::json body = {{"uuid", ClientId()}, {"pushStatus", on ? 1 : 0}};
  Send("POST", kPushStatusPath, &body, nullptr);
}

void PushClient::sendPushInfo(std::string_view client_id) {
  const nlohmann::json body = {{"uuid", client_id},
                               {"pushToken", client_id},
                               {"language", UsesChineseHost() ? kLanguageChinese : kLanguageOther},
                               {"clientType", kClientType}};
  Send("POST", kPhoneUploadPath, &body, nullptr);
}

void PushClient::SyncTerminals(const std::vector<std::string>& dids) {
  std::string joined;
  for (const std::string& did : dids) {
    // Skipping empty DIDs keeps separators from doubling: {"A", "", "B"} gives "A,B", and no DIDs
    // give "".
    if (did.empty()) continue;
    if (!joined.empty()) joined += ',';
    joined += did;
  }
  const nlohmann::json body = {{"uuid", ClientId()}, {"terminalNos", joined}};
  Send("POST", kTerminalSyncPath, &body, nullptr);
}

void PushClient::EditTerminal(std::string_view old_did, std::string_view new_did) {
  const nlohmann::json body = {{"uuid", ClientId()}, {"oldTerminalNo", old_did}, {"newTerminalNo", new_did}};
  Send("POST", kTerminalEditPath, &body, nullptr);
}

void PushClient::DeleteTerminal(std::string_view did) {
  const nlohmann::json body = {{"uuid", ClientId()}, {"terminalNos", did}};
  // The DID goes in the same "terminalNos" field that sync uses, carried as the body of a DELETE.
  Send("DELETE", kTerminalDeletePath, &body, nullptr);
}

std::optional<bool> PushClient::ParsePushStatus(std::string_view answer) {
  // With exceptions off, bad JSON yields a discarded value instead of throwing.
  const nlohmann::json parsed = nlohmann::json::parse(answer, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  const auto status = parsed.find("resultStatus");
  const auto data = parsed.find("resultData");
  // Comparing the optional with true rejects both a missing value and false.
  // {"resultStatus":1,"resultData":0} gives false, while a text "resultData" gives nothing.
  if (status == parsed.end() || data == parsed.end() || Truth(*status) != true) return std::nullopt;
  return Truth(*data);
}

}  // namespace qvt
