/*
 * Reads HTTP answers over a CAPTcpClientSocket through a private input buffer `in_`, whose unread
 * bytes lie between `in_begin_` and `in_end_`. Each ReadResponse overload wraps its destination in
 * a BodySink (a fixed char buffer or a growing vector) and calls ReadAnswer. ReadAnswer collects
 * header lines with ReadLine, then reads the body by Content-Length with ReadBody or by chunks
 * with ReadChunked. Every read takes buffered bytes first and refills through ReceiveSome, which
 * counts timed-out waits and enforces deadlines. Connect clears the buffer, so bytes left from an
 * earlier connection never reach a new answer.
 */
#include "sdk/common/http_client.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/log.h"

namespace {

// True only for the empty line that ends a header block or a chunk's data.
bool IsLineEnd(const char* line) { return strcmp(line, "\r\n") == 0 || strcmp(line, "\n") == 0; }

// The value of header `name` (with its colon) when `line` is that header.
const char* HeaderValue(const char* line, const char* name) {
  const size_t n = strlen(name);
  // Case-insensitive. The returned value keeps its leading blanks, which the parsers skip.
  return strncasecmp(line, name, n) == 0 ? line + n : nullptr;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineTail(char c) { return c == '\0' || c == '\r' || c == '\n' || IsBlank(c); }

// Decimal Content-Length: blanks, at least one digit, then only blanks and
// the line end. Values past 2^62 are clamped: they are refused as too large.
bool ParseLength(const char* text, uint64_t* value) {
  while (IsBlank(*text)) ++text;
  if (*text < '0' || *text > '9') return false;
  uint64_t v = 0;
  // The clamp keeps `v * 10` from overflowing: any longer number stays at 2^62 and then exceeds
  // every body limit. "12abc" is refused because 'a' is not a line tail.
  for (; *text >= '0' && *text <= '9'; ++text) v = std::min<uint64_t>(v * 10 + (*text - '0'), 1ull << 62);
  while (IsBlank(*text)) ++text;
  if (!IsLineTail(*text)) return false;
  *value = v;
  return true;
}

// Hexadecimal chunk size, optionally followed by ";extensions".
bool ParseChunkSize(const char* text, uint64_t* value) {
  while (IsBlank(*text)) ++text;
  uint64_t v = 0;
  int digits = 0;
  for (;; ++text, ++digits) {
    int d;
    if (*text >= '0' && *text <= '9') d = *text - '0';
    else if (*text >= 'a' && *text <= 'f') d = *text - 'a' + 10;
    else if (*text >= 'A' && *text <= 'F') d = *text - 'A' + 10;
    else break;
    v = std::min<uint64_t>(v * 16 + d, 1ull << 62);
  }
  // Example: "1a;name=x\r\n" gives 26. A line with no hex digit, or with other text after the
  // digits, is refused.
  if (digits == 0 || (*text != ';' && !IsLineTail(*text))) return false;
  *value = v;
  return true;
}

}  // namespace

CHttpClient::CHttpClient(qvt::Clock* clock)
    : socket_(clock), clock_(clock ? *clock : qvt::DefaultClock()) {}

CHttpClient::~CHttpClient() { Close(); }

int CHttpClient::Connect(char* host, size_t host_capacity, int port) {
  // Drops bytes buffered from the previous connection.
  ResetInput();
  return socket_.Connect(host, host_capacity, port);
}

int CHttpClient::Send(const void* request, int length) { return socket_.Send(request, length); }

// May run on another thread during an exchange: the input buffer belongs to
// the exchanging thread and is reset by its next Connect.
void CHttpClient::Close() { socket_.Close(); }

int CHttpClient::ReceiveSome(uint8_t* dest, size_t size, int* waits, Deadline line_deadline) {
  // Capped so the count fits the socket's int length.
  const int want = static_cast<int>(std::min<size_t>(size, INT_MAX));
  for (;;) {
    if (*waits <= 0) return 0;
    qvt::Duration limit = kReadWait;
    if (line_deadline) {
      const qvt::Duration left = *line_deadline - clock_.Now();
      // The per-receive wait is shortened to what is left before the deadline, so a deadline is
      // never overshot by a full kReadWait.
      if (left <= qvt::Duration::zero()) return kLineTimeout;
      limit = std::min(limit, left);
    }
    const int n = socket_.RecvFor(dest, want, limit);
    if (n >= 0) return n;
    if (n != CAPTcpClientSocket::kRecvTimeout) return kSocketError;
    if (line_deadline && clock_.Now() >= *line_deadline) return kLineTimeout;
    DebugPrint("---------------------http socket read timeout");
    // Each timed-out wait uses one of the caller's waits; once they are gone, 0 is returned as if
    // nothing more will come.
    --*waits;
  }
}

int CHttpClient::ReadLine(char* line, Deadline block_deadline) {
  // The line limit also bounds the waits: a peer that stops mid-header is
  // given up after kLineLimit, not after every byte's waits.
  auto deadline = clock_.Now() + kLineLimit;
  if (block_deadline) deadline = std::min(deadline, *block_deadline);
  size_t stored = 0;
  for (;;) {
    if (in_begin_ == in_end_) {
      ResetInput();
      int waits = kLineWaits;
      const int n = ReceiveSome(in_, sizeof(in_), &waits, deadline);
      if (n < 0) return n;
      if (n == 0) break;
      in_end_ = static_cast<size_t>(n);
    }
    const uint8_t* start = in_ + in_begin_;
    const size_t held = in_end_ - in_begin_;
    const auto* newline = static_cast<const uint8_t*>(memchr(start, '\n', held));
    const size_t take = newline ? static_cast<size_t>(newline - start) + 1 : held;
    // A line longer than kLineCapacity - 1 is cut but still consumed up to its newline, so the
    // next read starts at the next line. The caller's buffer must hold kLineCapacity bytes.
    const size_t keep = std::min(take, kLineCapacity - 1 - stored);
    memcpy(line + stored, start, keep);
    stored += keep;
    in_begin_ += take;
    if (newline) break;
    if (clock_.Now() > deadline) return kLineTimeout;
  }
  // A close or used-up waits mid-line returns the partial line; 0 only when nothing was read.
  line[stored] = '\0';
  return static_cast<int>(stored);
}

int64_t CHttpClient::ReadBody(uint8_t* dest, uint64_t count) {
  // The waits are shared across the whole body, not given per receive.
  int waits = kBodyWaits;
  uint64_t done = 0;
  while (done < count) {
    const uint64_t left = count - done;
    if (in_begin_ < in_end_) {
      const size_t take = static_cast<size_t>(std::min<uint64_t>(left, in_end_ - in_begin_));
      // A null `dest` discards the bytes, which draining an unwanted body uses.
      if (dest) memcpy(dest + done, in_ + in_begin_, take);
      in_begin_ += take;
      done += take;
      continue;
    }
    ResetInput();
    // Large bodies go straight to their destination; the rest is buffered.
    const bool direct = dest && left >= sizeof(in_);
    const int n = direct ? ReceiveSome(dest + done, left, &waits, std::nullopt)
                         : ReceiveSome(in_, sizeof(in_), &waits, std::nullopt);
    // 0 (waits used up) or a negative error is passed on; the caller sees no partial count.
    if (n <= 0) return n;
    if (direct) {
      done += static_cast<uint64_t>(n);
    } else {
      in_end_ = static_cast<size_t>(n);
    }
  }
  return static_cast<int64_t>(count);
}

namespace {

// Sinks cap their room here so every body length fits the int these readers return.
constexpr uint64_t kIntMax = INT_MAX;

}  // namespace

int CHttpClient::ReadResponse(char* header, size_t header_capacity, char* body,
                              size_t body_capacity) {
  if (!body || body_capacity == 0) return kBadAnswer;
  struct Fixed final : BodySink {
    char* body;
    uint64_t room;
    // One byte is held back for the NUL. With capacity 1, room is 0 and any non-empty body is too
    // large.
    Fixed(char* b, size_t capacity) : body(b), room(std::min<uint64_t>(capacity - 1, kIntMax)) {}
    char* Room(uint64_t total) override { return total <= room ? body : nullptr; }
    uint64_t Limit() const override { return room; }
  } sink(body, body_capacity);
  body[0] = '\0';
  return ReadAnswer(header, header_capacity, sink);
}

int CHttpClient::ReadResponse(char* header, size_t header_capacity, std::vector<char>* body,
                              size_t body_limit) {
  if (!body) return kBadAnswer;
  struct Growing final : BodySink {
    std::vector<char>* body;
    uint64_t room;
    Growing(std::vector<char>* b, size_t limit) : body(b), room(std::min<uint64_t>(limit, kIntMax)) {}
    char* Room(uint64_t total) override {
      if (total > room) return nullptr;
      // One extra byte for the NUL; earlier chunks survive the resize.
      body->resize(static_cast<size_t>(total) + 1);
      return body->data();
    }
    uint64_t Limit() const override { return room; }
  } sink(body, body_limit);
  // The vector always holds at least a terminator, and a failed read resets it to one.
  body->assign(1, '\0');
  const int n = ReadAnswer(header, header_capacity, sink);
  if (n <= 0) body->assign(1, '\0');
  return n;
}

int CHttpClient::ReadAnswer(char* header, size_t header_capacity, BodySink& body) {
  if (!header || header_capacity == 0) return kBadAnswer;
  header[0] = '\0';

  char line[kLineCapacity];
  size_t header_len = 0;
  bool chunked = false;
  bool have_length = false;
  bool bad_length = false;
  uint64_t content_length = 0;
  const auto header_deadline = clock_.Now() + kHeaderLimit;
  for (;;) {
    const int n = ReadLine(line, header_deadline);
    // Logged only when the whole header deadline has passed, not when a single line's limit did.
    if (n == kLineTimeout && clock_.Now() >= header_deadline) {
      DebugPrint("http: answer header still incomplete after %lld s; answer refused",
                 static_cast<long long>(kHeaderLimit.count()));
    }
    if (n < 0) return n;
    // A close before the empty line ends the header with what arrived.
    if (n == 0) break;
    // The header text is informative only; what does not fit is cut.
    const size_t keep = std::min<size_t>(static_cast<size_t>(n), header_capacity - 1 - header_len);
    memcpy(header + header_len, line, keep);
    header_len += keep;
    header[header_len] = '\0';
    if (const char* value = HeaderValue(line, "Content-Length:")) {
      have_length = ParseLength(value, &content_length);
      // The last Content-Length wins; a valid one after a bad one clears the error.
      bad_length = !have_length;
    } else if (const char* value = HeaderValue(line, "Transfer-Encoding:")) {
      if (strstr(value, "chunked")) chunked = true;
    }
    if (IsLineEnd(line)) break;
  }

  // Chunked transfer takes precedence over any Content-Length.
  if (chunked) return ReadChunked(body);
  if (bad_length) return kBadAnswer;
  if (!have_length || content_length == 0) return 0;
  char* dest = body.Room(content_length);
  if (!dest) {
    // A body of at most kDrainLimit bytes is read off and dropped, so the next answer on this
    // connection starts at its header.
    if (content_length <= kDrainLimit) ReadBody(nullptr, content_length);
    return kTooLarge;
  }
  const int64_t n = ReadBody(reinterpret_cast<uint8_t*>(dest), content_length);
  if (n <= 0) {
    // No partial body is left on a failed read.
    dest[0] = '\0';
    return static_cast<int>(n);
  }
  // Room holds content_length + 1 bytes in both sinks, so this index is in range.
  dest[n] = '\0';
  return static_cast<int>(n);
}

int CHttpClient::ReadChunked(BodySink& body) {
  char line[kLineCapacity];
  uint64_t total = 0;     // bytes stored in the body
  uint64_t announced = 0;  // bytes of every chunk so far
  bool too_large = false;
  auto fail = [&](int result) {
    // Room(0) always fits, so the fail path empties the body in both sinks.
    if (char* dest = body.Room(0)) dest[0] = '\0';
    return result;
  };
  for (;;) {
    int n = ReadLine(line);
    if (n <= 0) return fail(n);
    uint64_t size;
    if (!ParseChunkSize(line, &size)) return fail(kBadAnswer);
    if (size == 0) {
      // Trailer lines up to the empty line; a close there loses nothing.
      const auto trailer_deadline = clock_.Now() + kHeaderLimit;
      do {
        n = ReadLine(line, trailer_deadline);
        if (n < 0) return fail(n);
      } while (n > 0 && !IsLineEnd(line));
      break;
    }
    announced += size;
    // `too_large` stays set once reached, so later chunks are only drained. Example: a limit of 6
    // with chunks of 5 and 3 sets it at 8.
    if (announced > body.Limit()) too_large = true;
    if (too_large) {
      // Read off what is reasonable, then refuse the answer.
      if (announced > kDrainLimit) return fail(kTooLarge);
      if (ReadBody(nullptr, size) <= 0) return fail(kTooLarge);
    } else {
      char* dest = body.Room(announced);
      if (!dest) return fail(kTooLarge);
      // Each chunk is appended at `total`, after the earlier ones; Room(announced) has already
      // made space for it.
      const int64_t got = ReadBody(reinterpret_cast<uint8_t*>(dest) + total, size);
      if (got <= 0) return fail(static_cast<int>(got));
      total += size;
    }
    n = ReadLine(line);
    if (n <= 0) return fail(n);
    // Each chunk's data must be followed by its own line end.
    if (!IsLineEnd(line)) return fail(kBadAnswer);
  }
  if (too_large) return fail(kTooLarge);
  // Example: chunks of 5 and 3 give total 8, a NUL at index 8, and a return of 8.
  char* dest = body.Room(total);
  dest[total] = '\0';
  return static_cast<int>(total);
}
