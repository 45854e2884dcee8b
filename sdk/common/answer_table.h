// Reading a device's key=value answer into a fixed record, for both
// clients. An AnswerReader makes one pass over the answer and notes where each
// key stands; a table of AnswerItems says which key fills which field. Keys
// are found exactly as CAPPacket::FindKey finds them (the first place where
// the key begins a field) and values are read as its extractors read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

enum class AnswerKind : uint8_t {
  kInt,        // the text up to ';' as a signed decimal; present when not empty
  kText,       // the text between double quotes, cut to the field
  kQuotedInt,  // a decimal between double quotes
  kMac,        // "xx:xx:xx:xx:xx:xx" between double quotes into six bytes
};

// How an item's key is completed.
enum class AnswerIndex : uint8_t {
  kNone,      // the key as it stands
  kElement,   // "%d": element 0..count-1 of an array field
  kSchedule,  // "%s": schedule word sun_0 .. sat_2 of a 21-word field
  kEntry,     // "%d": the entry the caller reads (AnswerReader::Read's `entry`)
  kGrid,      // "%d" twice: the caller's entry, then element 0..count-1
};

struct AnswerItem {
  const char* key;  // with its "="
  AnswerKind kind;
  uint32_t offset;  // of the field (of its first element)
  uint32_t size;    // bytes of the field (of one element)
  AnswerIndex index = AnswerIndex::kNone;
  uint32_t count = 1;   // elements of an array field
  bool required = true;  // a missing one makes the record incomplete
  uint32_t stride = 0;  // bytes from one element to the next (0: `size`)
};

// The 21 schedule words, three per day from Sunday.
constexpr int kAnswerScheduleWords = 21;

enum class AnswerRead {
  kStopAtMissing,  // the first missing required item ends the reading
  kReadAll,        // every item is read whatever is missing
};

class AnswerReader {
 public:
  // One pass over a NUL-terminated answer (null reads as empty). The answer
  // must outlive this object.
  explicit AnswerReader(const char* answer);

  // Where the value of `key` begins, as CAPPacket::FindKey finds it; null
  // when the key is absent.
  const char* Find(std::string_view key) const;
  // The extractors of CAPPacket on this answer: the same results.
  int GetIntValue(std::string_view key, int32_t* out) const;
  int GetQuotedValue(std::string_view key, char* out, size_t capacity) const;
  int GetValue(std::string_view key, char* out, size_t capacity) const;

  // Reads `items` into the record at `base`; `entry` completes the keys of
  // entry items. True when no required item was missing.
  bool Read(std::span<const AnswerItem> items, void* base, AnswerRead mode = AnswerRead::kStopAtMissing,
            int entry = 0) const;

 private:
  struct Place {
    const char* run;  // the key's characters
    int32_t next;     // the next place of the same characters, or -1
  };
  struct Chain {
    int32_t first;
    int32_t last;
  };
  bool ReadItem(const AnswerItem& item, uint8_t* base, int entry) const;

  const char* answer_;
  std::vector<Place> places_;
  std::unordered_map<std::string_view, Chain> chains_;
};
