// The option tables and the option page: the tables' rows, looking a value
// up (a value outside a table shows nothing), and the page handing the
// picked row's value back before it pops, or nothing on Back.
#include "app/kit/option_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/kit/option_tables.h"
#include "platform/ui/driver.h"
#include "platform/ui/localization.h"
#include "testing/screen_world/scoped_language.h"
#include "tests/app/settings/settings_test_util.h"

namespace {

using namespace qvt;
using screen_world::ScreenWorld;
using settings_test::Stack;

// Scans the rows in order, skips rows whose label is null, and returns the index of the first
// label equal to the given text, or -1 when there is none; callers cast the result straight to an
// index, so the label must be in the table.
int RowOf(OptionTable table, const char* label) {
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].label && std::string(table[i].label) == label) return static_cast<int>(i);
  }
  return -1;
}

// The fifteen tables, each with its number of rows.
std::vector<std::pair<OptionTable, size_t>> TheTables() {
  // Each table is paired with the row count it must have; the list is reused by the size check and
  // by the final scan for example hosts, and it includes SdCardStatusTexts, which none of the
  // pages in TheFourteenPages names.
  return {{TimeZoneOptionTable, 29},     {NtpServerOptionTable, 4},     {MotionSensitivityOptionTable, 10},
          {InputLevelOptionTable, 2},    {SensitivityOptionTable, 4},   {PresetLinkageOptionTable, 17},
          {OutputLevelOptionTable, 2},   {PictureCountOptionTable, 11}, {SmtpServerOptionTable, 12},
          {SslOptionTable, 3},           {ApAuthOptionTable, 6},        {DdnsServiceOptionTable, 9},
          {PirAlarmTimeOptionTable, 5},  {WifiSecurityOptionTable, 6},  {SdCardStatusTexts, 5}};
}

TEST(OptionTables, TheFifteenTables) {
  const auto tables = TheTables();
  ASSERT_EQ(tables.size(), 15u);
  for (const auto& [table, size] : tables) EXPECT_EQ(table.size(), size);

  // Time zones: the left column down, then the right one.
  EXPECT_EQ(TimeZoneOptionTable.front().value, 39600);
  // Rows 15 and 16 sit on the seam between the two columns, so these two values pin where the left
  // column ends and the right one begins.
  EXPECT_EQ(TimeZoneOptionTable[15].value, -10800);
  EXPECT_EQ(TimeZoneOptionTable[16].value, -12600);
  EXPECT_EQ(TimeZoneOptionTable.back().value, -43200);
  // The Darwin row is found by its label rather than by a fixed index, so the check holds wherever
  // that row sits.
  EXPECT_EQ(TimeZoneOptionTable[static_cast<size_t>(RowOf(TimeZoneOptionTable, "loc_Darwin"))].value, -34200);

  std::set<std::string> ntp, smtp;
  // For the NTP rows the value is the one-based row number and the text is its digits, for example
  // row 1 has value 2 and text "2"; the host is in label, repeated in label2, and the set proves
  // the four hosts differ.
  for (size_t i = 0; i < NtpServerOptionTable.size(); ++i) {
    const OptionItem& row = NtpServerOptionTable[i];
    EXPECT_EQ(row.value, static_cast<int32_t>(i + 1));
    EXPECT_EQ(std::string(row.text), std::to_string(i + 1));
    ASSERT_NE(row.label, nullptr);
    EXPECT_STREQ(row.label, row.label2);
    ntp.insert(row.label);
  }
  EXPECT_EQ(ntp.size(), 4u);
  // For the mail rows the value is the zero-based row index, aux1 is 465 only for row 0, label is
  // empty, and the host lives in text.
  for (size_t i = 0; i < SmtpServerOptionTable.size(); ++i) {
    const OptionItem& row = SmtpServerOptionTable[i];
    EXPECT_EQ(row.value, static_cast<int32_t>(i));
    EXPECT_EQ(row.aux1, i == 0 ? 465 : 25);
    EXPECT_STREQ(row.label, "");
    smtp.insert(row.text);
  }
  EXPECT_EQ(smtp.size(), 12u);
  std::vector<int32_t> ddns;
  for (const OptionItem& row : DdnsServiceOptionTable) ddns.push_back(row.value);
  // The DDNS values skip 6 and 7, so from row 6 on a row's index and its value differ: row 6 holds
  // value 8.
  EXPECT_EQ(ddns, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 8, 9, 10}));
  EXPECT_STREQ(DdnsServiceOptionTable[6].label, "3322(dyndns)");
}

