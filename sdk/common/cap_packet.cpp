/*
 * Builds the request lines sent to a device and reads values out of its key=value answers. SetUser
 * and SetHost store the escaped credentials and the HTTP header tail that the builders use. Both
 * clear their old state first, so a refused call leaves none. FormatLineV does the shared
 * formatting: it sizes the line, refuses control characters and appends the tail when asked.
 * FindKey locates a key's value, and the extractors copy it up to ';' or between quotes.
 */
#include "sdk/common/cap_packet.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/log.h"
#include "base/util.h"

namespace {

bool IsSpace(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

// The answer position just past `key` matched at `at`; a blank in the key
// takes every white-space character that follows there.
const char* PastKey(const char* at, const char* key) {
  // Example: key "num= " on "num=   5" returns the position of '5'.
  while (*key) {
    if (IsSpace(*key)) {
      while (IsSpace(*at)) ++at;
      ++key;
      continue;
    }
    if (*at != *key) return nullptr;
    ++at;
    ++key;
  }
  return at;
}

// Copies the value that starts at `value` and ends before `stop` (or the end
// of the answer), cut to the capacity. An empty value changes nothing. Reads
// no further than the capacity, so a value without its end costs no scan of
// the rest of a long answer.
void CopyValue(const char* value, char stop, char* out, size_t capacity) {
  // So an empty quoted value ("") leaves the caller's buffer as it was, and so does a value that
  // lacks its opening quote.
  if (value[0] == '\0' || value[0] == stop) return;
  size_t n = 0;
  while (n + 1 < capacity && value[n] != '\0' && value[n] != stop) ++n;
  memcpy(out, value, n);
  out[n] = '\0';
}

// Copies the text between `open` right at `value` and the next `open`; the
// output stays unchanged when `value` does not begin with it.
void DelimitedValueAt(const char* value, char open, char* out, size_t capacity) {
  if (*value != open) return;
  CopyValue(value + 1, open, out, capacity);
}

}  // namespace

int CAPPacket::SetUser(const char* user, const char* password) {
  user_[0] = '\0';
  password_[0] = '\0';
  user_value_.clear();
  password_value_.clear();
  if (!user || !password) return 0;
  // Each must be shorter than kPacketCredentialSize. EncodeValue then escapes the stored copies
  // for the query.
  if (strnlen(user, kPacketCredentialSize) >= kPacketCredentialSize ||
      strnlen(password, kPacketCredentialSize) >= kPacketCredentialSize) {
    DebugPrint("CAPPacket: user name or password longer than %zu characters refused",
               kPacketCredentialSize - 1);
    return 0;
  }
  SafeStrCpy(user_, user, sizeof(user_));
  SafeStrCpy(password_, password, sizeof(password_));
  user_value_ = EncodeValue(user_);
  password_value_ = EncodeValue(password_);
  return 1;
}

int CAPPacket::SetHost(const char* host, int port) {
  tail_[0] = '\0';
  tail_length_ = 0;
  if (!host) return 0;
  const size_t host_length = strnlen(host, kPacketHostMax + 1);
  // A host that is too long or holds a control character such as CR or LF is refused and leaves no
  // tail, since such a character would end a header line. Later requests that need the tail are
  // then refused too.
  if (host_length > kPacketHostMax || HasControlChar(host, host_length)) {
    DebugPrint("CAPPacket: host text refused for the HTTP header");
    return 0;
  }
  // The port is masked to 0..65535, so 70000 is written as 4464.
  const int n = snprintf(
      tail_, sizeof(tail_),
      "HTTP/1.1\r\n"
      "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-excel, "
      "application/vnd.ms-powerpoint, application/msword, application/QVOD, */*\r\n"
      "Accept-Language: zh-cn\r\n"
      "UA-CPU: x86\r\n"
      "Accept-Encoding: gzip,deflate\r\n"
      "User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; windows NT 5.1; .NET CLR 1.1.4222; .NET CLR "
      "2.0.50727)\r\n"
      "Host: %s:%d\r\nConnection: Keep-Alive\r\n\r\n",
      host, port & 0xFFFF);
  if (n < 0 || static_cast<size_t>(n) >= sizeof(tail_)) {  // cannot happen with a 63-character host
    tail_[0] = '\0';
    return 0;
  }
  tail_length_ = n;
  return 1;
}

int CAPPacket::BuildGet(const char* cgi, char* out, size_t capacity, int* length) const {
  if (!cgi) return 0;
  // Never appends the header tail, and puts each credential in twice under two names.
  return FormatLine(false, out, capacity, length, "GET %s?user=%s&pwd=%s&loginuse=%s&loginpas=%s&",
                    cgi, UserValue(), PasswordValue(), UserValue(), PasswordValue());
}

int CAPPacket::BuildCgi(const char* cgi, char* out, size_t capacity) const {
  if (!cgi || !out) return 0;
  const size_t n = strlen(cgi);
  // Room for the cgi, '?' and NUL: a 10-character cgi needs a capacity of 12.
  if (n + 2 > capacity) return 0;
  memcpy(out, cgi, n);
  out[n] = '?';
  out[n + 1] = '\0';
  return 1;
}

int CAPPacket::BuildCommand(int, const void*, int, char*, size_t, int*) { return 0; }

const char* CAPPacket::FindKey(const char* answer, const char* key) {
  if (!answer || !key || !*key) return nullptr;
  // A key that begins with a separator (" num=") carries its own boundary.
  const bool needs_boundary = IsKeyChar(key[0]);
  // The search resumes one character on, so overlapping places are found. With a boundary, "num="
  // inside "xnum=5" is passed over and the next occurrence is tried.
  for (const char* at = strstr(answer, key); at; at = strstr(at + 1, key)) {
    if (needs_boundary && at != answer && IsKeyChar(at[-1])) continue;
    // The first accepted occurrence decides. PastKey only moves past extra blanks after a blank in
    // the key.
    return PastKey(at, key);
  }
  return nullptr;
}

void CAPPacket::QuotedValueAt(const char* value, char* out, size_t capacity) {
  if (value && out && capacity) DelimitedValueAt(value, '"', out, capacity);
}

void CAPPacket::PlainValueAt(const char* value, char* out, size_t capacity) {
  if (value && out && capacity) CopyValue(value, ';', out, capacity);
}

int CAPPacket::IntValueAt(const char* value, int32_t* out) {
  if (!value || !out) return 0;
  // At most kIntValueMax characters are read, so longer digit strings are cut.
  char text[kIntValueMax + 1] = {};
  CopyValue(value, ';', text, sizeof(text));
  // Empty text counts as absent. Any other text counts as present, with non-digits parsing as 0,
  // and only the low 32 bits are kept, so 4294967295 stores -1.
  if (text[0] == '\0') return 0;
  const long long number = strtoll(text, nullptr, 10);
  *out = static_cast<int32_t>(static_cast<uint32_t>(number));
  return 1;
}

int CAPPacket::GetQuotedValue(const char* answer, const char* key, char* out, size_t capacity) {
  if (!out || capacity == 0) return 0;
  const char* value = FindKey(answer, key);
  // A found key returns 1 even when the value is not quoted and out is unchanged.
  if (!value) return 0;
  DelimitedValueAt(value, '"', out, capacity);
  return 1;
}

int CAPPacket::GetSingleQuotedValue(const char* answer, const char* key, char* out,
                                    size_t capacity) {
  if (!out || capacity == 0) return 0;
  const char* value = FindKey(answer, key);
  if (!value) return 0;
  DelimitedValueAt(value, '\'', out, capacity);
  return 1;
}

int CAPPacket::GetValue(const char* answer, const char* key, char* out, size_t capacity) {
  if (!out || capacity == 0) return 0;
  const char* value = FindKey(answer, key);
  if (!value) return 0;
  CopyValue(value, ';', out, capacity);
  return 1;
}

int CAPPacket::GetIntValue(const char* answer, const char* key, int32_t* out) {
  if (!out) return 0;
  return IntValueAt(FindKey(answer, key), out);
}

bool CAPPacket::HasControlChar(const char* text, size_t n) {
  if (!text) return false;
  for (size_t i = 0; i < n; ++i) {
    // Only bytes below 0x20 count; DEL and bytes from 0x80 pass.
    if (static_cast<unsigned char>(text[i]) < 0x20) return true;
  }
  return false;
}

std::string CAPPacket::EncodeValue(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Only these four characters are escaped. '%' is among them so a literal percent is not read
    // as an escape: "a b&c" becomes "a%20b%26c".
    switch (c) {
      case ' ': out += "%20"; break;
      case '&': out += "%26"; break;
      case '#': out += "%23"; break;
      case '%': out += "%25"; break;
      default: out += c; break;
    }
  }
  return out;
}

