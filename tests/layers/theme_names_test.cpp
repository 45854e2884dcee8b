// The app's colours are named once, in the theme (app/shell/theme.h), and
// a layout number several screens share is named once: the check reads
// every file of app/ for colour literals (Color::RGB(...), Color{...},
// Color::White(grey), a named colour WithAlpha(number)) and for constants
// of the same name and value defined in more than one file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/core/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Reads every .h and .cpp file under app/ line by line and flags two things: colour literals
// outside the theme file or repeated inside it, and layout constants with the same name and value
// in more than one file. ScanApp passes each non-comment line to ColourLiteralsOf and
// LayoutConstantOf and gathers the results as ThemeFindings in one ThemeScan. MisplacedColours and
// RepeatedConstants then judge that scan on their own, so one scan serves both checks. The tests
// try the parsers on sample lines, then on a planted temporary tree, then on the real source tree.
constexpr const char* kThemeFile = "app/shell/theme.h";

struct ThemeFinding {
  std::string file;  // relative to the root
  int line = 0;
  std::string text;  // what was found
  // For a colour this is the ColourKey string, so literals written in different forms compare
  // equal. For a constant it holds the same text as `text`.
  std::string key;   // the colour's components, or the constant's name and value
};

std::string ReadThemeSource(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Trims whitespace and accepts only a hex, decimal or leading-dot number with an optional f
// suffix. Anything else, such as a variable name, gives nullopt.
std::optional<double> NumberOf(std::string word) {
  while (!word.empty() && std::isspace(static_cast<unsigned char>(word.back()))) word.pop_back();
  while (!word.empty() && std::isspace(static_cast<unsigned char>(word.front()))) word.erase(0, 1);
  if (word.empty()) return std::nullopt;
  static const std::regex number(R"((0[xX][0-9A-Fa-f]+|[0-9]+(\.[0-9]*)?|\.[0-9]+)[fF]?)");
  if (!std::regex_match(word, number)) return std::nullopt;
  // Hex goes through stoul in base 16, so "0x1E" becomes 30. A decimal like "0.8f" goes to stod,
  // which stops at the suffix.
  if (word.size() > 2 && (word[1] == 'x' || word[1] == 'X')) return std::stoul(word, nullptr, 16);
  return std::stod(word);
}

// The numbers of a comma list, or nothing when one of them is not a plain
// number (a colour computed from variables is no literal).
std::optional<std::vector<double>> NumbersOf(const std::string& list) {
  std::vector<double> numbers;
  std::stringstream words(list);
  for (std::string word; std::getline(words, word, ',');) {
    const std::optional<double> n = NumberOf(word);
    // One non-number rejects the whole list, so Color::RGB(r, g, b) yields no literal.
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  return numbers;
}

// Four decimals let equal colours written differently get one key. Both RGB(0x1E, 0x78, 0xD2) and
// RGB(30, 120, 210) become "0.1176,0.4706,0.8235,1.0000".
std::string ColourKey(double r, double g, double b, double a) {
  char key[64];
  std::snprintf(key, sizeof key, "%.4f,%.4f,%.4f,%.4f", r, g, b, a);
  return key;
}

// The colour literals of one line of code, each with its components.
std::vector<std::pair<std::string, std::string>> ColourLiteralsOf(const std::string& line) {
  // The four regex kinds run one after another, so findings come out grouped by kind, not by
  // position in the line.
  std::vector<std::pair<std::string, std::string>> found;
  static const std::regex rgb(R"(Color::RGB\(([^()]*)\))");
  // The optional word matches a declaration like `Color kBar{...}` as well as `Color{...}`. Braced
  // components are taken as already on the 0..1 scale.
  static const std::regex braced(R"(Color(\s+\w+)?\s*\{([^{}]*)\})");
  // `+` needs at least one argument, so the bare name Color::White() is no literal.
  static const std::regex white(R"(Color::White\(([^()]+)\))");
  static const std::regex alpha(R"(Color::(Black|White|Clear)\(\)\.WithAlpha\(([^()]*)\))");
  for (auto it = std::sregex_iterator(line.begin(), line.end(), rgb); it != std::sregex_iterator(); ++it) {
    const auto n = NumbersOf((*it)[1]);
    if (n && (n->size() == 3 || n->size() == 4)) {
      // RGB channels are divided by 255, while the optional fourth value is kept as an alpha.
      // Alpha defaults to 1.
      found.emplace_back((*it)[0], ColourKey((*n)[0] / 255, (*n)[1] / 255, (*n)[2] / 255, n->size() == 4 ? (*n)[3] : 1));
    }
  }
  for (auto it = std::sregex_iterator(line.begin(), line.end(), braced); it != std::sregex_iterator(); ++it) {
    const auto n = NumbersOf((*it)[2]);
    if (n && n->size() == 4) found.emplace_back((*it)[0], ColourKey((*n)[0], (*n)[1], (*n)[2], (*n)[3]));
  }
  for (auto it = std::sregex_iterator(line.begin(), line.end(), white); it != std::sregex_iterator(); ++it) {
    const auto n = NumbersOf((*it)[1]);
    if (n && (n->size() == 1 || n->size() == 2)) {
      // The single grey value fills all three channels. An optional second value is the alpha.
      found.emplace_back((*it)[0], ColourKey((*n)[0], (*n)[0], (*n)[0], n->size() == 2 ? (*n)[1] : 1));
    }
  }
  for (auto it = std::sregex_iterator(line.begin(), line.end(), alpha); it != std::sregex_iterator(); ++it) {
    const std::optional<double> a = NumberOf((*it)[2]);
    if (!a) continue;
    const std::string base = (*it)[1];
    // White maps to 1, and Black and Clear map to 0. Only the written alpha varies.
    const double v = base == "White" ? 1 : 0;
    found.emplace_back((*it)[0], ColourKey(v, v, v, *a));
  }
  return found;
}

// Layout constants: `constexpr double kName = number;` and
// `constexpr ui::Size kName{w, h};`, in or out of a class.
std::optional<std::pair<std::string, std::string>> LayoutConstantOf(const std::string& line) {
  // Only digits and dots count as a value, so negative or computed values are never collected.
  // Keys keep the value text as written, so "50" and "50.0" do not match.
  static const std::regex scalar(R"(constexpr\s+double\s+(k\w+)\s*=\s*([0-9.]+)\s*;)");
  static const std::regex size(R"(constexpr\s+(?:ui::)?(?:Size|Rect)\s+(k\w+)\s*\{([0-9.,\s]+)\}\s*;)");
  std::smatch m;
  if (std::regex_search(line, m, scalar)) return std::make_pair(m[1].str(), m[1].str() + " = " + m[2].str());
  if (std::regex_search(line, m, size)) return std::make_pair(m[1].str(), m[1].str() + " {" + m[2].str() + "}");
  return std::nullopt;
}

struct ThemeScan {
  std::vector<ThemeFinding> colours;    // every colour literal of app/
  std::vector<ThemeFinding> constants;  // every layout constant of app/
};

ThemeScan ScanApp(const fs::path& root) {
  ThemeScan scan;
  if (!fs::is_directory(root / "app")) return scan;
  for (const auto& entry : fs::recursive_directory_iterator(root / "app")) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    // generic_string gives forward slashes, so the path can equal kThemeFile on any platform.
    const std::string file = fs::relative(entry.path(), root).generic_string();
    std::istringstream lines(ReadThemeSource(entry.path()));
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
      ++number;
      const size_t code = line.find_first_not_of(" \t");
      // Only lines that start with // are skipped. A colour after code or inside a block comment
      // is still read.
      if (code == std::string::npos || line.compare(code, 2, "//") == 0) continue;
      for (auto& [text, key] : ColourLiteralsOf(line)) scan.colours.push_back({file, number, text, key});
      if (auto constant = LayoutConstantOf(line)) {
        scan.constants.push_back({file, number, constant->second, constant->second});
      }
    }
  }
  return scan;
}

