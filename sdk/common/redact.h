// Request texts fit for a log: secrets never reach the console.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The first line of a request text (a CGI request line, without any HTTP
// header lines) with the value of every argument that may hold a credential
// replaced by "***". A key counts when its name holds "user", "loginuse",
// "pwd", "pas" (loginpas, passwd, password), "psk", "key", "token" or
// "secret", in any case: user names and passwords, the mail, FTP, DDNS,
// PPPoE and Wi-Fi keys, the push token and secret.
std::string RedactRequestText(const char* text, size_t length);
inline std::string RedactRequestText(std::string_view text) {
  return RedactRequestText(text.data(), text.size());
}
