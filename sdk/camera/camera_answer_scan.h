// Reading camera answers into records. Plain keys go through the extractors
// of CAPPacket one by one; indexed keys ("record_name0[12]=", "alarmcam[2][3]=")
// are read by one pass over the answer, so a list of thousands of entries
// costs one scan rather than one search of the whole answer per value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

enum class AnswerValue : uint8_t {
  kNumber,  // the text up to ';' as a signed decimal (GetIntValue)
  kQuoted,  // the text between double quotes (GetQuotedValue)
};

// One plain answer key and the record field it fills.
struct AnswerKey {
  const char* key;  // with its "="
  uint16_t offset;
  uint16_t text_size;  // 0 for a number
  bool required;       // a missing one drops the record
};

#define QVT_ANS_NUM(T, f, key, req) \
  AnswerKey { key "=", static_cast<uint16_t>(offsetof(T, f)), 0, req }
#define QVT_ANS_TEXT(T, f, key, req)                                    \
  AnswerKey {                                                           \
    key "=", static_cast<uint16_t>(offsetof(T, f)),                     \
        static_cast<uint16_t>(sizeof(T::f)), req                        \
  }

// Reads the keys in order into `record`. A number counts as found when its
// text is not empty, a text whenever its key is there. 0 at the first
// required key that is missing (fields read so far stay filled), else 1.
int ReadAnswerKeys(const char* answer, void* record, std::span<const AnswerKey> keys);

// One indexed answer key: `stem`, one or two indexes in brackets written in
// plain decimal, then `tail` ("=", or " =" where the device puts a blank
// before the "="). Entry (i, j) of the field lies at
// offset + i * stride[0] + j * stride[1].
struct IndexedAnswerKey {
  const char* stem;
  const char* tail;
  AnswerValue kind;
  uint8_t dimensions;  // 1 or 2
  uint16_t text_size;  // kQuoted: bytes of the field
  uint32_t offset;
  uint32_t stride[2];
  uint32_t limit[2];  // indexes below these are read; limit[0] may be lowered per call
};

// Fills every indexed field present in `answer` whose indexes lie below the
// limits, each from the first occurrence of its key, exactly as the
// extractors would one key at a time (same key boundaries and value rules).
// `first_limit` replaces limit[0] of every key when it is not negative
// (the entry count of a list, already capped by the caller). One pass.
void ScanIndexedKeys(const char* answer, void* record, std::span<const IndexedAnswerKey> keys,
                     int first_limit = -1);