// OptionLabel looks a row up by value, not by index: 8 finds row 6, while 6 and 7 match no row and
// give an empty string, as do 5 and -1 for the SD-card texts.
TEST(OptionTables, AValueOutsideItsTableShowsNothing) {
  EXPECT_EQ(OptionLabel(DdnsServiceOptionTable, 8), "3322(dyndns)");
  EXPECT_EQ(OptionLabel(DdnsServiceOptionTable, 7), "");
  EXPECT_EQ(OptionLabel(DdnsServiceOptionTable, 6), "");
  EXPECT_EQ(OptionLabel(SdCardStatusTexts, 5), "");
  EXPECT_EQ(OptionLabel(SdCardStatusTexts, -1), "");
  EXPECT_EQ(OptionLabel(SdCardStatusTexts, 1), ui::Localized("loc_SDAlreadyInsert"));
  EXPECT_EQ(OptionLabel(WifiSecurityOptionTable, 0), "");
  EXPECT_EQ(OptionLabel(WifiSecurityOptionTable, 4), "WPA2_PSK(AES)");
  // The SSL rows carry their words in text, so OptionLabel gives nothing and OptionText must be
  // used; 3 is past the values 0 to 2 that the SSL page hands back.
  EXPECT_EQ(OptionLabel(SslOptionTable, 1), "") << "the SSL table has texts, no labels";
  EXPECT_EQ(OptionText(SslOptionTable, 1), "SSL");
  EXPECT_EQ(OptionText(SslOptionTable, 3), "");
  // FindOption returns null, not a default row, when no row has the value.
  EXPECT_EQ(FindOption(TimeZoneOptionTable, 1), nullptr);
}

// The preset hosts go into the devices' records for the devices to use, so
// they are real public hosts: well-formed names under a public top-level
// domain, none of the names kept for examples, tests or local networks.
// The mail hosts keep their ports and SSL modes (TLS on 465, then plain 25).
TEST(OptionTables, ThePresetHostsAreRealPublicOnes) {
  // Returns an empty string when the host passes and otherwise a short reason, which the EXPECT
  // prints beside the host.
  auto public_host = [](const std::string& host) -> std::string {
    if (host.empty() || host.size() > 253) return "length";
    std::vector<std::string> labels;
    // Splits the host at each dot; the last substr gets npos - start as its length, which takes
    // the rest, so "a.b.co" gives a, b, co, and a trailing dot leaves an empty last label that the
    // checks below reject.
    for (size_t start = 0;;) {
      const size_t dot = host.find('.', start);
      labels.push_back(host.substr(start, dot - start));
      if (dot == std::string::npos) break;
      start = dot + 1;
    }
    if (labels.size() < 2) return "not a domain name";
    for (const std::string& label : labels) {
      // Each label must be 1 to 63 characters of lower-case letters, digits or hyphens, and must
      // not start or end with a hyphen.
      if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return "label " + label;
      for (const char c : label) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return "character in " + label;
        if (std::isupper(static_cast<unsigned char>(c))) return "upper case in " + label;
      }
    }
    const std::string& tld = labels.back();
    if (tld.size() < 2 || !std::all_of(tld.begin(), tld.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); })) {
      return "top-level domain " + tld;
    }
    for (const char* kept : {"test", "example", "invalid", "localhost", "local", "lan", "home", "internal"}) {
      if (tld == kept) return std::string("reserved domain .") + kept;
    }
    // Looks at the label just before the top-level domain, so a name like example.com is rejected
    // whatever its suffix.
    const std::string site = labels[labels.size() - 2];
    if (site == "example") return "an example domain";
    return {};
  };
  std::set<std::string> ntp, smtp;
  for (const OptionItem& row : NtpServerOptionTable) {
    ASSERT_NE(row.label, nullptr);
    EXPECT_EQ(public_host(row.label), "") << row.label;
    ntp.insert(row.label);
  }
  EXPECT_EQ(ntp.size(), NtpServerOptionTable.size());
  for (const OptionItem& row : SmtpServerOptionTable) {
    EXPECT_EQ(public_host(row.text), "") << row.text;
    // aux2 indexes SslOptionTable: row 0 uses 2, which must read "TLS", and every other row uses
    // 0, which must read "NONE".
    EXPECT_EQ(row.aux1, row.value == 0 ? 465 : 25) << row.text;
    EXPECT_EQ(row.aux2, row.value == 0 ? 2 : 0) << row.text << ": its SSL mode";
    EXPECT_EQ(OptionText(SslOptionTable, row.aux2), row.value == 0 ? "TLS" : "NONE");
    smtp.insert(row.text);
  }
  EXPECT_EQ(smtp.size(), SmtpServerOptionTable.size());

  // The dynamic-DNS provider: one domain, with the service after it.
  std::set<std::string> ddns_hosts;
  // DDNS values 2, 3 and 4 have labels of host plus a bracketed service; the suffix is cut off,
  // the host is checked, and the set proves all three share one host.
  for (const auto& [value, service] : {std::pair{2, "(dyndns)"}, {3, "(statdns)"}, {4, "(custom)"}}) {
    const std::string label = OptionLabel(DdnsServiceOptionTable, value);
    ASSERT_TRUE(label.ends_with(service)) << label;
    const std::string host = label.substr(0, label.size() - std::string(service).size());
    EXPECT_EQ(public_host(host), "") << label;
    ddns_hosts.insert(host);
  }
  EXPECT_EQ(ddns_hosts.size(), 1u);

  // No table names a host kept for examples.
  for (const auto& [table, size] : TheTables()) {
    // Checks text, label and label2 of every row in all fifteen tables, skipping null fields.
    for (const OptionItem& row : table) {
      for (const char* text : {row.text, row.label, row.label2}) {
        if (text) {
          EXPECT_EQ(std::string(text).find("example."), std::string::npos) << text;
        }
      }
    }
  }
}

