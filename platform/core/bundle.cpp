/*
 * Loads localised resources from a bundle folder. Strings tables are first decoded to UTF-8 by
 * ToUtf8, then scanned by StringsParser, which walks one string_view with a single cursor.
 * PreferredLanguages builds the language list, and SearchFolders widens it with LanguageFallbacks
 * into ".lproj" folders plus the top folder, which every resource lookup walks in order. Bundle's
 * mutex guards the directory and both caches (parsed tables by full path, and the info
 * dictionary), and SetDirectory drops both caches. Methods that call SearchFolders do so before
 * taking the mutex, because Directory() locks it too.
 */
#include "platform/core/bundle.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/core/user_defaults.h"
#include "platform/core/files.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace qvt {

// ---------------------------------------------------------------- strings tables

namespace {

// Writes one code point as 1 to 4 UTF-8 bytes, turning values past U+10FFFF and lone surrogates
// into U+FFFD; for example 0xE9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// UTF-16 (with its byte-order mark) to UTF-8; UTF-8 loses a leading mark.
std::string ToUtf8(std::string_view bytes) {
  auto b = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  // Only a byte-order mark selects UTF-16; FF FE means little-endian and FE FF big-endian.
  if (bytes.size() >= 2 && ((b(0) == 0xFF && b(1) == 0xFE) || (b(0) == 0xFE && b(1) == 0xFF))) {
    const bool le = b(0) == 0xFF;
    std::string out;
    auto unit = [&](size_t i) -> uint32_t {
      return le ? (b(i) | (b(i + 1) << 8)) : ((b(i) << 8) | b(i + 1));
    };
    // Starts after the mark and steps one code unit at a time, so an odd trailing byte is dropped;
    // FF FE 41 00 reads unit 0x41 and gives "A".
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      uint32_t cp = unit(i);
      // A high surrogate followed by a low one combines: D83D DE00 gives 0x10000 + (0x3D << 10) +
      // 0x200 = 0x1F600. A high surrogate with no partner falls through to AppendUtf8, which
      // writes U+FFFD.
      if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < bytes.size()) {
        const uint32_t lo = unit(i + 2);
        if (lo >= 0xDC00 && lo <= 0xDFFF) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          i += 2;
        }
      }
      AppendUtf8(out, cp);
    }
    return out;
  }
  // UTF-8 with a mark only loses its three mark bytes; text with no mark at all is taken as UTF-8
  // unchanged.
  if (bytes.size() >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) {
    return std::string(bytes.substr(3));
  }
  return std::string(bytes);
}

// Each helper advances the shared cursor pos_. On failure it leaves pos_ at the fault and puts a
// reason in why_, which Fail then reports.
class StringsParser {
 public:
  explicit StringsParser(std::string_view text) : s_(text) {}

  // Each entry is a key, an optional "= value", then ';'. Reaching the end after skipping space
  // succeeds, so an empty file or one with only comments gives an empty table. A repeated key
  // keeps its last value.
  std::optional<StringsTable> Parse(std::string* error) {
    StringsTable table;
    for (;;) {
      if (!SkipSpace()) return Fail(error);
      if (pos_ >= s_.size()) return table;
      std::string key, value;
      if (!Token(&key) || !SkipSpace()) return Fail(error);
      if (Peek() == ';') {  // "key"; stands for "key" = "key";
        ++pos_;
        table[key] = key;
        continue;
      }
      if (Peek() != '=') return Fail(error, "'=' expected");
      ++pos_;
      if (!SkipSpace() || !Token(&value) || !SkipSpace()) return Fail(error);
      if (Peek() != ';') return Fail(error, "';' expected");
      ++pos_;
      table[key] = std::move(value);
    }
  }

