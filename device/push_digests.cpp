/*
 * Parses a plist's first dictionary into key and value texts by plain text search, not by a full
 * XML reader, then lays out the values of "Cert1", "Cert2" and so on by their number, keeping only
 * 32-digit hex values. It also computes the hex MD5 of a text up to its first zero byte, the form
 * those entries are compared in.
 */
#include "device/push_digests.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "sdk/common/crypto.h"

namespace qvt {

namespace {

constexpr size_t kDigestLength = 32;

bool IsDigest(std::string_view text) {
  // Upper- and lowercase hex digits both pass.
  return text.size() == kDigestLength &&
         std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// The text between `open` and `close` after `from`; empty (and `from` kept)
// when missing.
std::string_view Element(std::string_view text, std::string_view open, std::string_view close, size_t* from) {
  // A missing open or close tag returns before `from` is written, so the caller can tell "no
  // element" by `from` being unchanged.
  const size_t start = text.find(open, *from);
  if (start == std::string_view::npos) return {};
  const size_t body = start + open.size();
  const size_t end = text.find(close, body);
  if (end == std::string_view::npos) return {};
  *from = end + close.size();
  return text.substr(body, end - body);
}

std::string Trimmed(std::string_view text) {
  const size_t a = text.find_first_not_of(" \t\r\n");
  // A text of blanks only gives an empty string.
  if (a == std::string_view::npos) return {};
  const size_t b = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(a, b - a + 1));
}

}  // namespace

std::vector<std::string> ParsePushDigests(std::string_view plist) {
  size_t at = plist.find("<dict>");
  if (at == std::string_view::npos) return {};
  const size_t end = plist.find("</dict>", at);
  if (end == std::string_view::npos) return {};
  // The view runs from the plist's start up to the first "</dict>" after "<dict>", so no key after
  // that closing tag is read.
  const std::string_view dict = plist.substr(0, end);
  std::map<std::string, std::string> entries;
  for (;;) {
    size_t next = at;
    const std::string key = Trimmed(Element(dict, "<key>", "</key>", &next));
    // No further complete key element: `next` stayed at `at`.
    if (next == at) break;
    at = next;
    // The value is the element right after the key.
    const size_t value_at = dict.find('<', at);
    if (value_at == std::string_view::npos) break;
    std::string value;
    // A value of another kind (integer, data, a nested dict) is stored as empty, and `at` stays
    // before it so the next key search starts there.
    if (dict.compare(value_at, 8, "<string>") == 0) {
      value = Trimmed(Element(dict, "<string>", "</string>", &at));
    }
    // A repeated key keeps its last value.
    entries[key] = value;
  }
  // "Cert1" .. "Certn" for n entries.
  std::vector<std::string> digests(entries.size());
  for (size_t i = 0; i < digests.size(); ++i) {
    const auto it = entries.find("Cert" + std::to_string(i + 1));
    if (it != entries.end() && IsDigest(it->second)) digests[i] = it->second;
  }
  return digests;
}

std::string TextMd5Hex(std::string_view text) {
  // With no zero byte, find gives npos and substr keeps the whole text.
  const std::string terminated(text.substr(0, text.find('\0')));
  return Md5Hex(terminated.c_str());
}

}  // namespace qvt