TEST(OptionTables, TheFourteenPages) {
  std::vector<std::string> names;
  for (const OptionPageInfo& page : OptionPages()) names.push_back(page.name);
  // The order of OptionPages is checked as well as the names it holds.
  EXPECT_EQ(names, (std::vector<std::string>{"TimeZone", "NTPServer", "Motion_sensitivity", "Ioin_level",
                                             "sound_sensitivity", "alarm_presetsit", "Ioout_level",
                                             "upload_interval", "temp_sensitivity", "smtp_server", "ssl", "AP",
                                             "DDNS", "BatAlarmTime"}));
  // The data pointers are compared, so temp_sensitivity must use the very storage of
  // SensitivityOptionTable rather than a copy of it.
  EXPECT_EQ(FindOptionPage("temp_sensitivity")->table.data(), SensitivityOptionTable.data());
  EXPECT_EQ(FindOptionPage("Ftp_mode"), nullptr);
}

// What the page hands back.
class Picks : public QVTSetUpOptionDelegate {
 public:
  // Records every call in order, so a test can prove that exactly one value came back and that it
  // came from the right page.
  void ReturnOptionWith(int32_t value, const std::string& page) override { picks.emplace_back(value, page); }
  std::vector<std::pair<int32_t, std::string>> picks;
};

class OptionPageTest : public ::testing::Test {
 protected:
  std::shared_ptr<QVTSetUpOptionController> Show(const std::string& page) {
    // The page takes the page name and a raw pointer to picks_; pushing it onto the stack is what
    // puts it on screen.
    auto controller = std::make_shared<QVTSetUpOptionController>(page, &picks_);
    stack_.Push(controller);
    return controller;
  }

  // Members are destroyed in reverse order, so picks_ is destroyed after stack_ and any page left
  // on the stack still points at a live delegate; world_ is declared before stack_ because stack_
  // is built from it.
  Picks picks_;  // outlives the pages
  ScreenWorld world_;
  Stack stack_{world_};
};