 private:
  char Peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }

  std::nullopt_t Fail(std::string* error, const char* what = nullptr) {
    if (error) {
      const int line = 1 + static_cast<int>(std::count(s_.begin(), s_.begin() + std::min(pos_, s_.size()), '\n'));
      *error = "line " + std::to_string(line) + ": " + (what ? what : why_.empty() ? "syntax error" : why_);
    }
    return std::nullopt;
  }

  // Skips white space and comments; false for an unterminated comment.
  bool SkipSpace() {
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos_;
      } else if (s_.compare(pos_, 2, "//") == 0) {
        const size_t end = s_.find('\n', pos_);
        pos_ = end == std::string_view::npos ? s_.size() : end + 1;
      } else if (s_.compare(pos_, 2, "/*") == 0) {
        const size_t end = s_.find("*/", pos_ + 2);
        if (end == std::string_view::npos) {
          why_ = "unterminated comment";
          return false;
        }
        pos_ = end + 2;
      } else {
        break;
      }
    }
    return true;
  }

  // A quoted string or a bare word of letters, digits and _$+/:.-
  bool Token(std::string* out) {
    // A quoted token may be empty (""), but a bare one may not. A bare word stops at the first
    // character outside its set, so key=value yields "key" and then stops at '='.
    if (Peek() == '"') return Quoted(out);
    const size_t start = pos_;
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (std::isalnum(static_cast<unsigned char>(c)) || std::string_view("_$+/:.-").find(c) != std::string_view::npos) {
        ++pos_;
      } else {
        break;
      }
    }
    if (pos_ == start) {
      why_ = "text expected";
      return false;
    }
    *out = std::string(s_.substr(start, pos_ - start));
    return true;
  }

  bool Quoted(std::string* out) {
    // Every byte except a backslash is copied as is, so UTF-8 text passes through unchanged.
    // Running off the end without a closing quote ends in the error below.
    ++pos_;  // opening quote
    while (pos_ < s_.size()) {
      const char c = s_[pos_++];
      if (c == '"') return true;
      if (c != '\\') {
        *out += c;
        continue;
      }
      // A backslash as the last byte breaks out to the unterminated-string error.
      if (pos_ >= s_.size()) break;
      const char e = s_[pos_++];
      switch (e) {
        case 'n': *out += '\n'; break;
        case 't': *out += '\t'; break;
        case 'r': *out += '\r'; break;
        case 'a': *out += '\a'; break;
        case 'b': *out += '\b'; break;
        case 'f': *out += '\f'; break;
        case 'v': *out += '\v'; break;
        case 'u':
        case 'U': {
          uint32_t cp = 0;
          if (!Hex4(&cp)) return false;
          const bool pair_follows = pos_ + 1 < s_.size() && s_[pos_] == '\\' &&
                                    (s_[pos_ + 1] == 'u' || s_[pos_ + 1] == 'U');
          if (cp >= 0xD800 && cp <= 0xDBFF && pair_follows) {
            const size_t save = pos_;
            pos_ += 2;
            uint32_t lo = 0;
            if (Hex4(&lo) && lo >= 0xDC00 && lo <= 0xDFFF) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            } else {
              pos_ = save;
            }
          }
          AppendUtf8(*out, cp);
          break;
        }
        default:
          // The value is taken as a code point, not a byte: \351 is 3*64 + 5*8 + 1 = 233, which is
          // U+00E9 and is written as two UTF-8 bytes. The largest value is \777 = 511.
          if (e >= '0' && e <= '7') {  // up to three octal digits
            uint32_t v = static_cast<uint32_t>(e - '0');
            for (int i = 0; i < 2 && pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '7'; ++i) {
              v = v * 8 + static_cast<uint32_t>(s_[pos_++] - '0');
            }
            AppendUtf8(*out, v);
          } else {
            *out += e;  // \" \\ \' and anything else stand for themselves
          }
      }
    }
    why_ = "unterminated string";
    return false;
  }

  bool Hex4(uint32_t* cp) {
    // Needs exactly four hex digits in either case: "00e9" gives 0xE9. With fewer than four
    // characters left, or any non-hex character, it fails and pos_ is not advanced.
    if (pos_ + 4 > s_.size()) {
      why_ = "bad \\u escape";
      return false;
    }
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = s_[pos_ + i];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<uint32_t>(c - 'A' + 10);
      else {
        why_ = "bad \\u escape";
        return false;
      }
    }
    pos_ += 4;
    *cp = v;
    return true;
  }

  // A view into text the caller owns; ParseStringsTable keeps that string alive for the whole
  // parse.
  std::string_view s_;
  size_t pos_ = 0;
  std::string why_;
};

// "en_GB.UTF-8@euro" -> "en-GB"; nothing for "C" and "POSIX".
std::optional<std::string> LocaleToLanguage(std::string_view locale) {
  // Everything from the first '.' or '@' is cut, and an empty locale yields nothing.
  const size_t cut = locale.find_first_of(".@");
  std::string lang(locale.substr(0, cut));
  if (lang.empty() || lang == "C" || lang == "POSIX") return std::nullopt;
  for (char& c : lang) {
    if (c == '_') c = '-';
  }
  return lang;
}