std::string Describe(const std::vector<ThemeFinding>& findings) {
  std::string text;
  for (const ThemeFinding& f : findings) text += "  " + f.file + ":" + std::to_string(f.line) + ": " + f.text + "\n";
  return text;
}

// Colour literals outside the theme, and colours the theme names twice.
std::vector<ThemeFinding> MisplacedColours(const ThemeScan& scan) {
  std::vector<ThemeFinding> wrong;
  std::map<std::string, int> in_theme;
  for (const ThemeFinding& f : scan.colours) {
    // Short-circuit means the counter only runs for the theme file. The first use of a key there
    // is allowed, and each later one is flagged.
    if (f.file != kThemeFile || ++in_theme[f.key] > 1) wrong.push_back(f);
  }
  return wrong;
}

// Layout constants of one name and value defined in more than one file:
// a number several screens share belongs in the theme, named once.
std::vector<ThemeFinding> RepeatedConstants(const ThemeScan& scan) {
  std::map<std::string, std::set<std::string>> files;
  // A set per key counts a file once, even if it defines the constant twice. The second pass then
  // reports every definition of a shared key.
  for (const ThemeFinding& f : scan.constants) files[f.key].insert(f.file);
  std::vector<ThemeFinding> repeated;
  for (const ThemeFinding& f : scan.constants) {
    if (files[f.key].size() > 1) repeated.push_back(f);
  }
  return repeated;
}

