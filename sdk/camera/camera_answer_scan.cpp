#include "sdk/camera/camera_answer_scan.h"

#include <cstring>
#include <vector>

#include "sdk/common/cap_packet.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Short stems differ early: a plain loop beats a library call here.
bool SameText(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Characters of a key's stem: a key character other than a bracket.
bool IsStemChar(char c) { return c != '[' && c != ']' && CAPPacket::IsKeyChar(c); }

// Reads "[n]" as the extractors' keys write an index ("%d" of a value that
// is never negative): digits without a leading zero. Returns the position
// after ']', or null.
const char* ReadIndex(const char* p, uint32_t* index) {
  if (*p != '[' || !IsDigit(p[1])) return nullptr;
  ++p;
  if (*p == '0' && IsDigit(p[1])) return nullptr;
  uint64_t value = 0;
  int digits = 0;
  for (; IsDigit(*p); ++p) {
    if (++digits > 10) return nullptr;
    value = value * 10 + static_cast<uint64_t>(*p - '0');
  }
  if (*p != ']' || value > UINT32_MAX) return nullptr;
  *index = static_cast<uint32_t>(value);
  return p + 1;
}

struct PreparedKey {
  const IndexedAnswerKey* key;
  size_t stem_length;
  size_t tail_length;
  uint32_t limit0;
  uint32_t limit1;
  size_t seen_base;  // first flag of this key in the seen table
};

}  // namespace

int ReadAnswerKeys(const char* answer, void* record, std::span<const AnswerKey> keys) {
  auto* base = static_cast<uint8_t*>(record);
  for (const AnswerKey& k : keys) {
    int found;
    if (k.text_size) {
      found = CAPPacket::GetQuotedValue(answer, k.key, reinterpret_cast<char*>(base + k.offset),
                                        k.text_size);
    } else {
      int32_t value = 0;
      found = CAPPacket::GetIntValue(answer, k.key, &value);
      if (found) memcpy(base + k.offset, &value, sizeof(value));
    }
    if (!found && k.required) return 0;
  }
  return 1;
}

void ScanIndexedKeys(const char* answer, void* record, std::span<const IndexedAnswerKey> keys,
                     int first_limit) {
  if (!answer || !record || keys.empty()) return;
  std::vector<PreparedKey> prepared;
  prepared.reserve(keys.size());
  size_t seen_total = 0;
  for (const IndexedAnswerKey& k : keys) {
    PreparedKey p{&k, strlen(k.stem), strlen(k.tail),
                  first_limit >= 0 ? static_cast<uint32_t>(first_limit) : k.limit[0],
                  k.dimensions == 2 ? k.limit[1] : 1, seen_total};
    if (p.stem_length == 0) continue;
    seen_total += static_cast<size_t>(p.limit0) * p.limit1;
    prepared.push_back(p);
  }
  std::vector<uint8_t> seen(seen_total, 0);
  auto* base = static_cast<uint8_t*>(record);

  // One pass from '[' to '[': the stem is the run of name characters in
  // front of a bracket, and it begins a key only at a key boundary (so the
  // whole run must be the stem, as FindKey requires).
  for (const char* bracket = strchr(answer, '['); bracket; bracket = strchr(bracket + 1, '[')) {
    const char* at = bracket;
    while (at > answer && IsStemChar(at[-1])) --at;
    if (at == bracket || (at != answer && CAPPacket::IsKeyChar(at[-1]))) continue;
    const size_t stem_length = static_cast<size_t>(bracket - at);
    for (const PreparedKey& p : prepared) {
      const IndexedAnswerKey& k = *p.key;
      if (p.stem_length != stem_length || !SameText(at, k.stem, stem_length)) continue;
      uint32_t i = 0;
      uint32_t j = 0;
      const char* q = ReadIndex(bracket, &i);
      if (q && k.dimensions == 2) q = ReadIndex(q, &j);
      if (!q || strncmp(q, k.tail, p.tail_length) != 0) continue;
      if (i >= p.limit0 || j >= p.limit1) continue;
      uint8_t& flag = seen[p.seen_base + static_cast<size_t>(i) * p.limit1 + j];
      if (flag) continue;  // the first occurrence decides
      flag = 1;
      const char* value = q + p.tail_length;
      uint8_t* field = base + k.offset + static_cast<size_t>(i) * k.stride[0] +
                       static_cast<size_t>(j) * k.stride[1];
      if (k.kind == AnswerValue::kNumber) {
        int32_t number = 0;
        if (CAPPacket::IntValueAt(value, &number)) memcpy(field, &number, sizeof(number));
      } else {
        CAPPacket::QuotedValueAt(value, reinterpret_cast<char*>(field), k.text_size);
      }
    }
  }
}
