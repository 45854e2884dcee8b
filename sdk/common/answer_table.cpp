/*
 * Turns a device's key=value answer into a fixed record. The constructor indexes the answer once:
 * each run of key characters that could be a key goes into places_, and chains_ links every place
 * of the same characters in answer order, so Find visits only the places of one name instead of
 * scanning the text. Find checks what the key has before and after its name against each place.
 * Read drives ReadItem over a table, which completes each item's key through KeyText and stores
 * the value at the item's offset.
 */
#include "sdk/common/answer_table.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sdk/common/cap_packet.h"

namespace {

// Indexed by the element number of a kSchedule item: element 4 completes the key with mon_1.
constexpr const char* kScheduleWords[kAnswerScheduleWords] = {
    "sun_0", "sun_1", "sun_2", "mon_0", "mon_1", "mon_2", "tue_0", "tue_1", "tue_2", "wed_0", "wed_1",
    "wed_2", "thu_0", "thu_1", "thu_2", "fri_0", "fri_1", "fri_2", "sat_0", "sat_1", "sat_2"};

bool IsAnswerBlank(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

// CAPPacket::IsKeyChar as a table, for the pass over whole answers.
class KeyChars {
 public:
  // Built once at namespace scope, so each character test in the constructor and in Find is one
  // array load.
  KeyChars() {
    for (int c = 0; c < 256; ++c) is_key_[c] = CAPPacket::IsKeyChar(static_cast<char>(c));
  }
  bool operator[](char c) const { return is_key_[static_cast<unsigned char>(c)]; }

 private:
  bool is_key_[256];
};
const KeyChars kKeyChar;

// A key completed by its index or word, in a buffer of its own.
class KeyText {
 public:
  // The key is cut to 95 characters, and a failed snprintf leaves it empty. A schedule element
  // past the 21 words gets an empty word. Example: kGrid key "a%d_%d=" with entry 2 and element 3
  // gives "a2_3=".
  KeyText(const AnswerItem& item, int entry, uint32_t element) {
    int n = 0;
    switch (item.index) {
      case AnswerIndex::kNone: n = snprintf(text_, sizeof(text_), "%s", item.key); break;
      case AnswerIndex::kElement: n = snprintf(text_, sizeof(text_), item.key, static_cast<int>(element)); break;
      case AnswerIndex::kSchedule:
        n = snprintf(text_, sizeof(text_), item.key, element < kAnswerScheduleWords ? kScheduleWords[element] : "");
        break;
      case AnswerIndex::kEntry: n = snprintf(text_, sizeof(text_), item.key, entry); break;
      case AnswerIndex::kGrid: n = snprintf(text_, sizeof(text_), item.key, entry, static_cast<int>(element)); break;
    }
    length_ = n < 0 ? 0 : std::min(static_cast<size_t>(n), sizeof(text_) - 1);
  }
  std::string_view view() const { return {text_, length_}; }

 private:
  char text_[96];
  size_t length_ = 0;
};

}  // namespace

AnswerReader::AnswerReader(const char* answer) : answer_(answer ? answer : "") {
  // Every run of key characters that begins a field and could be a key (an
  // '=' or a blank follows it), in the order of the answer.
  for (const char* p = answer_; *p;) {
    if (!kKeyChar[*p]) {
      ++p;
      continue;
    }
    // Runs are maximal, so a run begins at the start or after a non-key character; a run followed
    // by anything but '=' or a space is dropped, its characters already passed.
    const char* run = p;
    while (kKeyChar[*p]) ++p;
    if (*p != '=' && *p != ' ') continue;
    const std::string_view name(run, static_cast<size_t>(p - run));
    const int32_t index = static_cast<int32_t>(places_.size());
    places_.push_back({run, -1});
    // Example: for "a=1;b=2;a=3;" places_ holds a, b, a as 0, 1, 2; chain a becomes {0, 2} and
    // places_[0].next is 2. Keeping last makes each append constant time.
    auto [it, fresh] = chains_.try_emplace(name, Chain{index, index});
    if (!fresh) {
      places_[static_cast<size_t>(it->second.last)].next = index;
      it->second.last = index;
    }
  }
}

const char* AnswerReader::Find(std::string_view key) const {
  // A key is blanks, then key characters, then the rest ("=", " =", "= ").
  size_t lead = 0;
  while (lead < key.size() && !kKeyChar[key[lead]]) ++lead;
  size_t end = lead;
  while (end < key.size() && kKeyChar[key[end]]) ++end;
  if (end == lead) return nullptr;
  // Example: for " num=", lead is 1, name is "num", before is " " and tail is "=".
  const std::string_view name = key.substr(lead, end - lead);
  const std::string_view before = key.substr(0, lead);
  const std::string_view tail = key.substr(end);
  const auto it = chains_.find(name);
  if (it == chains_.end()) return nullptr;
  for (int32_t i = it->second.first; i >= 0; i = places_[static_cast<size_t>(i)].next) {
    // A run too close to the start for `before` is passed over. Chains keep answer order, so the
    // first place matching on both sides is the first match in the answer.
    const char* run = places_[static_cast<size_t>(i)].run;
    // What the key has in front of its name stands right before the run.
    if (static_cast<size_t>(run - answer_) < before.size() ||
        memcmp(run - before.size(), before.data(), before.size()) != 0) {
      continue;
    }
    const char* after = run + name.size();
    if (strncmp(after, tail.data(), tail.size()) != 0) continue;
    const char* value = after + tail.size();
    // A blank that ends the key takes every further blank of the answer.
    if (!tail.empty() && IsAnswerBlank(tail.back())) {
      while (IsAnswerBlank(*value)) ++value;
    }
    return value;
  }
  return nullptr;
}

int AnswerReader::GetIntValue(std::string_view key, int32_t* out) const {
  return out ? CAPPacket::IntValueAt(Find(key), out) : 0;
}

int AnswerReader::GetQuotedValue(std::string_view key, char* out, size_t capacity) const {
  if (!out || capacity == 0) return 0;
  const char* value = Find(key);
  // 1 whenever the key is found, even when the value is not quoted and out keeps what it held.
  if (!value) return 0;
  CAPPacket::QuotedValueAt(value, out, capacity);
  return 1;
}

int AnswerReader::GetValue(std::string_view key, char* out, size_t capacity) const {
  if (!out || capacity == 0) return 0;
  const char* value = Find(key);
  if (!value) return 0;
  CAPPacket::PlainValueAt(value, out, capacity);
  return 1;
}

bool AnswerReader::ReadItem(const AnswerItem& item, uint8_t* base, int entry) const {
  const bool indexed = item.index == AnswerIndex::kElement || item.index == AnswerIndex::kSchedule ||
                       item.index == AnswerIndex::kGrid;
  // Only indexed kinds repeat; kNone and kEntry read one element. A zero stride places elements
  // `size` bytes apart.
  const uint32_t count = indexed ? item.count : 1;
  const uint32_t stride = item.stride ? item.stride : item.size;
  bool all = true;
  // Every element is read even after one is missing. The item counts as found only when each
  // element was.
  for (uint32_t e = 0; e < count; ++e) {
    const KeyText key(item, entry, e);
    uint8_t* field = base + item.offset + static_cast<size_t>(e) * stride;
    bool present = false;
    switch (item.kind) {
      case AnswerKind::kInt: {
        int32_t value = 0;
        present = GetIntValue(key.view(), &value) != 0;
        // Four bytes are written whatever item.size says, so a kInt field must hold an int32_t. A
        // missing key leaves the field untouched.
        if (present) memcpy(field, &value, sizeof(value));
        break;
      }
      case AnswerKind::kText:
        present = GetQuotedValue(key.view(), reinterpret_cast<char*>(field), item.size) != 0;
        break;
      case AnswerKind::kQuotedInt: {
        char text[32] = {};
        present = GetQuotedValue(key.view(), text, sizeof(text)) != 0;
        if (present) {
          // Text that is not a number stores 0 and still counts as present.
          const int32_t value = static_cast<int32_t>(strtol(text, nullptr, 10));
          memcpy(field, &value, sizeof(value));
        }
        break;
      }
      case AnswerKind::kMac: {
        char text[32] = {};
        present = GetQuotedValue(key.view(), text, sizeof(text)) != 0;
        if (present) {
          unsigned b[6] = {};
          // Pairs that fail to parse stay 0, and at most item.size bytes are written.
          sscanf(text, "%02x:%02x:%02x:%02x:%02x:%02x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
          for (size_t i = 0; i < 6 && i < item.size; ++i) field[i] = static_cast<uint8_t>(b[i]);
        }
        break;
      }
    }
    all = present && all;
  }
  return all;
}

bool AnswerReader::Read(std::span<const AnswerItem> items, void* base, AnswerRead mode, int entry) const {
  auto* bytes = static_cast<uint8_t*>(base);
  bool complete = true;
  for (const AnswerItem& item : items) {
    // A missing optional item never marks the record incomplete. With kStopAtMissing, the items
    // after a missing required one are not read and their fields keep what they held.
    if (ReadItem(item, bytes, entry) || !item.required) continue;
    complete = false;
    if (mode == AnswerRead::kStopAtMissing) return false;
  }
  return complete;
}
