// libFuzzer target for the bundle's strings table ("key" = "value"; with
// comments, escapes, UTF-8 or UTF-16 behind a byte-order mark): the input
// is the table file's whole content. A table that parses must give each
// key's text through a bundle that holds the file, and must parse again to
// the same keys and texts when written out here (quoted, escaped) as UTF-8
// and, when its texts are valid UTF-8, as UTF-16 of either byte order.
// Built and run by tools/fuzz/run-all; the tests replay it on its seeds.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/bundle.h"
#include "platform/core/files.h"
#include "tools/fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;

void Check(bool ok, const char* what) { qvt::fuzz::Require(ok, "strings table", what); }

std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\0': out += "\\000"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

std::string Write(const qvt::StringsTable& table) {
  std::string out = "/* written back */\n";
  for (const auto& [key, value] : table) out += Quote(key) + " = " + Quote(value) + ";\n";
  return out;
}

// The code points of a valid UTF-8 text (no surrogates, none above
// U+10FFFF, shortest forms only); nothing otherwise.
std::optional<std::u32string> CodePoints(std::string_view text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<uint8_t>(text[i]);
    const int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > text.size()) return std::nullopt;
    char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < n; ++k) {
      const auto c = static_cast<uint8_t>(text[i + k]);
      if ((c & 0xC0) != 0x80) return std::nullopt;
      cp = cp << 6 | (c & 0x3F);
    }
    static constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    out += cp;
    i += static_cast<size_t>(n);
  }
  return out;
}

std::string Utf16(std::string_view utf8, bool little_endian) {
  std::string out = little_endian ? "\xFF\xFE" : "\xFE\xFF";
  auto unit = [&](char32_t u) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += little_endian ? lo : hi;
    out += little_endian ? hi : lo;
  };
  const std::u32string points = CodePoints(utf8).value_or(std::u32string());
  for (const char32_t cp : points) {
    if (cp >= 0x10000) {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string error;
  const std::optional<qvt::StringsTable> table = qvt::ParseStringsTable(bytes, &error);
  if (!table) {
    Check(error.rfind("line ", 0) == 0, "a refused table names its line");
    return 0;
  }

  // Through a bundle that holds the file, as the screens read their texts
  // (the preferred languages come from a home of the target's own).
  static const bool home_set = [] {
    qvt::AppPaths::SetHome(qvt::fuzz::ScratchFolder() / "home");
    return true;
  }();
  (void)home_set;
  const fs::path dir = qvt::fuzz::ScratchFolder() / "bundle";
  std::error_code ec;
  fs::create_directories(dir / "en.lproj", ec);
  qvt::fuzz::WriteWhole(dir / "en.lproj" / "Fuzz.strings", data, size);
  qvt::Bundle bundle(dir);
  size_t looked = 0;
  for (const auto& [key, value] : *table) {
    if (++looked > 64) break;
    Check(bundle.LocalizedString(key, "Fuzz") == value, "a key gives its text through the bundle");
  }

  const std::string written = Write(*table);
  const auto again = qvt::ParseStringsTable(written, &error);
  Check(again && *again == *table, "a written table parses to the same");
  if (CodePoints(written)) {
    for (const bool little_endian : {true, false}) {
      const auto wide = qvt::ParseStringsTable(Utf16(written, little_endian), &error);
      Check(wide && *wide == *table, "a table written as UTF-16 parses to the same");
    }
  }
  return 0;
}