TEST(ThemeNames, ColourLiteralsAreReadInEveryFormTheAppWritesThem) {
  struct Case {
    const char* line;
    std::vector<std::string> keys;
  } cases[] = {
      {"b.SetBackgroundColor(Color::RGB(0x1E, 0x78, 0xD2));", {ColourKey(30 / 255.0, 120 / 255.0, 210 / 255.0, 1)}},
      {"x = ui::Color::RGB(30, 120, 210);", {ColourKey(30 / 255.0, 120 / 255.0, 210 / 255.0, 1)}},
      {"const Color kBar{0, 0, 0, 0.8};", {ColourKey(0, 0, 0, 0.8)}},
      {"v->SetBackgroundColor(Color{0, 0, 0, 0.8});", {ColourKey(0, 0, 0, 0.8)}},
      {"t->SetBackgroundColor(Color::Black().WithAlpha(0.8));", {ColourKey(0, 0, 0, 0.8)}},
      {"a.SetColor(0, 3, Color::White(0.4)).SetColor(3, 1, Color::RGB(1, 2, 3, 0.5));",
       {ColourKey(1 / 255.0, 2 / 255.0, 3 / 255.0, 0.5), ColourKey(0.4, 0.4, 0.4, 1)}},
      // Names and computed colours are no literals.
      {"v->SetBackgroundColor(Color::White());", {}},
      {"v->SetBackgroundColor(Color::Black().WithAlpha(alpha_));", {}},
      {"return Color::RGB(r, g, b);", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> keys;
    for (auto& [text, key] : ColourLiteralsOf(c.line)) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    std::vector<std::string> expected = c.keys;
    std::sort(expected.begin(), expected.end());
    // Both sides are sorted because ColourLiteralsOf orders by kind. In the SetColor line, the RGB
    // literal is found before the White one.
    EXPECT_EQ(keys, expected) << c.line;
  }
}

TEST(ThemeNames, APlantedColourOrSharedConstantIsFound) {
  TempDir tree;
  const fs::path root = tree.path();
  auto write = [&](const std::string& file, const std::string& text) {
    fs::create_directories((root / file).parent_path());
    std::ofstream(root / file) << text;
  };
  write(kThemeFile,
        "inline ui::Color AppBlue() { return ui::Color::RGB(0x1E, 0x78, 0xD2); }\n"
        "inline ui::Color Dim() { return ui::Color::Black().WithAlpha(0.8); }\n"
        "inline constexpr double kRowHeight = 60;\n");
  write("app/wvr/a.cpp",
        "// Color::RGB(1, 2, 3) in a comment is no colour.\n"
        "b.SetTitleColor(Color::RGB(30, 120, 210));\n"
        "static constexpr double kBarHeight = 50;\n");
  write("app/records/b.h", "  static constexpr double kBarHeight = 50;\n  static constexpr double kRowHeight = 70;\n");
  const ThemeScan scan = ScanApp(root);

  const std::vector<ThemeFinding> colours = MisplacedColours(scan);
  // a.cpp's RGB(30, 120, 210) has the same key as the theme's AppBlue but lies outside the theme.
  // Its first line is a comment and is skipped.
  ASSERT_EQ(colours.size(), 1u) << Describe(colours);
  EXPECT_EQ(colours[0].file, "app/wvr/a.cpp");
  EXPECT_EQ(colours[0].line, 2);

  const std::vector<ThemeFinding> constants = RepeatedConstants(scan);
  // kBarHeight = 50 appears in two files and is reported twice. kRowHeight has 60 in the theme and
  // 70 in b.h, so its keys differ.
  ASSERT_EQ(constants.size(), 2u) << Describe(constants);
  for (const ThemeFinding& f : constants) EXPECT_EQ(f.key, "kBarHeight = 50") << f.file;

  // A second name for a colour the theme already names.
  write(kThemeFile,
        "inline ui::Color Dim() { return ui::Color::Black().WithAlpha(0.8); }\n"
        "inline ui::Color Bar() { return ui::Color{0, 0, 0, 0.8}; }\n");
  const std::vector<ThemeFinding> twice = MisplacedColours(ScanApp(root));
  // Dim and Bar share the key 0,0,0,0.8, so Bar is flagged. The literal left in a.cpp is the other
  // finding.
  ASSERT_EQ(twice.size(), 2u) << Describe(twice);
  EXPECT_EQ(twice[0].file, kThemeFile);
}

TEST(ThemeNames, EveryColourOfTheAppIsNamedOnceInTheTheme) {
  const ThemeScan scan = ScanApp(QVT_SOURCE_DIR);
  // The theme itself holds literals, so an empty scan means no app/ folder was found at
  // QVT_SOURCE_DIR.
  ASSERT_FALSE(scan.colours.empty()) << "the theme names no colour: is the source tree at " << QVT_SOURCE_DIR << "?";
  const std::vector<ThemeFinding> wrong = MisplacedColours(scan);
  EXPECT_TRUE(wrong.empty()) << "colour literals belong in " << kThemeFile << ", each named once:\n" << Describe(wrong);
}

TEST(ThemeNames, NoLayoutConstantIsDefinedTwiceWithOneValue) {
  const std::vector<ThemeFinding> repeated = RepeatedConstants(ScanApp(QVT_SOURCE_DIR));
  EXPECT_TRUE(repeated.empty()) << "layout numbers several screens share belong in " << kThemeFile
                                << " (or the screen part they share), named once:\n"
                                << Describe(repeated);
}

}  // namespace
