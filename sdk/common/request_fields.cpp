/*
 * Writes a CGI request body into a caller's fixed char array. Printf and Append both check the
 * remaining room before keeping a piece, so the body always ends in a NUL and never passes its
 * capacity. Fields walks a RequestField table over a raw record and writes each key= followed by a
 * 32-bit number or a bounded text value; text values are escaped unless an encoded field already
 * holds well-formed percent-encoding. After any failure ok_ stays false and later calls do
 * nothing.
 */
#include "sdk/common/request_fields.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "base/log.h"
#include "sdk/common/cap_packet.h"

RequestWriter::RequestWriter(char* body, size_t capacity, Unended unended)
    : body_(body), capacity_(capacity), unended_(unended), ok_(body && capacity > 0) {
  // The body is an empty string from the start, so text() can be read even when the first piece
  // fails.
  if (ok_) body_[0] = '\0';
}

void RequestWriter::Fail() {
  ok_ = false;
  // Cuts the body back to its last whole piece, since a vsnprintf that ran out of room has already
  // written a truncated tail past length_.
  if (body_ && capacity_ > 0) body_[length_] = '\0';
}

void RequestWriter::Printf(const char* format, ...) {
  if (!ok_) return;
  va_list args;
  va_start(args, format);
  const int n = vsnprintf(body_ + length_, capacity_ - length_, format, args);
  va_end(args);
  // vsnprintf returns the length it wanted, not the length it wrote; n equal to the room means the
  // NUL displaced the last character. With room 10 and n 10, the piece is refused.
  if (n < 0 || length_ + static_cast<size_t>(n) >= capacity_) {
    Fail();
    return;
  }
  length_ += static_cast<size_t>(n);
}

std::optional<size_t> RequestWriter::TextLength(const char* text, size_t field_size) {
  const size_t n = strnlen(text, field_size);
  // A length equal to the field width means the field holds no NUL.
  if (n == field_size && unended_ == Unended::kRefuse) {
    DebugPrint("request: a text field without its end; refused");
    Fail();
    return std::nullopt;
  }
  return n;
}

void RequestWriter::Text(const char* text, size_t field_size) {
  if (const auto n = TextLength(text, field_size)) Value(text, *n);
}

namespace {

// Only unreserved characters and %XX escapes: nothing a request could
// read as a separator.
bool IsPercentEncoded(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') continue;
    // Both hex digits must lie inside the text: "%41" passes, but "a%2" fails because the '%' has
    // only one character after it.
    if (c == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      i += 2;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

void RequestWriter::EncodedText(const char* text, size_t field_size) {
  const auto n = TextLength(text, field_size);
  if (!n) return;
  if (IsPercentEncoded(std::string_view(text, *n))) {
    Append(text, *n);
  } else {
    Value(text, *n);
  }
}

void RequestWriter::Value(const char* text, size_t n) {
  const std::string value = CAPPacket::EncodeValue(std::string_view(text, n));
  Append(value.data(), value.size());
}

void RequestWriter::Append(const char* text, size_t n) {
  if (!ok_) return;
  // The >= keeps one byte for the NUL: with capacity 8 and length 5, at most 2 bytes fit.
  if (length_ + n >= capacity_) {
    Fail();
    return;
  }
  memcpy(body_ + length_, text, n);
  length_ += n;
  body_[length_] = '\0';
}

void RequestWriter::Fields(std::span<const RequestField> fields, const void* record, const char* first) {
  const auto* bytes = static_cast<const char*>(record);
  const char* separator = first;
  for (const RequestField& field : fields) {
    Printf("%s%s=", separator, field.key);
    separator = "&";
    // text_size 0 marks a number field, so encoded is only looked at for text fields.
    if (field.text_size && field.encoded) {
      EncodedText(bytes + field.offset, field.text_size);
    } else if (field.text_size) {
      Text(bytes + field.offset, field.text_size);
    } else {
      int32_t value;
      // memcpy reads the int32 even when the field is not aligned within the record.
      memcpy(&value, bytes + field.offset, sizeof(value));
      Printf("%d", value);
    }
  }
}

int WriteFieldBody(const char* cgi, std::span<const RequestField> fields, const void* record, char* body,
                   size_t capacity, RequestWriter::Unended unended) {
  RequestWriter out(body, capacity, unended);
  out.Printf("%s?", cgi);
  out.Fields(fields, record);
  if (!out.ok()) DebugPrint("%s: request body does not fit; refused", cgi);
  return out.ok() ? 1 : 0;
}
