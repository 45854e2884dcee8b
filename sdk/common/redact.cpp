#include "sdk/common/redact.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "sdk/common/cap_packet.h"

namespace {

bool IsSecretKey(std::string_view key) {
  std::string lower(key);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* word : {"user", "loginuse", "pwd", "pas", "psk", "key", "token", "secret"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

// Values are sent unescaped, so a blank may belong to a password: only the
// next argument ends a value (every request text has one after a secret).
bool EndsValue(char c) { return c == '&' || c == '\r' || c == '\n'; }

}  // namespace

std::string RedactRequestText(const char* text, size_t length) {
  if (!text) return {};
  std::string_view in(text, strnlen(text, length));
  in = in.substr(0, std::min(in.find('\r'), in.find('\n')));
  std::string out;
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    const char c = in[i];
    out.push_back(c);
    ++i;
    if (c != '=') continue;
    size_t key_begin = out.size() - 1;
    while (key_begin > 0 && CAPPacket::IsKeyChar(out[key_begin - 1])) --key_begin;
    const std::string_view key(out.data() + key_begin, out.size() - 1 - key_begin);
    if (key.empty() || !IsSecretKey(key)) continue;
    out += "***";
    while (i < in.size() && !EndsValue(in[i])) ++i;
  }
  return out;
}
