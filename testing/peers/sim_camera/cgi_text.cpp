/*
 * Parses CGI request targets from the simulated camera's HTTP heads and writes its "var" style
 * answers. GetTarget pulls the target out of a request head, and ParseCgiTarget splits that into
 * the CGI name and ordered arguments. CgiRequest's lookups use the first argument with a matching
 * key. RedactTarget masks credential-like values before a target is logged, and AnswerText
 * accumulates answer lines in call order.
 */
#include "testing/peers/sim_camera/cgi_text.h"

#include <cctype>
#include <charconv>

#include "testing/peers/socket_kit/socket_kit.h"

namespace peers::sim_camera {

const std::string* CgiRequest::Find(std::string_view key) const {
  for (const auto& [k, v] : args) {
    // Returns the first match, so a key repeated in the query yields its earliest value.
    if (k == key) return &v;
  }
  return nullptr;
}

std::string CgiRequest::Text(std::string_view key, std::string_view fallback) const {
  const std::string* v = Find(key);
  return v ? *v : std::string(fallback);
}

int64_t CgiRequest::Number(std::string_view key, int64_t fallback) const {
  const std::string* v = Find(key);
  if (!v || v->empty()) return fallback;
  const char* begin = v->data();
  // A leading '+' is skipped, because from_chars does not accept one.
  if (*begin == '+') ++begin;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(begin, v->data() + v->size(), value);
  // Trailing characters are ignored, so "12x" gives 12. A value with no leading digits, such as
  // "abc", gives the fallback.
  if (error != std::errc() || end == begin) return fallback;
  return value;
}

bool IsPlaybackRequest(const CgiRequest& request) {
  const int64_t stream = request.Number("streamid", -1);
  // A request counts as playback if it has a filename argument or a streamid of 4 or 17.
  return request.cgi == "livestream.cgi" && (request.Has("filename") || stream == 4 || stream == 17);
}

CgiRequest ParseCgiTarget(std::string_view target) {
  CgiRequest request;
  while (!target.empty() && target.front() == '/') target.remove_prefix(1);
  const size_t question = target.find('?');
  request.cgi = std::string(target.substr(0, question));
  if (question == std::string_view::npos) return request;
  std::string_view rest = target.substr(question + 1);
  while (!rest.empty()) {
    const size_t amp = rest.find('&');
    const std::string_view arg = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    // Empty arguments from "&&" or a trailing "&" are skipped. Keys are kept as written, and only
    // values pass through DecodeRequestValue.
    if (arg.empty()) continue;
    const size_t eq = arg.find('=');
    if (eq == std::string_view::npos) {
      request.args.emplace_back(std::string(arg), std::string());
    } else {
      request.args.emplace_back(std::string(arg.substr(0, eq)), DecodeRequestValue(arg.substr(eq + 1)));
    }
  }
  return request;
}

std::string GetTarget(std::string_view head) {
  const size_t get = head.find("GET ");
  if (get == std::string_view::npos) return {};
  const size_t begin = get + 4;
  size_t end = head.find(" HTTP/", begin);
  // Falls back to the end of the line, then to the end of the head. "GET /x.cgi?a=1 HTTP/1.1"
  // gives "/x.cgi?a=1".
  if (end == std::string_view::npos) end = head.find("\r\n", begin);
  if (end == std::string_view::npos) end = head.size();
  std::string target(head.substr(begin, end - begin));
  while (!target.empty() && target.back() == ' ') target.pop_back();
  return target;
}

namespace {

bool IsCredentialKey(std::string_view key) {
  std::string lower(key);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Matches by substring, case-insensitively, so "LoginUse", "pwd2" and "monkey" all count as
  // credential keys.
  for (const char* part : {"loginuse", "user", "pwd", "pas", "psk", "key", "token", "secret"}) {
    if (lower.find(part) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

std::string RedactTarget(std::string_view target) {
  std::string out;
  const size_t question = target.find('?');
  if (question == std::string_view::npos) return std::string(target);
  out.append(target.substr(0, question + 1));
  std::string_view rest = target.substr(question + 1);
  bool first = true;
  while (true) {
    const size_t amp = rest.find('&');
    const std::string_view arg = rest.substr(0, amp);
    if (!first) out.push_back('&');
    first = false;
    const size_t eq = arg.find('=');
    // Only non-empty values are masked: "a?user=bob&x=1" becomes "a?user=***&x=1", while "pwd=" is
    // kept as is. Empty arguments are kept too, so every '&' survives.
    if (eq != std::string_view::npos && eq + 1 < arg.size() && IsCredentialKey(arg.substr(0, eq))) {
      out.append(arg.substr(0, eq + 1)).append("***");
    } else {
      out.append(arg);
    }
    if (amp == std::string_view::npos) break;
    rest = rest.substr(amp + 1);
  }
  return out;
}

AnswerText& AnswerText::Number(std::string_view key, int64_t value) {
  // Each call appends one line such as "var alarm=1;\r\n".
  text_.append("var ").append(key).append("=").append(std::to_string(value)).append(";\r\n");
  return *this;
}

AnswerText& AnswerText::Text(std::string_view key, std::string_view value) {
  // The value is written between quotes exactly as given.
  text_.append("var ").append(key).append("=\"").append(value).append("\";\r\n");
  return *this;
}

AnswerText& AnswerText::Raw(std::string_view line) {
  text_.append(line).append("\r\n");
  return *this;
}

}  // namespace peers::sim_camera