TEST_F(OptionPageTest, PickingARowHandsItsValueBackAndPops) {
  const struct {
    const char* page;
    int row;
    int32_t value;
  } cases[] = {
      {"TimeZone", RowOf(TimeZoneOptionTable, "loc_Darwin"), -34200},
      {"DDNS", 3, 3},
      {"DDNS", 6, 8},
      {"ssl", 0, 0},
      {"ssl", 2, 2},
      {"NTPServer", 1, 2},
      {"smtp_server", 11, 11},
      {"alarm_presetsit", 16, 16},
      {"BatAlarmTime", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.page) + " row " + std::to_string(c.row));
    // Cleared for each case, so each case's expectation sees only its own pick.
    picks_.picks.clear();
    Show(c.page);
    world_.driver().SelectRow("<QVTSetUpOptionController>/TableView", 0, c.row);
    // Lets the pop finish, so the depth check sees the stack after the page has left.
    world_.driver().FinishAnimations();
    EXPECT_EQ(picks_.picks, (std::vector<std::pair<int32_t, std::string>>{{c.value, c.page}}));
    EXPECT_EQ(stack_.Depth(), 1u);
  }
}

TEST_F(OptionPageTest, TheSslPageListsItsTextsUnderItsOwnTitle) {
  auto page = Show("ssl");
  EXPECT_EQ(page->OptionArray(), (std::vector<std::string>{"NONE", "SSL", "TLS"}));
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(page->OptionTable()->CellForRow({0, row})->text_label().text(), page->OptionArray()[row]);
  }
  // The title comes from the page itself: "SSL" is shown rather than a localization key.
  EXPECT_TRUE(world_.driver().Exists("NavigationBar/Label[SSL]"));
  // The back item names the page below.
  EXPECT_TRUE(world_.driver().Exists("NavigationBar/[loc_EmailSetup]"));
  auto time_zone = Show("TimeZone");
  EXPECT_EQ(time_zone->OptionTable()->CellForRow({0, 0})->text_label().text(),
            ui::Localized("loc_MidwaySamoaIslands"));
  // The TimeZone page, although it was pushed over the SSL page, expects loc_TimeSetup in the bar.
  EXPECT_TRUE(world_.driver().Exists("NavigationBar/[loc_TimeSetup]"));
}

TEST_F(OptionPageTest, BackReturnsNothing) {
  Show("DDNS");
  // Back pops the page without calling ReturnOptionWith.
  world_.driver().PressBack();
  world_.driver().FinishAnimations();
  EXPECT_TRUE(picks_.picks.empty());
  EXPECT_EQ(stack_.Depth(), 1u);
}

TEST_F(OptionPageTest, AnUnknownPageIsEmpty) {
  // An unknown name gives a page with no options, no rows and an empty title, not a null
  // controller.
  auto page = Show("Ftp_mode");
  EXPECT_TRUE(page->OptionArray().empty());
  EXPECT_EQ(page->OptionTable()->NumberOfRows(0), 0);
  EXPECT_EQ(page->title(), "");
}

TEST_F(OptionPageTest, PictureOfTheTimeZonePage) {
  Show("TimeZone");
  world_.driver().SavePicture(settings_test::PictureDir() / "option_page_time_zone.png");
  // DDNS is pushed on top of the TimeZone page, so the second picture shows the DDNS page.
  Show("DDNS");
  world_.driver().SavePicture(settings_test::PictureDir() / "option_page_ddns.png");
}

// The two pages of preset hosts, in English and in German.
class PresetHostPages : public OptionPageTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // Base members are built first, so the language takes effect after world_ and stack_ exist but
  // before the test body shows any page.
  screen_world::ScopedLanguage language_{GetParam()};
};

TEST_P(PresetHostPages, ListTheHosts) {
  for (const char* page : {"NTPServer", "smtp_server"}) {
    SCOPED_TRACE(page);
    Show(page);
    // The page name is compared as a std::string, because comparing the two const char* directly
    // would compare pointers; the NTP host is read from label and the mail host from text.
    const OptionTable table = page == std::string("NTPServer") ? NtpServerOptionTable : SmtpServerOptionTable;
    const std::string first = page == std::string("NTPServer") ? table[0].label : table[0].text;
    EXPECT_TRUE(world_.driver().Exists("<QVTSetUpOptionController>/TableView/[" + first + "]"));
    world_.driver().SavePicture(settings_test::PictureDir() /
                                (std::string("option_page_") + page + "_" + GetParam() + ".png"));
    // Each page is popped before the next is shown, so both are pushed onto the same base.
    world_.driver().PressBack();
    world_.driver().FinishAnimations();
  }
}

// Each test of the suite runs once in English and once in German.
INSTANTIATE_TEST_SUITE_P(Languages, PresetHostPages, ::testing::Values("en", "de"));

}  // namespace