// "zh-Hans-CN" -> {"zh-Hans-CN", "zh-Hans", "zh"}
std::vector<std::string> LanguageFallbacks(const std::string& lang) {
  std::vector<std::string> out{lang};
  // Walks the hyphens from the right: in "zh-Hans-CN" it finds 7 and adds "zh-Hans", then finds 2
  // and adds "zh", then finds none. The pos > 0 test stops before an empty prefix and keeps pos -
  // 1 from wrapping.
  for (size_t pos = lang.rfind('-'); pos != std::string::npos && pos > 0; pos = lang.rfind('-', pos - 1)) {
    out.push_back(lang.substr(0, pos));
  }
  return out;
}

}  // namespace

std::optional<StringsTable> ParseStringsTable(std::string_view bytes, std::string* error) {
  // The decoded text is a local that outlives the parser, which only holds a view into it.
  const std::string text = ToUtf8(bytes);
  return StringsParser(text).Parse(error);
}

std::vector<std::string> PreferredLanguages() {
  // A non-empty AppleLanguages array wins outright, and the environment is not read.
  auto langs = UserDefaults::Standard().GetStringArray(UserDefaultKey::kAppleLanguages);
  if (!langs.empty()) return langs;
  // LANGUAGE is colon-separated: "fr_CA:fr:C" gives {"fr-CA", "fr"}. Empty, C and POSIX entries
  // are skipped, and if none remain the single locale variables are tried next.
  if (const char* list = std::getenv("LANGUAGE"); list && *list) {
    std::string_view rest(list);
    while (!rest.empty()) {
      const size_t colon = rest.find(':');
      if (auto l = LocaleToLanguage(rest.substr(0, colon))) langs.push_back(*l);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
    if (!langs.empty()) return langs;
  }
  // The first of these variables that names a real language gives the only entry; LC_ALL=C passes
  // on to LC_MESSAGES.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* v = std::getenv(var); v && *v) {
      if (auto l = LocaleToLanguage(v)) return {*l};
    }
  }
  return {"en"};
}

// ---------------------------------------------------------------- Bundle

Bundle::Bundle(fs::path dir) : dir_(std::move(dir)) {}

Bundle& Bundle::Main() {
  // The lambda runs only on the first call, under the language's once-only static initialisation.
  // A later change to the environment needs SetDirectory to take effect.
  static Bundle bundle([] {
    if (const char* env = std::getenv("QVT_BUNDLE_DIR"); env && *env) return fs::path(env);
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && fs::is_directory(exe.parent_path() / "resources", ec)) {
      return exe.parent_path() / "resources";
    }
    return fs::path(QVT_DEFAULT_BUNDLE_DIR);
  }());
  return bundle;
}

fs::path Bundle::Directory() const {
  // Returns a copy, so the caller can go on using it after the lock is released.
  std::lock_guard<std::mutex> lock(mutex_);
  return dir_;
}

void Bundle::SetDirectory(fs::path dir) {
  std::lock_guard<std::mutex> lock(mutex_);
  dir_ = std::move(dir);
  // Clears the cached tables and the info dictionary, so the next lookups read from the new
  // folder.
  tables_.clear();
  info_.reset();
}

// The localised folders to search, most preferred first, then the top.
std::vector<fs::path> Bundle::SearchFolders() const {
  // Duplicates are dropped, keeping the first place each name took: preferences {"en-GB", "en-US"}
  // give en-GB, en, en-US, Base, and then the top folder.
  std::vector<std::string> names;
  auto add = [&](const std::string& n) {
    if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
  };
  for (const auto& lang : PreferredLanguages()) {
    for (const auto& l : LanguageFallbacks(lang)) add(l);
  }
  add("en");
  add("Base");
  const fs::path dir = Directory();
  std::vector<fs::path> folders;
  for (const auto& n : names) folders.push_back(dir / (n + ".lproj"));
  folders.push_back(dir);
  return folders;
}

