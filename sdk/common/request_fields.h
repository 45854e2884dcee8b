// Request bodies of both clients: a command's key=value list is a table of
// record fields and the keys they go out under, written by one writer into
// a fixed body area that it never writes past.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// One key=value pair: the record field and its key.
struct RequestField {
  const char* key;
  uint16_t offset;
  uint16_t text_size;  // 0: a signed 32-bit number
  // The text already holds a percent-encoded value (the camera's Wi-Fi
  // password): it goes out unchanged, so the camera decodes it once.
  bool encoded = false;
};

// Field-list entries: the record field (or element `i` of an array field)
// and the key it goes out under.
#define QVT_I32(T, f, key) RequestField{key, static_cast<uint16_t>(offsetof(T, f)), 0}
#define QVT_I32_AT(T, f, i, key) \
  RequestField{key, static_cast<uint16_t>(offsetof(T, f) + (i) * sizeof(int32_t)), 0}
#define QVT_TEXT(T, f, key) \
  RequestField{key, static_cast<uint16_t>(offsetof(T, f)), static_cast<uint16_t>(sizeof(T::f))}
#define QVT_ENCODED_TEXT(T, f, key) \
  RequestField{key, static_cast<uint16_t>(offsetof(T, f)), static_cast<uint16_t>(sizeof(T::f)), true}

class RequestWriter {
 public:
  // What a text field that fills its width without a NUL gives: its whole
  // width (the camera's rule), or a refused body (the recorder's).
  enum class Unended { kWholeWidth, kRefuse };

  RequestWriter(char* body, size_t capacity, Unended unended = Unended::kWholeWidth);

  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // A text field as a request value: up to its NUL or the end of the
  // field, never beyond.
  void Text(const char* text, size_t field_size);
  // A text field holding a percent-encoded value, written unchanged; one
  // that is not well-formed percent-encoding is escaped like any text.
  void EncodedText(const char* text, size_t field_size);
  // `n` bytes as a request value (CAPPacket::EncodeValue).
  void Value(const char* text, size_t n);
  void Append(const char* text, size_t n);
  // The pairs of `fields` read from `record`, "&" between them; `first`
  // goes in front of the first pair.
  void Fields(std::span<const RequestField> fields, const void* record, const char* first = "");

  // Whether everything fitted (and no text was refused). A piece that does
  // not fit leaves the body at its last whole piece.
  bool ok() const { return ok_; }
  const char* text() const { return body_; }

 private:
  void Fail();
  // A text field's length up to its NUL or its end; nothing (and the body
  // refused) for one that fills its width where that is refused.
  std::optional<size_t> TextLength(const char* text, size_t field_size);

  char* body_;
  size_t capacity_;
  size_t length_ = 0;
  Unended unended_;
  bool ok_;
};

// "<cgi>?" and the pairs of `fields`: 1 when the body was written, 0 when
// it was refused (logged with the CGI's name).
int WriteFieldBody(const char* cgi, std::span<const RequestField> fields, const void* record, char* body,
                   size_t capacity, RequestWriter::Unended unended = RequestWriter::Unended::kWholeWidth);
