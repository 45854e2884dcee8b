// Command text base shared by the camera and WVR request builders: keeps the
// credentials and the HTTP header tail of LAN links, writes request lines and
// reads key=value fields out of device answers.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// User and password fields keep the 63 characters the login record allows.
constexpr size_t kPacketCredentialSize = 64;
// Host texts of the HTTP tail: 63 characters, as in the login record.
constexpr size_t kPacketHostMax = 63;
// The fixed tail texts take 376 bytes; with the longest host and port
// (444 bytes in all) the tail stays below this.
constexpr size_t kHttpTailCapacity = 512;
// Longest value the integer extractor reads.
constexpr size_t kIntValueMax = 255;

class CAPPacket {
 public:
  CAPPacket() = default;
  virtual ~CAPPacket() = default;
  CAPPacket(const CAPPacket&) = delete;
  CAPPacket& operator=(const CAPPacket&) = delete;

  // Stores the credentials sent with every request. 1 when both fit their
  // fields (63 characters); else 0 and both stay empty, so no request goes
  // out with a silently shortened password.
  int SetUser(const char* user, const char* password);
  // Builds the HTTP header tail for host:port (the low 16 bits of the port).
  // 1 when built; 0 for a null or over-long host or one holding a control
  // character: the tail then stays empty and every request is refused while
  // the HTTP flag is set.
  int SetHost(const char* host, int port);

  // Set by the LAN links right after construction: every request text then
  // gets the HTTP header tail.
  void SetHttpFlag(int on) { http_ = on ? 1 : 0; }
  int HttpFlag() const { return http_; }
  const char* User() const { return user_; }
  const char* Password() const { return password_; }
  // The credentials as request values (EncodeValue).
  const char* UserValue() const { return user_value_.c_str(); }
  const char* PasswordValue() const { return password_value_.c_str(); }
  const char* HttpTail() const { return tail_; }
  int HttpTailLength() const { return tail_length_; }

  // "GET <cgi>?user=..&pwd=..&loginuse=..&loginpas=..&" into `out`; 1 when
  // written, 0 when it does not fit `capacity` or holds a control character.
  int BuildGet(const char* cgi, char* out, size_t capacity, int* length) const;
  // "<cgi>?" into `out`: the body of a command without arguments. 1 when
  // written, 0 when it does not fit.
  int BuildCgi(const char* cgi, char* out, size_t capacity) const;
  // The finished request for a command code. The base builds nothing (0);
  // the derived builders return 1 with the text and its length (without the
  // NUL), or 0 with neither output touched.
  virtual int BuildCommand(int code, const void* record, int length, char* out, size_t capacity,
                           int* out_length);

  // Key lookup shared by the extractors. A key includes its "=" and matches
  // only where it begins a field: at the start of the answer or after a
  // character that cannot be part of a key (blank, ';', newline, quote, '&'
  // ...), so "port=" is not found inside "ddns_proxy_port=". A blank in the
  // key also takes any further white space of the answer. Returns the first
  // character after the key, or null when the key is absent.
  static const char* FindKey(const char* answer, const char* key);
  // Key characters: ASCII letters and digits, '_', '[' and ']'.
  static constexpr bool IsKeyChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '[' || c == ']';
  }

  // The four extractors. Each returns 0 and leaves the output untouched when
  // the key is absent (or the output is null or has no room at all).
  // Text extractors return 1 whenever the key is found; the output changes
  // only when a non-empty value follows, cut to capacity - 1 characters.
  //   quoted: the text between a '"' right after the key and the next '"'
  //   single-quoted: the same with '\''
  //   value: the text up to the next ';' (or the end of the answer)
  static int GetQuotedValue(const char* answer, const char* key, char* out, size_t capacity);
  static int GetSingleQuotedValue(const char* answer, const char* key, char* out, size_t capacity);
  static int GetValue(const char* answer, const char* key, char* out, size_t capacity);
  // The text up to the next ';' (at most 255 characters) as a decimal number:
  // leading blanks and a sign allowed, conversion stops at the first
  // non-digit, 0 when there is no digit. 1 when that text is not empty; 0
  // (output untouched) when it is. A value of 2^31 or more keeps its low 32
  // bits, so unsigned fields read back what the device sent.
  static int GetIntValue(const char* answer, const char* key, int32_t* out);

  // The same readers applied at a value position (the first character after
  // a key), for callers that locate keys themselves, such as a one-pass list
  // scan. Same results and output rules as the extractors above.
  static void QuotedValueAt(const char* value, char* out, size_t capacity);
  static void PlainValueAt(const char* value, char* out, size_t capacity);
  static int IntValueAt(const char* value, int32_t* out);

  template <size_t N>
  static int GetQuotedValue(const char* answer, const char* key, char (&out)[N]) {
    return GetQuotedValue(answer, key, out, N);
  }
  template <size_t N>
  static int GetSingleQuotedValue(const char* answer, const char* key, char (&out)[N]) {
    return GetSingleQuotedValue(answer, key, out, N);
  }
  template <size_t N>
  static int GetValue(const char* answer, const char* key, char (&out)[N]) {
    return GetValue(answer, key, out, N);
  }

  // Whether the first `n` bytes hold CR, LF or any other byte below 0x20.
  static bool HasControlChar(const char* text, size_t n);

  // A text as it goes into a request as the value of a key: a blank, "&",
  // "#" and "%" become %20, %26, %23 and %25, since each would end the
  // request line, start another argument, start a fragment or read as an
  // escape; every other byte stays as it is (a control character then has
  // the whole request refused). A device reads the value back whole.
  static std::string EncodeValue(std::string_view text);

 protected:
  // Formats one request line, appends the HTTP tail when the flag is set and
  // writes the whole text into `out` with its length. Refused (0, `out` and
  // `length` untouched) when the text with its NUL would not fit `capacity`,
  // when the line holds a control character (a value must never add a line
  // to an HTTP request), or when HTTP is on without a valid tail.
  int FormatRequest(char* out, size_t capacity, int* length, const char* format, ...) const
      __attribute__((format(printf, 5, 6)));

 private:
  int FormatLine(bool with_tail, char* out, size_t capacity, int* length, const char* format,
                 ...) const __attribute__((format(printf, 6, 7)));
  int FormatLineV(bool with_tail, char* out, size_t capacity, int* length, const char* format,
                  va_list args) const __attribute__((format(printf, 6, 0)));

  int http_ = 0;
  char user_[kPacketCredentialSize] = {};
  char password_[kPacketCredentialSize] = {};
  std::string user_value_;
  std::string password_value_;
  char tail_[kHttpTailCapacity] = {};
  int tail_length_ = 0;
};
