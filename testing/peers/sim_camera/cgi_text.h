// The camera's side of the CGI text: reading a request target into its CGI
// name and arguments, writing answers in the camera's notation (numbers as
// key=value;, texts as key="value";, one per line) and making request texts
// fit for the log.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace peers::sim_camera {

struct CgiRequest {
  std::string cgi;  // "get_status.cgi"
  std::vector<std::pair<std::string, std::string>> args;  // in request order

  // The first argument of that name, or null.
  const std::string* Find(std::string_view key) const;
  std::string Text(std::string_view key, std::string_view fallback = "") const;
  // Decimal (leading sign allowed); `fallback` when absent or not a number.
  int64_t Number(std::string_view key, int64_t fallback = 0) const;
  bool Has(std::string_view key) const { return Find(key) != nullptr; }
};

// livestream.cgi asking for a card recording (or stopping one) rather than
// the live stream.
bool IsPlaybackRequest(const CgiRequest& request);

// "get_status.cgi?a=1&b=x&" or "/get_status.cgi?..."; each value is
// decoded (peers::DecodeRequestValue). Empty arguments are skipped.
CgiRequest ParseCgiTarget(std::string_view target);

// From an HTTP request head, the target of its GET line ("GET <target>
// HTTP/1.1"); empty when the head holds no GET line. The client's stream
// requests end the target with a blank before "HTTP/1.1" too.
std::string GetTarget(std::string_view head);

// The request target with every credential value replaced by "***": login
// names and passwords, account passwords, keys, tokens and secrets.
std::string RedactTarget(std::string_view target);

// Builds an answer line by line: "var key=value;\r\n".
class AnswerText {
 public:
  AnswerText& Number(std::string_view key, int64_t value);
  AnswerText& Text(std::string_view key, std::string_view value);
  // A line exactly as given (for the keys the camera writes oddly, such as
  // a blank before or after the "=").
  AnswerText& Raw(std::string_view line);
  const std::string& str() const { return text_; }

 private:
  std::string text_;
};

}  // namespace peers::sim_camera
