/*
 * Exercises the strings-table parser and Bundle's resource lookups. ParseStringsTable is given
 * text in several encodings and escape styles and must yield one expected value, or must fail with
 * an error that starts with "line N". BundleTest builds a small bundle in a temporary directory
 * and points the app home at a second one. Each bundle test then sets the language list through
 * UserDefaults before it looks up texts, images, sounds, shaders, info values and paths.
 */
#include "platform/core/bundle.h"

#include <gtest/gtest.h>

#include "platform/core/user_defaults.h"
#include "platform/core/files.h"
#include "platform/core/user_defaults.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// One parse case: the whole table text, the key to look up and the value expected after
// unescaping.
struct StringsCase {
  const char* text;
  const char* key;
  const char* value;
};

class StringsTableParse : public ::testing::TestWithParam<StringsCase> {};

TEST_P(StringsTableParse, ReadsTheEntry) {
  std::string error;
  auto table = qvt::ParseStringsTable(GetParam().text, &error);
  ASSERT_TRUE(table) << error;
  auto it = table->find(GetParam().key);
  ASSERT_NE(it, table->end());
  EXPECT_EQ(it->second, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StringsTableParse,
    ::testing::Values(
        StringsCase{R"("loc_Back" = "Back";)", "loc_Back", "Back"},
        StringsCase{"/* comment */\n\"a\"=\"b\" ; // tail\n", "a", "b"},
        StringsCase{R"("q" = "say \"hi\"\\ \n\tend";)", "q", "say \"hi\"\\ \n\tend"},
        StringsCase{R"("u" = "\U4E2D\u6587 \uD83D\uDE00";)", "u", "\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80"},
        StringsCase{"bare_key = bare.value-1;", "bare_key", "bare.value-1"},
        StringsCase{R"("same";)", "same", "same"},
        StringsCase{"\xEF\xBB\xBF\"bom\" = \"utf8\";", "bom", "utf8"},
        StringsCase{R"("o" = "\101\102";)", "o", "AB"}),
    [](const ::testing::TestParamInfo<StringsCase>& info) { return "case" + std::to_string(info.index); });

// Builds UTF-16LE bytes by hand: the FF FE byte order mark, then each code unit low byte first.
// The parser must detect this and hand back UTF-8 values.
TEST(StringsTable, ReadsUtf16WithByteOrderMark) {
  const std::u16string text = u"\"loc_OK\" = \"\u786E\u5B9A\";";
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  auto table = qvt::ParseStringsTable(bytes);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->at("loc_OK"), "\xE7\xA1\xAE\xE5\xAE\x9A");
}

// The bad texts are: a missing ";" between entries, a missing value, an unterminated string, an
// unclosed comment, and two strings with no "=". rfind(prefix, 0) == 0 is a starts-with test on
// the error.
TEST(StringsTable, ReportsTheLineOfAFault) {
  for (const char* bad : {"\"a\" = \"b\"\n\"c\" = \"d\";", "\"a\" = ;", "\"open", "/* never closed",
                          "\"a\" \"b\";"}) {
    std::string error;
    EXPECT_FALSE(qvt::ParseStringsTable(bad, &error)) << bad;
    EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
  }
  std::string error;
  qvt::ParseStringsTable("\"a\" = \"b\";\n\n\"c\" = ", &error);
  EXPECT_EQ(error.rfind("line 3", 0), 0u) << error;
}