int CAPPacket::FormatRequest(char* out, size_t capacity, int* length, const char* format,
                             ...) const {
  va_list args;
  va_start(args, format);
  // The tail is appended only when http_ is nonzero.
  const int result = FormatLineV(http_ != 0, out, capacity, length, format, args);
  va_end(args);
  return result;
}

int CAPPacket::FormatLine(bool with_tail, char* out, size_t capacity, int* length,
                          const char* format, ...) const {
  va_list args;
  va_start(args, format);
  const int result = FormatLineV(with_tail, out, capacity, length, format, args);
  va_end(args);
  return result;
}

int CAPPacket::FormatLineV(bool with_tail, char* out, size_t capacity, int* length,
                           const char* format, va_list args) const {
  if (!out || !length || !format) return 0;
  if (with_tail && tail_length_ == 0) {
    DebugPrint("CAPPacket: no HTTP header for this host; request refused");
    return 0;
  }
  va_list again;
  va_copy(again, args);
  // This first pass only measures. It uses up args, hence the copy for the second pass.
  const int n = vsnprintf(nullptr, 0, format, args);
  if (n < 0) {
    va_end(again);
    return 0;
  }
  const size_t tail = with_tail ? static_cast<size_t>(tail_length_) : 0;
  const size_t total = static_cast<size_t>(n) + tail;
  // Example: a 100-byte line with a 300-byte tail needs a capacity of at least 401.
  if (total + 1 > capacity) {
    va_end(again);
    DebugPrint("CAPPacket: request of %zu bytes does not fit %zu; refused", total, capacity);
    return 0;
  }
  // Formatting into a scratch string leaves out untouched whenever the request is refused.
  std::string line(static_cast<size_t>(n) + 1, '\0');
  vsnprintf(line.data(), line.size(), format, again);
  va_end(again);
  // Only the formatted line is checked, not the tail's own CR LF pairs.
  if (HasControlChar(line.data(), static_cast<size_t>(n))) {
    DebugPrint("CAPPacket: request holds a control character; refused");
    return 0;
  }
  // out receives the line, then the tail, then a NUL; *length does not count the NUL.
  memcpy(out, line.data(), static_cast<size_t>(n));
  memcpy(out + n, tail_, tail);
  out[total] = '\0';
  *length = static_cast<int>(total);
  return 1;
}
