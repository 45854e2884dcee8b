/*
 * Holds the app's fixed choice lists as constant arrays of OptionItem rows and exposes each one as
 * an OptionTable. Each row pairs the value exchanged with a device with a text literal and/or a
 * localization key. FindOption finds a row by its value, not its position. OptionLabel and
 * OptionText turn that lookup into a localized label or a raw text, and give an empty string when
 * the value is absent. A page table maps each option page's name to two localization keys, its row
 * table and whether it lists texts; OptionPages and FindOptionPage read that page table, which is
 * built on the first call.
 */
#include "app/kit/option_tables.h"

#include "platform/ui/localization.h"

namespace qvt {

// Rows are constant data; the layout is that of the fixed 288-byte row.
static_assert(sizeof(void*) != 8 || sizeof(OptionItem) == 288, "OptionItem keeps its 288-byte row");

namespace {

// Public time services, one per row. Like the mail hosts and the
// dynamic-DNS provider below they only ever go into a device's record, for
// the device to use; the app itself never contacts them.
constexpr const char* kNtpHosts[] = {"time.nist.gov", "pool.ntp.org", "time.windows.com", "time.google.com"};
// Pasted by string-literal concatenation into three DDNS texts below, so each of them compiles to
// one literal.
#define QVT_DDNS_HOST "dyndns.org"

// Every row leaves its text empty and puts a localization key in the label. The row's value, not
// its position, is what the page hands on. Rows run in descending value order.
constexpr OptionItem kTimeZones[] = {
    {39600, "", "loc_MidwaySamoaIslands", nullptr, 0, 0},
    {36000, "", "loc_Hawaii", nullptr, 0, 0},
    {32400, "", "loc_Alaska", nullptr, 0, 0},
    {28800, "", "loc_PacificTimeAmericanAndCanada", nullptr, 0, 0},
    {25200, "", "loc_TheMountainTimeAmericanAndCanada", nullptr, 0, 0},
    {21600, "", "loc_CentralTimeAmericanAndCanadaMexicoCity", nullptr, 0, 0},
    {18000, "", "loc_EasternTimeAmericaAndCanadaLimaBogota", nullptr, 0, 0},
    {14400, "", "loc_TheAtlanticTimeCanadaSantiagoLaPaz", nullptr, 0, 0},
    {12600, "", "loc_Newfoundland", nullptr, 0, 0},
    {10800, "", "loc_BrasiliaBuenosAliceGeorgetown", nullptr, 0, 0},
    {7200, "", "loc_MidAtlantic", nullptr, 0, 0},
    {3600, "", "loc_TheCapeVerdeIslands", nullptr, 0, 0},
    {0, "", "loc_GMTLondonLisbonCasablanca", nullptr, 0, 0},
    {-3600, "", "loc_BrusselsParisBerlinRomeMadridSriLankaStockholmBelgradePrague", nullptr, 0, 0},
    {-7200, "", "loc_AthensJerusalemCairoHelsinki", nullptr, 0, 0},
    {-10800, "", "loc_NairobiRiyadhMoscow", nullptr, 0, 0},
    {-12600, "", "loc_Teheran", nullptr, 0, 0},
    {-14400, "", "loc_BakuTbilisiAbuZabiMaScott", nullptr, 0, 0},
    {-16200, "", "loc_Coble", nullptr, 0, 0},
    {-18000, "", "loc_IslamabadKarachiTausenStem", nullptr, 0, 0},
    {-19800, "", "loc_CalcuttaMumbaiMadrasNewDelhi", nullptr, 0, 0},
    {-21600, "", "loc_AlaMutuNovosibirskAstaNanDahl", nullptr, 0, 0},
    {-25200, "", "loc_BangkokHanoiJakarta", nullptr, 0, 0},
    {-28800, "", "loc_BeijingSingaporeTaipei", nullptr, 0, 0},
    {-32400, "", "loc_SeoulYakutskTokyo", nullptr, 0, 0},
    {-34200, "", "loc_Darwin", nullptr, 0, 0},
    {-36000, "", "loc_GuamMelbourneSydneyPortMoresbyVladivostok", nullptr, 0, 0},
    {-39600, "", "loc_MagadanSolomonislandsNewCaledonia", nullptr, 0, 0},
    {-43200, "", "loc_OaklandWellingtonFiji", nullptr, 0, 0},
};

// Values start at 1, not 0. The text holds the value as a digit string. The label and the fourth
// field point at the same host string from kNtpHosts.
constexpr OptionItem kNtpServers[] = {
    {1, "1", kNtpHosts[0], kNtpHosts[0], 0, 0},
    {2, "2", kNtpHosts[1], kNtpHosts[1], 0, 0},
    {3, "3", kNtpHosts[2], kNtpHosts[2], 0, 0},
    {4, "4", kNtpHosts[3], kNtpHosts[3], 0, 0},
};

// Labels here are plain digit strings, yet OptionLabel still passes them through ui::Localized
// like any key.
constexpr OptionItem kMotionSensitivity[] = {
    {1, "", "1", nullptr, 0, 0}, {2, "", "2", nullptr, 0, 0}, {3, "", "3", nullptr, 0, 0},
    {4, "", "4", nullptr, 0, 0}, {5, "", "5", nullptr, 0, 0}, {6, "", "6", nullptr, 0, 0},
    {7, "", "7", nullptr, 0, 0}, {8, "", "8", nullptr, 0, 0}, {9, "", "9", nullptr, 0, 0},
    {10, "", "10", nullptr, 0, 0},
};

constexpr OptionItem kInputLevel[] = {
    {0, "", "loc_LowLevel", nullptr, 0, 0},
    {1, "", "loc_HighLevel", nullptr, 0, 0},
};

// Shared by the "sound_sensitivity" and "temp_sensitivity" pages, so a change here alters both.
constexpr OptionItem kSensitivity[] = {
    {0, "", "loc_Ban", nullptr, 0, 0},
    {1, "", "loc_HighSensitivity", nullptr, 0, 0},
    {2, "", "loc_MiddleSensitivity", nullptr, 0, 0},
    {3, "", "loc_LowSensitivity", nullptr, 0, 0},
};

// 17 rows with values 0 to 16, each value equal to its row index; callers should still look rows
// up by value.
constexpr OptionItem kPresetLinkage[] = {
    {0, "", "loc_Ban", nullptr, 0, 0},   {1, "", "1", nullptr, 0, 0},   {2, "", "2", nullptr, 0, 0},
    {3, "", "3", nullptr, 0, 0},         {4, "", "4", nullptr, 0, 0},   {5, "", "5", nullptr, 0, 0},
    {6, "", "6", nullptr, 0, 0},         {7, "", "7", nullptr, 0, 0},   {8, "", "8", nullptr, 0, 0},
    {9, "", "9", nullptr, 0, 0},         {10, "", "10", nullptr, 0, 0}, {11, "", "11", nullptr, 0, 0},
    {12, "", "12", nullptr, 0, 0},       {13, "", "13", nullptr, 0, 0}, {14, "", "14", nullptr, 0, 0},
    {15, "", "15", nullptr, 0, 0},       {16, "", "16", nullptr, 0, 0},
};

constexpr OptionItem kOutputLevel[] = {
    {0, "", "loc_Low", nullptr, 0, 0},
    {1, "", "loc_High", nullptr, 0, 0},
};

constexpr OptionItem kPictureCount[] = {
    {0, "", "loc_Ban", nullptr, 0, 0}, {1, "", "1", nullptr, 0, 0}, {2, "", "2", nullptr, 0, 0},
    {3, "", "3", nullptr, 0, 0},       {4, "", "4", nullptr, 0, 0}, {5, "", "5", nullptr, 0, 0},
    {6, "", "6", nullptr, 0, 0},       {7, "", "7", nullptr, 0, 0}, {8, "", "8", nullptr, 0, 0},
    {9, "", "9", nullptr, 0, 0},       {10, "", "10", nullptr, 0, 0},
};

// The outgoing-mail hosts of public mail services: the first takes TLS on
// port 465 (its SSL mode, 2, rides along in aux2), the others plain SMTP on
// port 25.
constexpr OptionItem kSmtpServers[] = {
    {0, "smtp.gmail.com", "", nullptr, 465, 2},
    {1, "smtp.163.com", "", nullptr, 25, 0},
    {2, "smtp.126.com", "", nullptr, 25, 0},
    {3, "smtp.qq.com", "", nullptr, 25, 0},
    {4, "smtp.sina.com", "", nullptr, 25, 0},
    {5, "smtp.sohu.com", "", nullptr, 25, 0},
    {6, "smtp.yeah.net", "", nullptr, 25, 0},
    {7, "smtp.139.com", "", nullptr, 25, 0},
    {8, "smtp.21cn.com", "", nullptr, 25, 0},
    {9, "smtp.aliyun.com", "", nullptr, 25, 0},
    {10, "smtp.tom.com", "", nullptr, 25, 0},
    {11, "smtp.263.net", "", nullptr, 25, 0},
};

// Labels are null, so OptionLabel gives an empty string for every row; the "ssl" page lists these
// rows by their text instead.
constexpr OptionItem kSsl[] = {
    {0, "NONE", nullptr, nullptr, 0, 0},
    {1, "SSL", nullptr, nullptr, 0, 0},
    {2, "TLS", nullptr, nullptr, 0, 0},
};

// Same values 0 to 5 as kWifiSecurity below, but with different label spellings; the two tables
// are not interchangeable.
constexpr OptionItem kApAuth[] = {
    {0, "", "NONE", nullptr, 0, 0},         {1, "", "WEP", nullptr, 0, 0},
    {2, "", "WPA-PSK AES", nullptr, 0, 0},  {3, "", "WPA-PSK TKIP", nullptr, 0, 0},
    {4, "", "WPA2-PSK AES", nullptr, 0, 0}, {5, "", "WPA2-PSK TKIP", nullptr, 0, 0},
};

// Values 6 and 7 are absent, so value and row index part ways after row 5. Row 6 holds value 8,
// FindOption(DdnsServiceOptionTable, 9) returns row 7, and a lookup of 6 returns nullptr.
constexpr OptionItem kDdnsServices[] = {
    {0, "", "loc_ProhibitionDDNSService", nullptr, 0, 0},
    {1, "", "loc_PeanutShell", nullptr, 0, 0},
    {2, "", QVT_DDNS_HOST "(dyndns)", nullptr, 0, 0},
    {3, "", QVT_DDNS_HOST "(statdns)", nullptr, 0, 0},
    {4, "", QVT_DDNS_HOST "(custom)", nullptr, 0, 0},
    {5, "", "loc_Retain", nullptr, 0, 0},
    {8, "", "3322(dyndns)", nullptr, 0, 0},
    {9, "", "3322(statdns)", nullptr, 0, 0},
    {10, "", "9299", nullptr, 0, 0},
};

// Values are step numbers 0 to 4, not the figures shown. OptionLabel(PirAlarmTimeOptionTable, 2)
// finds the row labelled "20".
constexpr OptionItem kPirAlarmTime[] = {
    {0, "", "loc_Ban", nullptr, 0, 0}, {1, "", "10", nullptr, 0, 0}, {2, "", "20", nullptr, 0, 0},
    {3, "", "30", nullptr, 0, 0},      {4, "", "40", nullptr, 0, 0},
};

constexpr OptionItem kWifiSecurity[] = {
    {0, "", "", nullptr, 0, 0},
    {1, "", "WEP", nullptr, 0, 0},
    {2, "", "WPA_PSK(AES)", nullptr, 0, 0},
    {3, "", "WPA_PSK(TKIP)", nullptr, 0, 0},
    {4, "", "WPA2_PSK(AES)", nullptr, 0, 0},
    {5, "", "WPA2_PSK(TKIP)", nullptr, 0, 0},
};

// No page in Pages lists this table; it is only read by value, for status texts.
constexpr OptionItem kSdCardStatus[] = {
    {0, "", "loc_SDNotinsert", nullptr, 0, 0},
    {1, "", "loc_SDAlreadyInsert", nullptr, 0, 0},
    {2, "", "loc_SDVideoing", nullptr, 0, 0},
    {3, "", "loc_FileSystemError", nullptr, 0, 0},
    {4, "", "loc_Formatting", nullptr, 0, 0},
};

// Pins the row counts of eight tables, so adding or removing a row in any of them fails the build
// until this count is updated.
static_assert(std::size(kTimeZones) == 29 && std::size(kNtpServers) == 4 && std::size(kMotionSensitivity) == 10 &&
              std::size(kPresetLinkage) == 17 && std::size(kPictureCount) == 11 && std::size(kSmtpServers) == 12 &&
              std::size(kDdnsServices) == 9 && std::size(kPirAlarmTime) == 5);

}  // namespace

// Each table wraps its array defined above in this file; the arrays are constexpr, so the rows
// never change.
const OptionTable TimeZoneOptionTable{kTimeZones};
const OptionTable NtpServerOptionTable{kNtpServers};
const OptionTable MotionSensitivityOptionTable{kMotionSensitivity};
const OptionTable InputLevelOptionTable{kInputLevel};
const OptionTable SensitivityOptionTable{kSensitivity};
const OptionTable PresetLinkageOptionTable{kPresetLinkage};
const OptionTable OutputLevelOptionTable{kOutputLevel};
const OptionTable PictureCountOptionTable{kPictureCount};
const OptionTable SmtpServerOptionTable{kSmtpServers};
const OptionTable SslOptionTable{kSsl};
const OptionTable ApAuthOptionTable{kApAuth};
const OptionTable DdnsServiceOptionTable{kDdnsServices};
const OptionTable PirAlarmTimeOptionTable{kPirAlarmTime};
const OptionTable WifiSecurityOptionTable{kWifiSecurity};
const OptionTable SdCardStatusTexts{kSdCardStatus};

// Linear scan in table order; the first matching row wins, so a duplicated value hides later rows.
// An empty table or an unknown value gives nullptr.
const OptionItem* FindOption(OptionTable table, int32_t value) {
  for (const OptionItem& row : table) {
    if (row.value == value) return &row;
  }
  return nullptr;
}

// A missing value and a row with a null label (the kSsl rows) both give an empty string; there is
// no fallback to the text.
std::string OptionLabel(OptionTable table, int32_t value) {
  const OptionItem* row = FindOption(table, value);
  return row && row->label ? ui::Localized(row->label) : std::string();
}

// Copies the text unlocalized; building the string needs a non-null text, which every row in this
// file has.
std::string OptionText(OptionTable table, int32_t value) {
  const OptionItem* row = FindOption(table, value);
  return row ? std::string(row->text) : std::string();
}

namespace {

// Built at first use: the tables above are defined in this file, so their
// spans are ready by then.
const OptionPageInfo* Pages(size_t* count) {
  // A function-local static, initialized once on the first call, with thread-safe initialization
  // in C++11. Entry order is lookup order. Only "smtp_server" and "ssl" list the text column.
  static const OptionPageInfo kPages[] = {
      {"TimeZone", "loc_TimeZone", "loc_TimeSetup", TimeZoneOptionTable, false},
      {"NTPServer", "loc_NTPServer", "loc_TimeSetup", NtpServerOptionTable, false},
      {"Motion_sensitivity", "loc_DetectionSensitivity", "loc_AlarmSetup", MotionSensitivityOptionTable, false},
      {"Ioin_level", "loc_TriggerLevel", "loc_AlarmSetup", InputLevelOptionTable, false},
      {"sound_sensitivity", "loc_Sensitivity", "loc_AlarmSetup", SensitivityOptionTable, false},
      {"alarm_presetsit", "loc_PresetLinkage", "loc_AlarmSetup", PresetLinkageOptionTable, false},
      {"Ioout_level", "loc_OutputLevel", "loc_AlarmSetup", OutputLevelOptionTable, false},
      {"upload_interval", "loc_PictureCount", "loc_AlarmSetup", PictureCountOptionTable, false},
      {"temp_sensitivity", "loc_TempSensitivity", "loc_AlarmSetup", SensitivityOptionTable, false},
      {"smtp_server", "loc_SMTPServer", "loc_EmailSetup", SmtpServerOptionTable, true},
      {"ssl", "SSL", "loc_EmailSetup", SslOptionTable, true},
      {"AP", "loc_AuthenticationMode", "loc_APParameters", ApAuthOptionTable, false},
      {"DDNS", "loc_ServiceNumber", "loc_DDNSSet", DdnsServiceOptionTable, false},
      {"BatAlarmTime", "loc_PIRAlarmTime", "loc_AlarmSetup", PirAlarmTimeOptionTable, false},
  };
  *count = std::size(kPages);
  // Points into the static array, so the pointer and any span over it stay valid for the program's
  // lifetime.
  return kPages;
}

}  // namespace

// Wraps the static array in a new span on each call; no copy of the entries is made.
std::span<const OptionPageInfo> OptionPages() {
  size_t count = 0;
  const OptionPageInfo* pages = Pages(&count);
  return {pages, count};
}

// Exact, case-sensitive match against each page name, first match winning. An unknown name gives
// nullptr, which OptionListOf turns into an empty list.
const OptionPageInfo* FindOptionPage(std::string_view name) {
  for (const OptionPageInfo& page : OptionPages()) {
    if (name == page.name) return &page;
  }
  return nullptr;
}

}  // namespace qvt