class BundleTest : public ::testing::Test {
 protected:
  // Lays out the bundle the tests read: en.lproj and zh-Hans.lproj tables, where only en has
  // loc_Only_En, plus Info.json, a vertex shader, a sound file and an icon saved under an @2x
  // name.
  void SetUp() override {
    qvt::AppPaths::SetHome(home_.path());  // preferred languages come from here
    const fs::path b = dir_.path();
    qvt::CreateFolder(b / "en.lproj");
    qvt::CreateFolder(b / "zh-Hans.lproj");
    qvt::CreateFolder(b / "shaders");
    qvt::WriteFileAtomically(b / "en.lproj" / "InfoPlist.strings",
                             std::string_view("\"loc_Back\" = \"Back\";\n\"loc_Only_En\" = \"English\";\n"));
    qvt::WriteFileAtomically(b / "zh-Hans.lproj" / "InfoPlist.strings",
                             std::string_view("\"loc_Back\" = \"\xE8\xBF\x94\xE5\x9B\x9E\";\n"));
    qvt::WriteFileAtomically(b / "Info.json",
                             std::string_view(R"({"CFBundleShortVersionString": "2.1.0"})"));
    qvt::WriteFileAtomically(b / "Shader.vsh", std::string_view("attribute vec4 position;"));
    qvt::WriteFileAtomically(b / "alarm.caf", std::string_view("sound"));
    // A 2x2 RGBA icon needs 2 * 2 * 4 = 16 bytes, here all set to 200.
    qvt::Image icon;
    icon.width = 2;
    icon.height = 2;
    icon.format = qvt::PixelFormat::kRgba;
    icon.pixels.assign(16, 200);
    qvt::WriteFileAtomically(b / "index_bottom_bg@2x.png", *qvt::EncodePng(icon));
  }

  // home_ receives the defaults that set the language list; dir_ is the bundle root.
  TempDir home_;
  TempDir dir_;
};

// de-DE has no folder, so the lookup falls back to en. With zh-Hans-CN first, the zh-Hans table
// answers even though the region suffix differs. A key missing there falls through to en, and an
// unknown key or table returns the key itself.
TEST_F(BundleTest, LooksUpTextsByPreferredLanguageAndReturnsMissingKeys) {
  qvt::Bundle bundle(dir_.path());
  qvt::UserDefaults::Standard().SetStringArray(qvt::UserDefaultKey::kAppleLanguages, {"de-DE"});
  EXPECT_EQ(bundle.LocalizedString("loc_Back"), "Back");
  qvt::UserDefaults::Standard().SetStringArray(qvt::UserDefaultKey::kAppleLanguages,
                                               {"zh-Hans-CN", "en"});
  EXPECT_EQ(qvt::PreferredLanguages().front(), "zh-Hans-CN");
  EXPECT_EQ(bundle.LocalizedString("loc_Back"), "\xE8\xBF\x94\xE5\x9B\x9E");
  EXPECT_EQ(bundle.LocalizedString("loc_Only_En"), "English");
  EXPECT_EQ(bundle.LocalizedString("loc_NoSuchKey"), "loc_NoSuchKey");
  EXPECT_EQ(bundle.LocalizedString("loc_Back", "NoSuchTable"), "loc_Back");
}

TEST_F(BundleTest, FindsResourcesInsideTheBundleOnly) {
  qvt::Bundle bundle(dir_.path());
  auto image = bundle.ImageNamed("index_bottom_bg");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 2);
  EXPECT_FALSE(bundle.ImageNamed("missing"));
  EXPECT_EQ(bundle.SoundNamed("alarm").value_or(""), dir_.path() / "alarm.caf");
  EXPECT_EQ(bundle.ShaderSource("Shader", "vsh").value_or(""), "attribute vec4 position;");
  EXPECT_EQ(bundle.InfoValue("CFBundleShortVersionString"), "2.1.0");
  EXPECT_TRUE(bundle.InfoValue("Missing").is_null());
  EXPECT_FALSE(bundle.PathForResource("../Info", "json"));
  EXPECT_FALSE(bundle.PathForResource("/etc/passwd"));
  EXPECT_TRUE(bundle.PathForResource("Info", "json"));
  EXPECT_TRUE(bundle.PathForResource("InfoPlist.strings"));  // from en.lproj
}

// Reads the project's real resources and checks only that the identifier is a string.
TEST(Bundle, MainBundleIsTheProjectsResources) {
  EXPECT_TRUE(qvt::Bundle::Main().InfoValue("CFBundleIdentifier").is_string());
}

}  // namespace
