// Request texts fit for a log: secrets never reach the console.
#pragma once

#include <cstddef>
#include <string>

// The first line of a request text (a CGI request line, without any HTTP
// header lines) with the value of every secret key replaced by "***". A key
// is secret when its name holds "pwd", "pas" (loginpas, passwd, password),
// "psk" or "token", in any case: login passwords, the users' passwords, the
// mail, FTP, DDNS, PPPoE and Wi-Fi keys and the push token.
std::string RedactRequestText(const char* text, size_t length);