// The caller must hold mutex_. Missing or malformed files are cached as null, so each file is
// read, and any parse error printed, once per directory. The returned pointer lives in tables_
// until SetDirectory clears it.
const StringsTable* Bundle::TableLocked(const fs::path& file) const {
  auto it = tables_.find(file);
  if (it != tables_.end()) return it->second.get();
  std::unique_ptr<StringsTable> table;
  if (auto text = ReadTextFile(file)) {
    std::string error;
    if (auto parsed = ParseStringsTable(*text, &error)) {
      table = std::make_unique<StringsTable>(std::move(*parsed));
    } else {
      std::fprintf(stderr, "bundle: %s: %s\n", file.string().c_str(), error.c_str());
    }
  }
  const StringsTable* result = table.get();
  tables_.emplace(file, std::move(table));  // remember misses too
  return result;
}

std::string Bundle::LocalizedString(std::string_view key, std::string_view table) const {
  // The folders are computed before locking because SearchFolders calls Directory(), which takes
  // the same non-recursive mutex.
  const auto folders = SearchFolders();
  const std::string file_name = std::string(table) + ".strings";
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& folder : folders) {
    if (const StringsTable* t = TableLocked(folder / file_name)) {
      // The map's transparent comparator lets a string_view key be looked up directly. The first
      // folder whose table holds the key wins; a table that exists but lacks the key does not end
      // the search.
      if (auto it = t->find(key); it != t->end()) return it->second;
    }
  }
  return std::string(key);
}

// "icon" with "png" becomes "icon.png". Each search folder is tried in order, and file-system
// errors count as not found.
std::optional<fs::path> Bundle::PathForResource(std::string_view name, std::string_view type) const {
  std::string file(name);
  if (!type.empty()) file += "." + std::string(type);
  // A resource name never leaves the bundle folder.
  const fs::path rel(file);
  // Rejects an empty name, an absolute path such as "/etc/x", and any ".." part such as "a/../b".
  if (file.empty() || rel.is_absolute() ||
      std::any_of(rel.begin(), rel.end(), [](const fs::path& p) { return p == ".."; })) {
    return std::nullopt;
  }
  std::error_code ec;
  for (const auto& folder : SearchFolders()) {
    const fs::path candidate = folder / rel;
    if (fs::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

std::optional<Image> Bundle::ImageNamed(std::string_view name) const {
  auto path = ImagePathNamed(name);
  if (!path) return std::nullopt;
  return LoadImageFile(*path);
}

std::optional<fs::path> Bundle::ImagePathNamed(std::string_view name) const {
  std::vector<std::string> files;
  // A name with an extension is tried as given first, but the suffixes are always tried as well:
  // "logo.v2" tries "logo.v2", then "logo.v2.png", and so on. Each candidate walks all folders, so
  // a plain .png in any folder wins over @2x.
  if (fs::path(name).has_extension()) files.emplace_back(name);
  for (const char* suffix : {".png", "@2x.png", "@3x.png", ".jpg", ".jpeg"}) {
    files.push_back(std::string(name) + suffix);
  }
  for (const auto& f : files) {
    if (auto path = PathForResource(f)) return path;
  }
  return std::nullopt;
}

std::optional<fs::path> Bundle::SoundNamed(std::string_view name) const {
  // As with images, a name that has an extension is tried as given first; then each type is tried
  // in order, with .caf first.
  if (fs::path(name).has_extension()) {
    if (auto path = PathForResource(name)) return path;
  }
  for (const char* type : {"caf", "wav", "aiff", "mp3", "m4a"}) {
    if (auto path = PathForResource(name, type)) return path;
  }
  return std::nullopt;
}

std::optional<std::string> Bundle::ShaderSource(std::string_view name, std::string_view type) const {
  auto path = PathForResource(name, type);
  if (!path) return std::nullopt;
  return ReadTextFile(*path);
}

json Bundle::InfoValue(std::string_view key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Parsed on first use and kept until SetDirectory. parse with allow_exceptions false gives a
  // discarded value for bad JSON; that value, a missing file (null) and any non-object all become
  // an empty object, so every lookup then gives null.
  if (!info_) {
    const auto text = ReadTextFile(dir_ / "Info.json");
    json parsed = text ? json::parse(*text, nullptr, false) : json();
    info_ = parsed.is_object() ? std::move(parsed) : json::object();
  }
  auto it = info_->find(key);
  return it == info_->end() ? json() : *it;
}

}  // namespace qvt
