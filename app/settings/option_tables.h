// The fixed choice lists of the settings pages: each a constant table of
// OptionItem rows. A page shows a stored value as the text of the first row
// whose value equals it, and lets the user change it on the option page
// (option_page.h), which lists one table by its page name and hands the
// picked row's value back. One set of tables serves every page: the camera
// pages, the alarm page and the WVR pages alike.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qvt {

// One row of a table.
struct OptionItem {
  int32_t value;       // what the record stores when the row is picked
  char text[260];      // a preset text for the record (a host, the NTP row, the SSL name) or empty
  const char* label;   // the shown text: a "loc_" key or a literal (shown as it is); null: none
  const char* label2;  // a second text (the NTP host again); null elsewhere
  int32_t aux1;        // the SMTP port; 0 elsewhere
  int32_t aux2;        // the SMTP host's SSL mode (an SslOptionTable value); nothing reads it
};

using OptionTable = std::span<const OptionItem>;

// Zone offsets in seconds west of GMT (a clock record's `tz`).
extern const OptionTable TimeZoneOptionTable;
// Rows 1 to 4: text "1" to "4", label and label2 a public time service.
extern const OptionTable NtpServerOptionTable;
extern const OptionTable MotionSensitivityOptionTable;  // 1 to 10
extern const OptionTable InputLevelOptionTable;         // 0 low, 1 high
extern const OptionTable SensitivityOptionTable;        // 0 off, 1 high, 2 middle, 3 low
extern const OptionTable PresetLinkageOptionTable;      // 0 off, 1 to 16
extern const OptionTable OutputLevelOptionTable;        // 0 low, 1 high
extern const OptionTable PictureCountOptionTable;       // 0 off, 1 to 10
// Rows 0 to 11: text a public mail service's SMTP host, aux1 its port,
// aux2 its SSL mode.
extern const OptionTable SmtpServerOptionTable;
extern const OptionTable SslOptionTable;           // text: NONE, SSL, TLS
extern const OptionTable ApAuthOptionTable;        // access-point security 0 to 5
extern const OptionTable DdnsServiceOptionTable;   // 0 to 5 and 8 to 10
extern const OptionTable PirAlarmTimeOptionTable;  // 0 off, 1 to 4 (10 to 40 s)
extern const OptionTable WifiSecurityOptionTable;  // security codes 0 to 5; 0 has an empty label
extern const OptionTable SdCardStatusTexts;        // card states 0 to 4

// The first row whose value equals `value`, or null.
const OptionItem* FindOption(OptionTable table, int32_t value);
// The localised label of that row; empty when no row has the value (or the
// row has no label), never a row outside the table.
std::string OptionLabel(OptionTable table, int32_t value);
// The row's preset text, likewise.
std::string OptionText(OptionTable table, int32_t value);

// An option page by its name.
struct OptionPageInfo {
  const char* name;        // "TimeZone"
  const char* title;       // the bar's title: a key, or "SSL" shown as it is
  const char* back_title;  // the back item's title key
  OptionTable table;
  bool lists_text;         // the page lists the text column rather than the labels
};

// The fourteen pages; null for a name that is none of them.
const OptionPageInfo* FindOptionPage(std::string_view name);
std::span<const OptionPageInfo> OptionPages();

}  // namespace qvt
