// The recorder's tables. Every setting lives under the key its answers use;
// each get page lists the keys it answers with, each set page maps the
// request's keys onto those (the recorder's own spellings: "cameraalia",
// "recorcameragpio", "Pnpserver", "mailssl"...). A set is checked whole
// before anything changes: a text too long for the recorder's field, a text
// holding a double quote or a control character, or a number that is not
// one refuses the whole request (result=-1).
#include "testing/peers/sim_wvr/wvr_device.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "testing/peers/media_fixtures/media_fixtures.h"
#include "testing/peers/socket_kit/socket_kit.h"

namespace peers {

namespace {

enum class Kind { kNumber, kText, kQuotedNumber };

struct Field {
  Kind kind = Kind::kNumber;
  size_t max = 0;  // longest text the recorder keeps
};

constexpr const char* kDays[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
constexpr uint32_t kRecordDay = 1704067200;  // 2024-01-01 00:00:00 UTC
constexpr int kSearchAllChannels = 4;  // the record search mode that lists every channel

// Fmt formats into a 64-byte buffer, and snprintf cuts off anything longer. Every format in this
// file yields far less, for example "alarmlinkchnl[7][15]" is 20 characters.
std::string Fmt(const char* format, int a) {
  char text[64];
  snprintf(text, sizeof(text), format, a);
  return text;
}
std::string Fmt(const char* format, int a, int b) {
  char text[64];
  snprintf(text, sizeof(text), format, a, b);
  return text;
}

// fields holds the check for each setting key. get_pages maps a CGI to its answer keys in the
// order they are answered. set_pages maps a CGI to (request parameter, setting key) pairs, which
// ApplySet applies.
struct Tables {
  std::map<std::string, Field> fields;
  std::map<std::string, std::vector<std::string>> get_pages;
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> set_pages;

  // Registering a key again replaces its Field, so the last call for a key wins.
  void Text(const std::string& key, size_t max) { fields[key] = {Kind::kText, max}; }
  void Number(const std::string& key) { fields[key] = {Kind::kNumber, 0}; }
  void QuotedNumber(const std::string& key) { fields[key] = {Kind::kQuotedNumber, 0}; }
  // A set page whose keys are the answer keys.
  void SameKeys(const char* cgi, const std::vector<std::string>& keys) {
    // operator[] creates the page if it is absent, so SameKeys appends to an existing set page
    // instead of replacing it.
    auto& page = set_pages[cgi];
    for (const std::string& k : keys) page.emplace_back(k, k);
  }
};

// BuildTables runs once, through TheTables. Keys registered with Text get a byte limit. Keys that
// only appear in pages are numbers by FieldOf's default.
Tables BuildTables() {
  Tables t;
  auto& get = t.get_pages;
  auto& set = t.set_pages;

  // Status.
  for (const char* k : {"sys_ver", "deviceid", "alias", "mac", "wifimac"}) t.Text(k, 31);
  for (const char* k : {"apssid", "externssid"}) t.Text(k, 63);
  // The 22 listed keys, 16 disk statuses, 16 partition sizes and 4 camera statuses make 58 answer
  // keys. RefreshComputed rewrites the cam%dstatus values before each answer.
  std::vector<std::string> status = {"sys_ver", "deviceid", "alias", "apssid", "apencrypt",
                                     "externssid", "externsignale", "externstatus", "internet",
                                     "mac", "wifimac", "alarm_status", "p2pstatus", "dns_status",
                                     "upnp_status", "externwifi", "record_sd_status", "sdtotal",
                                     "sdfree", "sdlevel", "harddiskstatus", "hdpartitionnum"};
  for (int i = 0; i < 16; ++i) status.push_back(Fmt("harddisk%dstatus", i));
  for (int i = 0; i < 16; ++i) status.push_back(Fmt("Partition%dsize", i));
  for (int i = 0; i < 4; ++i) status.push_back(Fmt("cam%dstatus", i));
  get["get_status.cgi"] = status;

  // Channel cameras.
  std::vector<std::string> cameras;
  // Each channel adds six text keys of at most 31 bytes and three numeric keys, so four channels
  // give 36 keys. set_camera.cgi accepts the same names as parameters.
  for (int i = 0; i < 4; ++i) {
    for (const char* k : {"cameraalia%d", "cameradeviceid%d", "cameramac%d", "camerauser%d",
                          "camerapwd%d", "camerahost%d"}) {
      t.Text(Fmt(k, i), 31);
      cameras.push_back(Fmt(k, i));
    }
    for (const char* k : {"cameraport%d", "cameradhcp%d", "camerastreamid%d"}) {
      cameras.push_back(Fmt(k, i));
    }
  }
  get["get_camera.cgi"] = cameras;
  t.SameKeys("set_camera.cgi", cameras);

  // Clock: set_datetime.cgi's "now" is handled apart.
  t.Text("ntpsvr", 63);
  get["get_datetime.cgi"] = {"now", "tz", "ntpenable", "ntpsvr", "ntpinterval"};
  // The request spells ntp_enable and ntp_svr, which are stored as ntpenable and ntpsvr. ntpsync
  // is stored, but no get page lists it.
  set["set_datetime.cgi"] = {{"tz", "tz"}, {"ntp_enable", "ntpenable"}, {"ntp_svr", "ntpsvr"},
                             {"ntpinterval", "ntpinterval"}, {"ntpsync", "ntpsync"}};

  t.Text("pppoeuser", 63);
  t.Text("pppoepwd", 63);
  get["get_pppoe.cgi"] = {"pppoeenable", "pppoeuser", "pppoepwd"};
  // SameKeys reads the get page built just above, so the request names match the answer names
  // exactly.
  t.SameKeys("set_pppoe.cgi", get["get_pppoe.cgi"]);

  t.Text("ddnsuser", 31);
  t.Text("ddnspwd", 31);
  t.Text("hostname", 63);
  t.Text("ddnssvr", 63);
  get["get_ddns.cgi"] = {"ddnsservice", "ddnsuser", "ddnspwd", "hostname", "ddnssvr", "ddnsport"};
  t.SameKeys("set_ddns.cgi", get["get_ddns.cgi"]);

  // Recording schedule.
  {
    // Get and set names differ here: request parameters record_camera0 and schedule_mon_0 are
    // stored as recordcamera0 and record_schedule_mon_0. time_schedule_enable can be set but is
    // never answered. The get page has 30 keys and the set page has 31.
    auto& g = get["get_record_schdule.cgi"];
    auto& s = set["set_record_schdule.cgi"];
    g = {"record_cover_enable", "record_time_enable", "record_audio_enable"};
    for (const char* k : {"record_cover_enable", "record_time_enable", "recorcameragpio",
                          "recorcameramotion", "record_audio_enable", "time_schedule_enable"}) {
      s.emplace_back(k, k);
    }
    for (int i = 0; i < 4; ++i) {
      g.push_back(Fmt("recordcamera%d", i));
      s.emplace_back(Fmt("record_camera%d", i), Fmt("recordcamera%d", i));
    }
    g.push_back("recorcameramotion");
    g.push_back("recorcameragpio");
    for (const char* day : kDays) {
      for (int n = 0; n < 3; ++n) {
        const std::string word = std::string(day) + "_" + std::to_string(n);
        g.push_back("record_schedule_" + word);
        s.emplace_back("schedule_" + word, "record_schedule_" + word);
      }
    }
  }

  // Alarm settings.
  {
    // There are 1 + 4 + 12 + 21 = 38 keys. set_alarm.cgi takes them under the same names.
    std::vector<std::string> alarm = {"alarm_schedule_enable"};
    for (int i = 0; i < 4; ++i) alarm.push_back(Fmt("cameraenable%d", i));
    for (const char* k : {"smoke", "pir", "irc", "doorsensor", "gas", "alarm_input_armed",
                          "alarm_preset_sit", "alarm_input_level", "alarm_linkage_enable",
                          "alarm_output_level", "alarm_mail", "upload_interval"}) {
      alarm.push_back(k);
    }
    for (const char* day : kDays) {
      for (int n = 0; n < 3; ++n) alarm.push_back(std::string("alarm_schedule_") + day + "_" + std::to_string(n));
    }
    get["get_alarm.cgi"] = alarm;
    t.SameKeys("set_alarm.cgi", alarm);
  }

  for (const char* k : {"mail_svr", "mail_user", "mail_pwd", "mail_sender", "mail_receiver1",
                        "mail_receiver2", "mail_receiver3", "mail_receiver4"}) {
    t.Text(k, 63);
  }
  get["get_mail.cgi"] = {"mail_svr", "mail_port", "mail_user", "mail_pwd", "mailssl",
                         "mail_sender", "mail_receiver1", "mail_receiver2", "mail_receiver3",
                         "mail_receiver4"};
  // Only "ssl" is renamed, to mailssl. Every other mail parameter is stored under its own name.
  set["set_mail.cgi"] = {{"mail_svr", "mail_svr"}, {"mail_port", "mail_port"},
                         {"mail_user", "mail_user"}, {"mail_pwd", "mail_pwd"},
                         {"ssl", "mailssl"}, {"mail_sender", "mail_sender"},
                         {"mail_receiver1", "mail_receiver1"}, {"mail_receiver2", "mail_receiver2"},
                         {"mail_receiver3", "mail_receiver3"}, {"mail_receiver4", "mail_receiver4"}};

  t.Text("ftp_svr", 63);
  for (const char* k : {"ftp_user", "ftp_pwd", "ftp_dir"}) t.Text(k, 31);
  get["get_ftp.cgi"] = {"ftp_svr", "ftp_port", "ftp_user", "ftp_pwd", "ftp_dir", "ftp_mode"};
  // The FTP request names drop the underscore and are stored under the underscored answer keys.
  // For example, "port" is stored as ftp_port and "ftpsvr" as ftp_svr.
  set["set_ftp.cgi"] = {{"ftpsvr", "ftp_svr"}, {"port", "ftp_port"}, {"ftpuser", "ftp_user"},
                        {"ftppwd", "ftp_pwd"}, {"ftpdir", "ftp_dir"}, {"ftpmode", "ftp_mode"}};

  for (const char* k : {"ipaddr", "mask", "gateway", "dns1", "dns2"}) t.Text(k, 31);
  get["get_network.cgi"] = {"ipaddr", "mask", "gateway", "dns1", "dns2", "dhcpen", "port",
                            "rtspport"};
  // The request's "dhcp" is stored as dhcpen. The other network parameters keep their names.
  set["set_network.cgi"] = {{"ipaddr", "ipaddr"}, {"mask", "mask"},   {"gateway", "gateway"},
                            {"dns1", "dns1"},     {"dns2", "dns2"},   {"port", "port"},
                            {"rtspport", "rtspport"}, {"dhcp", "dhcpen"}};

  t.Text("appsk", 63);
  for (const char* k : {"apipaddr", "apmask", "apstartip", "apendip"}) t.Text(k, 31);
  get["get_apwifi.cgi"] = {"apenable", "apencrypt", "apssid", "appsk", "apchannel", "apipaddr",
                           "apmask", "apmode", "apstartip", "apendip"};
  // apmode is answered but is not in this list, so set_apwifi.cgi cannot change it.
  t.SameKeys("set_apwifi.cgi", {"apenable", "apencrypt", "apssid", "appsk", "apchannel",
                                "apipaddr", "apmask", "apstartip", "apendip"});

  t.Text("wifi_ssid", 63);
  t.Text("wifi_psk", 63);
  get["get_wifi.cgi"] = {"wifi_enable", "wifi_ssid", "wifi_channel", "wifi_mode", "wifi_encrypt",
                         "wifi_psk"};
  set["set_wifi.cgi"] = {{"enable", "wifi_enable"}, {"ssid", "wifi_ssid"},
                         {"mode", "wifi_mode"},     {"encrypt", "wifi_encrypt"},
                         {"wpa_psk", "wifi_psk"},   {"channel", "wifi_channel"}};

  for (const char* k : {"factory_user", "factory_server", "factory_passwd"}) t.Text(k, 63);
  // There is no set page for the factory keys. They change only through SetSetting or a reset.
  get["get_factory_param.cgi"] = {"factory_user", "factory_status", "factory_server",
                                  "factory_port", "factory_passwd", "factory_mode",
                                  "factory_index", "factory_heatbeat"};

  t.Text("pnpserver", 255);
  t.Text("pnpuser", 63);
  t.Text("pnppwd", 63);
  get["get_pnp_server.cgi"] = {"pnpserver", "pnpport", "pnpuser", "pnppwd"};
  // The request key is matched exactly by Find, so only "Pnpserver" with a capital P sets
  // pnpserver. A lowercase pnpserver parameter is ignored.
  set["set_pnp_server.cgi"] = {{"Pnpserver", "pnpserver"}, {"pnpport", "pnpport"},
                               {"pnpuser", "pnpuser"},     {"pnppwd", "pnppwd"}};

  for (int i = 1; i <= 3; ++i) {
    t.Text(Fmt("user%d_name", i), 63);
    t.Text(Fmt("user%d_pwd", i), 63);
    get["get_users.cgi"].push_back(Fmt("user%d_name", i));
    get["get_users.cgi"].push_back(Fmt("user%d_pwd", i));
    // A request's user2 and pwd2 are stored as user2_name and user2_pwd. PrivilegeOf only sees
    // them after TakeAccounts copies them, which happens on reboot.cgi or a reset.
    set["set_users.cgi"].emplace_back(Fmt("user%d", i), Fmt("user%d_name", i));
    set["set_users.cgi"].emplace_back(Fmt("pwd%d", i), Fmt("user%d_pwd", i));
  }

  // alias has no get page of its own. get_status.cgi answers it.
  set["set_alias.cgi"] = {{"alias", "alias"}};

  // Smart plug (the recorder's firmware also runs the plug).
  get["get_smart_plug_relay.cgi"] = {"status"};
  set["set_smart_plug_relay.cgi"] = {{"status", "status"}};
  get["get_smart_plug_task_delay.cgi"] = {"minute"};
  // "enable" is stored as plug_delay_enable, which no get page lists. Only Setting can read it.
  set["set_smart_plug_task_delay.cgi"] = {{"enable", "plug_delay_enable"}, {"minute", "minute"}};
  t.Text("key", 7);
  get["get_smart_plug_key.cgi"] = {"key"};
  set["set_smart_plug_key.cgi"] = {{"key", "key"}};
  {
    // The page has count plus 8 slots of 11 keys, 89 in all. Setting a slot goes through Special,
    // which picks the slot from the "number" parameter.
    auto& g = get["get_smart_plug_task_schedule.cgi"];
    g.push_back("count");
    for (int i = 0; i < 8; ++i) {
      for (const char* k : {"used%d", "enable%d", "starttime%d", "endtime%d", "mon%d", "tue%d",
                            "wed%d", "thu%d", "fri%d", "sat%d", "sun%d"}) {
        g.push_back(Fmt(k, i));
      }
    }
  }
  t.Text("direct_ssid", 31);
  // This name is listed among the get pages. HandleCommand therefore answers it with direct_ssid
  // and stores none of its parameters.
  get["set_smart_plug_direct_connect.cgi"] = {"direct_ssid"};
  t.Text("app_version", 15);
  get["get_appversion.cgi"] = {"app_version"};
  get["get_config_result.cgi"] = {"Isconfig"};
  t.Text("push_token", 103);
  // The token is only written here and only cleared by set_ios_pushstop.cgi. No get page answers
  // it.
  set["set_ios_pushparam.cgi"] = {{"token", "push_token"}};

  // Alarm accessories, eight zones of sixteen places.
  {
    // 8 zones × 16 places × 6 keys, plus one alarmaudio per zone, make 776 keys; zonestatus makes
    // 777. Only the aliases are text. Changes arrive through Special's set_alarm_cam.cgi,
    // set_alarm_value.cgi and alarmcam_control.cgi.
    auto& g = get["get_alarmpnp_cam.cgi"];
    for (int z = 0; z < 8; ++z) {
      for (int p = 0; p < 16; ++p) {
        t.Text(Fmt("alarmalias[%d][%d]", z, p), 31);
        for (const char* k : {"alarmcam[%d][%d]", "alarmkey[%d][%d]", "alarmptz[%d][%d]",
                              "alarmlinkchnl[%d][%d]", "alarmalias[%d][%d]", "alarmbound[%d][%d]"}) {
          g.push_back(Fmt(k, z, p));
        }
      }
      g.push_back(Fmt("alarmaudio[%d]", z));
    }
    g.push_back("zonestatus");
  }

  // Wi-Fi networks and cameras the recorder sees.
  {
    // ap_number plus 3 networks × 7 keys make 22 keys. The two dbm keys per network are checked as
    // integers but answered in quotes.
    auto& g = get["get_wifi_scan_result.cgi"];
    g.push_back("ap_number");
    for (int i = 0; i < 3; ++i) {
      t.Text(Fmt("ap_ssid[%d]", i), 63);
      t.Text(Fmt("ap_mac[%d]", i), 17);
      t.QuotedNumber(Fmt("ap_dbm0[%d]", i));
      t.QuotedNumber(Fmt("ap_dbm1[%d]", i));
      for (const char* k : {"ap_ssid[%d]", "ap_mac[%d]", "ap_security[%d]", "ap_dbm0[%d]",
                            "ap_dbm1[%d]", "ap_mode[%d]", "ap_channel[%d]"}) {
        g.push_back(Fmt(k, i));
      }
    }
  }
  {
    // searchcamertotal plus 2 cameras × 9 keys make 19 keys. Port, dhcp and streamid are numbers;
    // the other six per camera are text of at most 31 bytes.
    auto& g = get["get_search_camera_result.cgi"];
    g.push_back("searchcamertotal");
    for (int i = 0; i < 2; ++i) {
      for (const char* k : {"recordcameraalias[%d]", "recorddeviceid[%d]", "recordmac[%d]",
                            "recordipaddr[%d]", "recorduser[%d]", "recordpwd[%d]"}) {
        t.Text(Fmt(k, i), 31);
      }
      for (const char* k : {"recordcameraalias[%d]", "recorddeviceid[%d]", "recordmac[%d]",
                            "recordipaddr[%d]", "recordport[%d]", "recorduser[%d]",
                            "recordpwd[%d]", "recorddhcp[%d]", "recordstreamid[%d]"}) {
        g.push_back(Fmt(k, i));
      }
    }
  }
  // Scene names appear in no page. They are registered so that ApplySet in Special limits a saved
  // name to 31 bytes. For example, channel 1, scene 5 uses the key "scene1.name[5]".
  for (int c = 0; c < 4; ++c) {
    for (int i = 0; i < 32; ++i) t.Text(Fmt("scene%d.name[%d]", c, i), 31);
  }
  return t;
}

// The function-local static is built on first use, and the language makes that first build
// thread-safe. Nothing changes the tables afterwards, so callers read them without a lock.
const Tables& TheTables() {
  static const Tables tables = BuildTables();
  return tables;
}

Field FieldOf(const std::string& key) {
  const auto& fields = TheTables().fields;
  auto it = fields.find(key);
  return it == fields.end() ? Field{} : it->second;
}

// A text value must fit in max bytes and hold no double quote and no byte below 0x20, such as tab,
// CR or LF. Bytes of 0x80 and up pass because of the unsigned cast. Every other kind must be a
// decimal integer that fits in 32 bits.
bool ValidValue(const Field& field, const std::string& value) {
  if (field.kind == Kind::kText) {
    if (value.size() > field.max) return false;
    return std::none_of(value.begin(), value.end(), [](char c) {
      return c == '"' || static_cast<unsigned char>(c) < 0x20;
    });
  }
  // The longest 32-bit form is "-2147483648", 11 characters. An empty value is refused, so a
  // number field cannot be cleared through a set.
  if (value.empty() || value.size() > 11) return false;
  // One leading minus is allowed. "-" alone fails on the next line, and "+5" or " 5" fail in the
  // digit loop.
  size_t i = (value[0] == '-') ? 1 : 0;
  if (i == value.size()) return false;
  for (; i < value.size(); ++i) {
    if (value[i] < '0' || value[i] > '9') return false;
  }
  // Only the range check is left at this point. "2147483648" passes the length and digit tests,
  // but strtoll gives more than INT32_MAX, so it is refused. "007" is accepted and means 7.
  const long long n = std::strtoll(value.c_str(), nullptr, 10);
  return n >= INT32_MIN && n <= INT32_MAX;
}

const char* kOk = "var result=\"ok\";\r\n";
const char* kRefused = "var result=-1;\r\n";

// This is a substring match, so loginpas, pwd1, user1_pwd, wpa_psk and token all have their values
// shown as *** in the log.
bool SecretKey(const std::string& key) {
  for (const char* word : {"pwd", "pas", "psk", "token"}) {
    if (key.find(word) != std::string::npos) return true;
  }
  return false;
}

// Wall-clock seconds since the epoch. clock_offset_ is added on top of this to give the recorder's
// own time.
int64_t RealNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// ParseInt uses the same check as a number field. Empty, non-numeric or out-of-range text gives
// the fallback: ParseInt("", -1) is -1, ParseInt("12", -1) is 12.
int ParseInt(const std::string& text, int fallback) {
  if (!ValidValue(Field{}, text)) return fallback;
  return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

}  // namespace

// For example, "/get_status.cgi?user=a&&x&pwd=b" gives cgi "get_status.cgi" and the params user=a
// and pwd=b. The empty item is skipped, and so is "x", which has no '='. Without a '?', the whole
// target is the cgi and there are no params.
SimWvrRequest SimWvrRequest::Parse(std::string_view target) {
  SimWvrRequest r;
  if (!target.empty() && target[0] == '/') target.remove_prefix(1);
  const size_t q = target.find('?');
  r.cgi = std::string(target.substr(0, q));
  if (q == std::string_view::npos) return r;
  std::string_view rest = target.substr(q + 1);
  while (!rest.empty()) {
    const size_t amp = rest.find('&');
    const std::string_view item = rest.substr(0, amp);
    // The last item has no '&' after it, so rest becomes empty and the loop ends after it.
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    if (item.empty()) continue;
    const size_t eq = item.find('=');
    if (eq == std::string_view::npos) continue;
    // Keys are kept as written; only values pass through DecodeRequestValue. Order and duplicate
    // keys are preserved.
    r.params.emplace_back(std::string(item.substr(0, eq)), peers::DecodeRequestValue(item.substr(eq + 1)));
  }
  return r;
}

// Find returns the first matching parameter, so when a key repeats, the earliest one wins
// everywhere Find is used.
const std::string* SimWvrRequest::Find(std::string_view key) const {
  for (const auto& [k, v] : params) {
    if (k == key) return &v;
  }
  return nullptr;
}

std::string SimWvrRequest::Text(std::string_view key) const {
  const std::string* v = Find(key);
  return v ? *v : std::string();
}

// The lock is taken because ResetSettings works on the same mutex_-guarded state as every other
// caller.
SimWvrDevice::SimWvrDevice(SimWvrOptions options) : options_(std::move(options)) {
  std::lock_guard<std::mutex> lock(mutex_);
  ResetSettings();
}

// The caller holds mutex_. Every key on a get page starts as "" if it is text and "0" otherwise,
// then the lines below override chosen keys. Only settings_, the clock offset and the accounts
// change here. disk_formatted_, viewers, talk data and the log keep their values.
void SimWvrDevice::ResetSettings() {
  settings_.clear();
  // Keys named only by set pages, such as ntpsync, plug_delay_enable and push_token, are not
  // seeded. They stay absent until a set writes them.
  for (const auto& [cgi, keys] : TheTables().get_pages) {
    for (const std::string& key : keys) {
      settings_[key] = FieldOf(key).kind == Kind::kText ? "" : "0";
    }
  }
  auto& s = settings_;
  s["sys_ver"] = "48.2.64.117";
  s["deviceid"] = options_.device_id;
  s["alias"] = options_.alias;
  s["apssid"] = "SIMWVR_AP";
  s["mac"] = "02:00:00:00:00:01";
  s["wifimac"] = "02:00:00:00:00:02";
  s["sdtotal"] = "30436";
  s["sdfree"] = "28110";
  s["record_sd_status"] = "1";
  s["harddiskstatus"] = "1";
  s["hdpartitionnum"] = "1";
  s["harddisk0status"] = "1";
  s["Partition0size"] = "30436";
  // Every channel gets a camera with a MAC, so RefreshComputed reports it on line and BeginLive
  // accepts it. Channel i's host is 127.0.1.(i+1).
  for (int i = 0; i < kChannels; ++i) {
    s[Fmt("cameraalia%d", i)] = Fmt("cam%d", i);
    s[Fmt("cameradeviceid%d", i)] = Fmt("CAMSIM-00000%d-QVTQA", i);
    s[Fmt("cameramac%d", i)] = Fmt("02:00:00:00:01:%02d", i);
    s[Fmt("camerauser%d", i)] = "admin";
    s[Fmt("camerahost%d", i)] = Fmt("127.0.1.%d", i + 1);
    s[Fmt("cameraport%d", i)] = "81";
    s[Fmt("cameradhcp%d", i)] = "1";
    s[Fmt("camerastreamid%d", i)] = "1";
  }
  s["tz"] = "0";
  s["ntpenable"] = "1";
  s["ntpsvr"] = "time.loopback.test";
  s["ntpinterval"] = "24";
  s["ipaddr"] = "127.0.0.1";
  s["mask"] = "255.0.0.0";
  s["gateway"] = "127.0.0.1";
  s["dns1"] = "127.0.0.53";
  s["port"] = "80";
  s["rtspport"] = "554";
  s["apenable"] = "1";
  s["apchannel"] = "6";
  s["apipaddr"] = "127.0.8.1";
  s["apmask"] = "255.255.255.0";
  s["apstartip"] = "127.0.8.100";
  s["apendip"] = "127.0.8.200";
  // user3 is the slot PrivilegeOf maps to privilege 255. The options' credentials therefore log in
  // as administrator, while the empty user1 and user2 names can never log in.
  s["user3_name"] = options_.user;
  s["user3_pwd"] = options_.password;
  s["key"] = "1234";
  s["count"] = "8";
  s["direct_ssid"] = "SIMPLUG";
  s["app_version"] = "1.0.7";
  s["Isconfig"] = "1";
  s["factory_user"] = "factory";
  s["factory_server"] = "127.0.0.9";
  s["factory_port"] = "9000";
  s["pnpserver"] = "127.0.0.1";
  s["pnpport"] = "32100";
  s["ap_number"] = "3";
  const char* ssids[] = {"LoopNet", "LoopNet-5G", "Neighbour"};
  // The three networks get channels 1, 6 and 11 and ap_dbm1 values of -42, -52 and -62. Only the
  // third network has security 0.
  for (int i = 0; i < 3; ++i) {
    s[Fmt("ap_ssid[%d]", i)] = ssids[i];
    s[Fmt("ap_mac[%d]", i)] = Fmt("aa:bb:cc:00:00:%02x", i);
    s[Fmt("ap_security[%d]", i)] = std::to_string(i == 2 ? 0 : 4);
    s[Fmt("ap_dbm0[%d]", i)] = std::to_string(90 - 20 * i);  // signal strength in percent
    s[Fmt("ap_dbm1[%d]", i)] = std::to_string(-42 - 10 * i);
    s[Fmt("ap_channel[%d]", i)] = std::to_string(1 + 5 * i);
  }
  s["searchcamertotal"] = "2";
  for (int i = 0; i < 2; ++i) {
    s[Fmt("recordcameraalias[%d]", i)] = Fmt("found%d", i);
    s[Fmt("recorddeviceid[%d]", i)] = Fmt("CAMSIM-00010%d-QVTQA", i);
    s[Fmt("recordmac[%d]", i)] = Fmt("02:00:00:00:02:%02d", i);
    s[Fmt("recordipaddr[%d]", i)] = Fmt("127.0.2.%d", i + 1);
    s[Fmt("recordport[%d]", i)] = "81";
    s[Fmt("recorduser[%d]", i)] = "admin";
    s[Fmt("recordstreamid[%d]", i)] = "1";
  }
  // Neither key is on any page. get_alarm_list.cgi answers them through AnswerKeys as numbers, and
  // search_alarm_device.cgi clears them.
  s["searchalarmtotal"] = "1";  // one remote key paired
  s["keyvalue[0]"] = "1311";
  clock_offset_ = 0;  // A reset restarts the recorder: its factory accounts log in at once.
  // Accounts are taken after the user keys are restored, so logins match the reset user table
  // straight away.
  TakeAccounts();
}

// HandleCommand calls this before every table answer, so "now" and the camera statuses are
// current. For example, with clock_offset_ 100 and a real clock of 900, "now" reads 1000.
void SimWvrDevice::RefreshComputed() {
  settings_["now"] = std::to_string(RealNow() + clock_offset_);
  for (int i = 0; i < kChannels; ++i) {
    // A channel with a camera assigned has it on line unless a test took
    // it off line.
    settings_[Fmt("cam%dstatus", i)] =
        settings_[Fmt("cameramac%d", i)].empty() ? "0" : offline_[i] ? "9" : "10";
  }
}

bool SimWvrDevice::IsStreamCgi(std::string_view cgi) {
  return cgi == "livestream.cgi" || cgi == "audiostream.cgi" || cgi == "nas_recordplay.cgi";
}

// user and pwd are preferred, and loginuse and loginpas are used when they are missing. Each pair
// member is looked up separately, so user with loginpas also works. Slots are tried in order and
// the first match wins. An empty user is refused before any slot is tried.
int SimWvrDevice::PrivilegeOf(const SimWvrRequest& request) const {
  const std::string* user = request.Find("user");
  const std::string* pwd = request.Find("pwd");
  if (!user) user = request.Find("loginuse");
  if (!pwd) pwd = request.Find("loginpas");
  if (!user || !pwd || user->empty()) return -1;
  static const int kPrivilege[] = {0, 1, 255};  // visitor, operator, administrator
  for (int i = 0; i < 3; ++i) {
    if (accounts_[i].first == *user && accounts_[i].second == *pwd) return kPrivilege[i];
  }
  return -1;
}

// This copies the stored accounts into accounts_. set_users.cgi only changes settings_, so new
// credentials log in only after this runs on reboot.cgi or a reset.
void SimWvrDevice::TakeAccounts() {
  for (int i = 0; i < 3; ++i) {
    accounts_[i] = {settings_[Fmt("user%d_name", i + 1)], settings_[Fmt("user%d_pwd", i + 1)]};
  }
}

bool SimWvrDevice::Authorized(const SimWvrRequest& request) const {
  return PrivilegeOf(request) >= 0;
}

// The caller holds mutex_. Each parameter adds "k=v&", so the text ends in '&', or in '?' when
// there are no parameters. The notify wakes AwaitRequests.
void SimWvrDevice::Log(const SimWvrRequest& request, bool authorized) {
  std::string text = request.cgi + "?";
  for (const auto& [k, v] : request.params) {
    text += k + "=" + (SecretKey(k) ? std::string("***") : v) + "&";
  }
  log_.push_back({request.cgi, text, authorized});
  changed_.notify_all();
}

// Each key becomes one line. A number is written bare ("var port=80;") and text is quoted ("var
// alias=\"x\";"). A key missing from settings_ is answered with an empty value.
SimWvrDevice::Answer SimWvrDevice::AnswerKeys(const std::vector<std::string>& keys) const {
  Answer answer;
  for (const std::string& key : keys) {
    const auto it = settings_.find(key);
    const std::string value = it == settings_.end() ? std::string() : it->second;
    const Kind kind = FieldOf(key).kind;
    answer += "var " + key + "=";
    answer += kind == Kind::kNumber ? value : "\"" + value + "\"";
    answer += ";\r\n";
  }
  return answer;
}

// There are two passes. Every present parameter is checked first, and only if all pass are they
// written, so a refused request changes nothing. Absent parameters are skipped. A request with
// none of the page's parameters gets kOk and changes nothing.
SimWvrDevice::Answer SimWvrDevice::ApplySet(
    const SimWvrRequest& request, const std::vector<std::pair<std::string, std::string>>& map) {
  std::vector<std::pair<std::string, std::string>> changes;
  for (const auto& [param, key] : map) {
    const std::string* value = request.Find(param);
    if (!value) continue;
    if (!ValidValue(FieldOf(key), *value)) return kRefused;
    changes.emplace_back(key, *value);
  }
  for (auto& [key, value] : changes) settings_[key] = std::move(value);
  return kOk;
}

// nullopt means this device does not answer the request. That happens for stream CGIs, which
// return before locking and are not logged, and for CGIs known neither to the tables nor to
// Special, which are logged.
std::optional<std::string> SimWvrDevice::HandleCommand(const SimWvrRequest& request) {
  if (IsStreamCgi(request.cgi)) return std::nullopt;
  std::lock_guard<std::mutex> lock(mutex_);
  const bool authorized = Authorized(request);
  Log(request, authorized);
  // Pairings whose time has come read as coded from now on.
  const auto now = std::chrono::steady_clock::now();
  // Due pairings are handled only when a command arrives. A place still at "1" becomes "2". A
  // place changed meanwhile, for example cleared to "0", keeps its value, and its entry is dropped
  // either way.
  std::erase_if(pairings_, [&](const auto& p) {
    if (p.second > now) return false;
    if (settings_[p.first] == "1") settings_[p.first] = "2";
    return true;
  });
  const Tables& tables = TheTables();
  const bool known = tables.get_pages.count(request.cgi) || tables.set_pages.count(request.cgi);
  // Special is asked before the login check, so its CGIs count as known. It also checks the login
  // itself and refuses before changing anything.
  std::optional<Answer> special = Special(request);
  if (!special && !known) return std::nullopt;
  if (!authorized) return std::string(kRefused);
  if (special) return special;
  RefreshComputed();
  const auto set_page = tables.set_pages.find(request.cgi);
  // The set page is looked up before the get page. A set CGI answers kOk or kRefused, not a list
  // of values.
  if (set_page != tables.set_pages.end()) return ApplySet(request, set_page->second);
  return AnswerKeys(tables.get_pages.at(request.cgi));
}

// Commands whose answer is more than a page of keys. Called for every
// request; nothing when the CGI is not one of them. Refused requests return
// before any of these changes anything (the caller checks the login first
// for all but check_user.cgi).
std::optional<SimWvrDevice::Answer> SimWvrDevice::Special(const SimWvrRequest& r) {
  // kKnown lists every CGI handled below. Anything else returns nullopt at once, and HandleCommand
  // falls back to the tables.
  const std::string& cgi = r.cgi;
  static const char* kKnown[] = {
      "check_user.cgi", "login.cgi", "set_datetime.cgi", "reboot.cgi", "set_default.cgi",
      "restore_factory.cgi", "set_formathd.cgi", "set_alarmlogclr.cgi", "ap_wps_pbc_start.cgi",
      "sta_wps_pbc_start.cgi", "wifi_scan.cgi", "search_camera.cgi", "search_alarm_device.cgi",
      "get_alarm_list.cgi", "set_smart_plug_task_schedule.cgi", "set_alarm_cam.cgi",
      "set_alarm_value.cgi", "alarmcam_control.cgi", "camera_control.cgi",
      "set_ios_pushstop.cgi", "set_channel_scene.cgi", "get_channel_scene.cgi",
      "get_record_file.cgi", "decoder_control.cgi"};
  if (std::find_if(std::begin(kKnown), std::end(kKnown),
                   [&](const char* k) { return cgi == k; }) == std::end(kKnown)) {
    return std::nullopt;
  }
  const int privilege = PrivilegeOf(r);
  // check_user.cgi only reports whether the login matched and changes nothing.
  if (cgi == "check_user.cgi") return privilege >= 0 ? kOk : kRefused;
  if (privilege < 0) return kRefused;

  if (cgi == "login.cgi") {
    // The reply echoes the user and pwd parameters. A login made with loginuse and loginpas echoes
    // empty strings here.
    return "var user=\"" + r.Text("user") + "\";\r\nvar pwd=\"" + r.Text("pwd") +
           "\";\r\nvar pri=" + std::to_string(privilege) + ";\r\n";
  }
  if (cgi == "set_datetime.cgi") {
    // "now" is checked before ApplySet, so a bad clock value refuses the whole request. The offset
    // is the requested time minus the real time: now=1000 at a real 900 gives offset 100.
    if (const std::string* now = r.Find("now")) {
      if (!ValidValue(Field{}, *now)) return kRefused;
      const Answer result = ApplySet(r, TheTables().set_pages.at(cgi));
      if (result == kOk) clock_offset_ = std::strtoll(now->c_str(), nullptr, 10) - RealNow();
      return result;
    }
    return ApplySet(r, TheTables().set_pages.at(cgi));
  }
  if (cgi == "reboot.cgi") {
    // The accounts a users write stored log in from this restart on.
    ++reboots_;
    TakeAccounts();
    return kOk;
  }
  if (cgi == "set_default.cgi" || cgi == "restore_factory.cgi") {
    // A reset also restores the default accounts and the clock offset through ResetSettings.
    ResetSettings();
    return kOk;
  }
  if (cgi == "set_formathd.cgi") {
    // A fresh disk: its first partition is ready, its recordings are gone.
    disk_formatted_ = true;
    settings_["harddisk0status"] = "10";
    return kOk;
  }
  if (cgi == "search_alarm_device.cgi") {
    // Up to 16 keyvalue entries reported by the previous search are erased. Setting
    // polls_since_search_ to 0 starts the poll count that get_alarm_list.cgi uses.
    for (int i = 0; i < ParseInt(settings_["searchalarmtotal"], 0) && i < 16; ++i) {
      settings_.erase(Fmt("keyvalue[%d]", i));
    }
    settings_["searchalarmtotal"] = "0";
    polls_since_search_ = 0;
    return kOk;
  }
  if (cgi == "get_alarm_list.cgi") {
    // The count runs only while polls_since_search_ is non-negative, and search_alarm_device.cgi
    // sets it to 0. With heard_at_poll_ 3, the third poll after a search fills in the heard codes
    // and earlier polls show none. Because the test is equality, this happens at most once per
    // search.
    if (polls_since_search_ >= 0 && ++polls_since_search_ == heard_at_poll_) {
      settings_["searchalarmtotal"] = std::to_string(heard_codes_.size());
      for (size_t i = 0; i < heard_codes_.size(); ++i) {
        settings_[Fmt("keyvalue[%d]", static_cast<int>(i))] = std::to_string(heard_codes_[i]);
      }
    }
    std::vector<std::string> keys = {"searchalarmtotal"};
    const int total = ParseInt(settings_["searchalarmtotal"], 0);
    for (int i = 0; i < total; ++i) keys.push_back(Fmt("keyvalue[%d]", i));
    return AnswerKeys(keys);
  }
  if (cgi == "set_smart_plug_task_schedule.cgi") {
    // number 0 to 7 picks one of the eight slots. For number 3, "used" is stored as used3, "mon"
    // as mon3, and so on.
    const int n = ParseInt(r.Text("number"), -1);
    if (n < 0 || n >= 8) return kRefused;
    std::vector<std::pair<std::string, std::string>> map;
    for (const char* k : {"used", "enable", "starttime", "endtime", "mon", "tue", "wed", "thu",
                          "fri", "sat", "sun"}) {
      map.emplace_back(k, k + std::to_string(n));
    }
    return ApplySet(r, map);
  }
  if (cgi == "set_alarm_cam.cgi" || cgi == "set_alarm_value.cgi") {
    // A zone of 0 to 7 is always required. sit must be 0 to 15 unless the request clears the whole
    // zone, which only set_alarm_cam.cgi can do with clearall=1.
    const int zone = ParseInt(r.Text("zone"), -1);
    const int sit = ParseInt(r.Text("sit"), -1);
    if (zone < 0 || zone >= 8) return kRefused;
    const bool clear_zone = cgi == "set_alarm_cam.cgi" && ParseInt(r.Text("clearall"), 0) == 1;
    if (!clear_zone && (sit < 0 || sit >= 16)) return kRefused;
    // clear_place sets a place's five numeric keys to "0" and its alias to "".
    auto clear_place = [&](int p) {
      for (const char* k : {"alarmcam[%d][%d]", "alarmkey[%d][%d]", "alarmptz[%d][%d]",
                            "alarmlinkchnl[%d][%d]", "alarmbound[%d][%d]"}) {
        settings_[Fmt(k, zone, p)] = "0";
      }
      settings_[Fmt("alarmalias[%d][%d]", zone, p)] = "";
    };
    if (clear_zone) {
      for (int p = 0; p < 16; ++p) clear_place(p);
      return kOk;
    }
    if (cgi == "set_alarm_cam.cgi") {
      // The place is set to "1". With a pairing delay set, HandleCommand turns it into "2" once
      // the delay has passed; without one it stays at "1".
      settings_[Fmt("alarmcam[%d][%d]", zone, sit)] = "1";  // paired
      if (pairing_delay_) {
        pairings_.emplace_back(Fmt("alarmcam[%d][%d]", zone, sit), std::chrono::steady_clock::now() + *pairing_delay_);
      }
      return kOk;
    }
    // With clear=1, set_alarm_value.cgi empties the place and ignores the other parameters.
    if (ParseInt(r.Text("clear"), 0) == 1) {
      clear_place(sit);
      return kOk;
    }
    const std::string* value = r.Find("modulevalue");
    const std::string alias = r.Text("modulealias");
    // modulevalue must be an integer and the alias at most 31 bytes. Both are checked before
    // anything is stored.
    if (!value || !ValidValue(Field{}, *value) ||
        !ValidValue(FieldOf(Fmt("alarmalias[%d][%d]", zone, sit)), alias)) {
      return kRefused;
    }
    settings_[Fmt("alarmkey[%d][%d]", zone, sit)] = *value;
    settings_[Fmt("alarmalias[%d][%d]", zone, sit)] = alias;
    settings_[Fmt("alarmcam[%d][%d]", zone, sit)] = "2";  // coded
    return kOk;
  }
  if (cgi == "alarmcam_control.cgi") {
    const int command = ParseInt(r.Text("command"), -1);
    const std::string value = r.Text("value");
    // value must be an integer even for commands 10 and 11, which ignore it.
    if (command < 0 || !ValidValue(Field{}, value)) return kRefused;
    if (command == 0) settings_["zonestatus"] = value;  // arming
    if (command == 10 || command == 11) settings_["zonestatus"] = command == 10 ? "1" : "0";  // arm, disarm
    // For example, command 23 stores value in alarmlinkchnl[3][0].
    if (command >= 20 && command < 28) settings_[Fmt("alarmlinkchnl[%d][0]", command - 20)] = value;  // a zone's linked channel
    // Every accepted command is recorded here, including those that match none of the cases above.
    settings_["alarmcam_command"] = std::to_string(command);
    return kOk;
  }
  if (cgi == "camera_control.cgi") {
    const int channel = ParseInt(r.Text("channel"), -1);
    const int param = ParseInt(r.Text("param"), -1);
    const std::string value = r.Text("value");
    if (channel < 0 || channel >= kChannels || (param != 1 && param != 2) ||
        !ValidValue(Field{}, value)) {
      return kRefused;
    }
    // The brightness%d and contrast%d keys are not in the tables. Only Setting can read them.
    settings_[Fmt(param == 1 ? "brightness%d" : "contrast%d", channel)] = value;
    return kOk;
  }
  if (cgi == "set_ios_pushstop.cgi") {
    // The token is cleared only when the request's token matches the stored one.
    if (settings_["push_token"] == r.Text("token")) settings_["push_token"] = "";
    return kOk;
  }
  if (cgi == "set_channel_scene.cgi" || cgi == "get_channel_scene.cgi") {
    const int channel = ParseInt(r.Text("channel"), -1);
    if (channel < 0 || channel >= kChannels) return kRefused;
    // Scene keys carry a "scene<channel>." prefix, so each channel keeps its own 32 scenes.
    const std::string prefix = "scene" + std::to_string(channel) + ".";
    static const char* kItems[] = {"using[%d]", "bound[%d]", "type[%d]", "sit[%d]", "name[%d]",
                                   "scenetype[%d]"};
    if (cgi == "get_channel_scene.cgi") {
      Answer answer;
      // The answer has 32 × 6 = 192 lines. Names are quoted, and other items read "0" while unset.
      for (int i = 0; i < 32; ++i) {
        for (const char* item : kItems) {
          const std::string key = Fmt(item, i);
          const std::string& value = settings_[prefix + key];
          answer += "var " + key + "=";
          answer += strcmp(item, "name[%d]") == 0 ? "\"" + value + "\""
                                                  : (value.empty() ? "0" : value);
          answer += ";\r\n";
        }
      }
      return answer;
    }
    const int number = ParseInt(r.Text("number"), -1);
    if (number < 0 || number >= 32) return kRefused;
    // A scene holds its accessory: marked bound while saved with it (a
    // remote r is keys 4r to 4r + 3 of zone 0), freed when the scene goes
    // or is saved again.
    auto mark = [this](int zone, int sit, const char* value) {
      // For zone 0, remote sit r covers places 4r to 4r+3: sit 2 marks places 8 to 11, and sit 4
      // would start at 16, so nothing is marked. In other zones the place is sit itself and must
      // be below 16.
      if (zone < 0 || zone >= 8 || sit < 0) return;
      const int first = zone == 0 ? 4 * sit : sit;
      const int count = zone == 0 ? 4 : 1;
      for (int p = first; p < first + count && p < 16; ++p) settings_[Fmt("alarmbound[%d][%d]", zone, p)] = value;
    };
    // The scene's current accessory is read before anything changes, so it can be freed after the
    // scene is cleared or resaved.
    const bool held = ParseInt(settings_[prefix + Fmt("bound[%d]", number)], 0) == 1;
    const int held_zone = ParseInt(settings_[prefix + Fmt("type[%d]", number)], -1);
    const int held_sit = ParseInt(settings_[prefix + Fmt("sit[%d]", number)], -1);
    if (ParseInt(r.Text("clear"), 0) == 1) {
      if (held) mark(held_zone, held_sit, "0");
      // Erasing the items makes get_channel_scene.cgi answer them as "0" and "" again.
      for (const char* item : kItems) settings_.erase(prefix + Fmt(item, number));
      return kOk;
    }
    std::vector<std::pair<std::string, std::string>> map = {
        {"bound", prefix + Fmt("bound[%d]", number)},
        {"type", prefix + Fmt("type[%d]", number)},
        {"sit", prefix + Fmt("sit[%d]", number)},
        {"name", prefix + Fmt("name[%d]", number)},
        {"scenetype", prefix + Fmt("scenetype[%d]", number)}};
    // All five parameters are checked before any is stored. bound, type, sit and scenetype must be
    // integers, and name is limited to 31 bytes.
    const Answer result = ApplySet(r, map);
    if (result == kOk) {
      settings_[prefix + Fmt("using[%d]", number)] = "1";
      if (held) mark(held_zone, held_sit, "0");
      // The old accessory is freed before the new one is marked. Saving a scene again with the
      // same accessory therefore leaves it bound.
      if (ParseInt(r.Text("bound"), 0) == 1) mark(ParseInt(r.Text("type"), -1), ParseInt(r.Text("sit"), -1), "1");
    }
    return result;
  }
  if (cgi == "get_record_file.cgi") {
    // Mode 4 searches every channel, whatever channel the request names.
    const int channel = ParseInt(r.Text("mode"), 0) == kSearchAllChannels ? -1 : ParseInt(r.Text("channel"), -1);
    const int alarm_type = ParseInt(r.Text("alarmtype"), 0);
    const uint32_t start = static_cast<uint32_t>(ParseInt(r.Text("startdate"), 0));
    const uint32_t end = static_cast<uint32_t>(ParseInt(r.Text("enddate"), 0));
    std::vector<const wvr::RecordFile*> found;
    if (!disk_formatted_) {
      for (const wvr::RecordFile& f : Recordings()) {
        if (channel >= 0 && channel < kChannels && f.channel != channel) continue;
        if (alarm_type != 0 && f.alarm_type != alarm_type) continue;
        // A file is listed if it overlaps the range. It is skipped if it ends before startdate or,
        // when enddate is not 0, starts after enddate. enddate 0 means there is no upper bound.
        if (f.end < start || (end != 0 && f.start > end)) continue;
        found.push_back(&f);
      }
    }
    // After set_formathd.cgi, found stays empty, so the answer is record_num0=0.
    Answer answer = "var record_num0=" + std::to_string(found.size()) + ";\r\n";
    for (size_t i = 0; i < found.size(); ++i) {
      const wvr::RecordFile& f = *found[i];
      const int n = static_cast<int>(i);
      answer += "var " + Fmt("record_name0[%d]", n) + "=\"" + f.name + "\";\r\n";
      for (const auto& [key, value] :
           {std::pair{"record_channel0[%d]", static_cast<int64_t>(f.channel)},
            std::pair{"record_size0[%d]", static_cast<int64_t>(f.bytes.size())},
            std::pair{"record_alarmtype0[%d]", static_cast<int64_t>(f.alarm_type)},
            std::pair{"record_starttime0[%d]", static_cast<int64_t>(f.start)},
            std::pair{"record_endtime0[%d]", static_cast<int64_t>(f.end)},
            std::pair{"record_partition0[%d]", static_cast<int64_t>(f.partition)}}) {
        answer += "var " + Fmt(key, n) + "=" + std::to_string(value) + ";\r\n";
      }
    }
    return answer;
  }
  if (cgi == "decoder_control.cgi") {
    const int channel = ParseInt(r.Text("channel"), -1);
    const int command = ParseInt(r.Text("command"), -1);
    if (channel < 0 || channel >= kChannels || command < 0) return kRefused;
    // LastPtzCommand reads back the command stored here.
    last_ptz_[channel] = command;
    return kOk;
  }
  // Jobs that start at once and whose results the recorder already holds.
  return kOk;
}

// On success this returns 0 and writes *channel; otherwise it returns a wvr status and leaves
// *channel alone. Every attempt is logged, whether refused or not.
int SimWvrDevice::BeginLive(const SimWvrRequest& request, bool video, int* channel) {
  std::lock_guard<std::mutex> lock(mutex_);
  const bool authorized = Authorized(request);
  Log(request, authorized);
  if (!authorized) return wvr::kStatusWrongUser;
  const int ch = ParseInt(request.Text("channel"), -1);
  const int stream = ParseInt(request.Text("streamid"), -1);
  // Live streams are 80 and up (main and sub stream); 16 ends a stream.
  if (ch < 0 || ch >= kChannels || stream < 0 || stream == 16) return wvr::kStatusBadStream;
  // A channel without a camera MAC, or one a test took off line, reports lost video.
  if (settings_[Fmt("cameramac%d", ch)].empty() || offline_[ch]) return wvr::kStatusVideoLost;
  if (video) {
    // Only video viewers are counted and capped; audio streams are not. Each successful video
    // BeginLive must be matched by exactly one EndLive for the count to return to 0.
    if (viewers_[ch] >= options_.max_viewers) return wvr::kStatusTooManyUsers;
    ++viewers_[ch];
    changed_.notify_all();
  }
  *channel = ch;
  return 0;
}

void SimWvrDevice::EndLive(int channel, bool video) {
  // Audio streams and bad channels are ignored, matching BeginLive, which only counted video.
  if (!video || channel < 0 || channel >= kChannels) return;
  std::lock_guard<std::mutex> lock(mutex_);
  --viewers_[channel];
  changed_.notify_all();
}

int SimWvrDevice::LiveViewers(int channel) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return channel >= 0 && channel < kChannels ? viewers_[channel] : 0;
}

const wvr::RecordFile* SimWvrDevice::BeginPlayback(const SimWvrRequest& request, size_t* offset) {
  // Recordings takes media_mutex_ itself. It is called before mutex_ is locked, so this method
  // never holds both locks at once.
  const std::vector<wvr::RecordFile>& files = Recordings();
  std::lock_guard<std::mutex> lock(mutex_);
  const bool authorized = Authorized(request);
  Log(request, authorized);
  if (!authorized || disk_formatted_) return nullptr;
  // Mode 10 stops playback, so no file is returned.
  if (ParseInt(request.Text("mode"), 0) == 10) return nullptr;  // stop
  const std::string name = request.Text("filename");
  for (const wvr::RecordFile& f : files) {
    if (f.name != name) continue;
    const int position = ParseInt(request.Text("fileoffset"), 0);
    *offset = position > 0 ? static_cast<size_t>(position) : 0;
    // The pointer refers into recordings_, which no method here changes after EnsureMedia fills
    // it.
    return &f;
  }
  return nullptr;
}

// The caller holds media_mutex_. The first call encodes every clip and builds the recordings, and
// later calls return at once.
void SimWvrDevice::EnsureMedia() {
  if (media_ready_) return;
  qvt::fixtures::H264ClipOptions o;
  o.width = options_.video_width;
  o.height = options_.video_height;
  o.frames = 20;
  o.gop = 10;
  o.fps = options_.fps;
  for (qvt::fixtures::EncodedFrame& f : qvt::fixtures::EncodeH264Clip(o)) {
    clip_.push_back({f.key, std::move(f.payload)});
  }
  // A channel gets its own clip only when channel_sizes gives it a size different from the
  // default. Otherwise Clip(channel) falls back to clip_.
  for (int c = 0; c < kChannels && static_cast<size_t>(c) < options_.channel_sizes.size(); ++c) {
    const auto [width, height] = options_.channel_sizes[static_cast<size_t>(c)];
    if (width == o.width && height == o.height) continue;
    qvt::fixtures::H264ClipOptions sized = o;
    sized.width = width;
    sized.height = height;
    for (qvt::fixtures::EncodedFrame& f : qvt::fixtures::EncodeH264Clip(sized)) {
      channel_clips_[c].push_back({f.key, std::move(f.payload)});
    }
  }
  for (int c = 0; c < kChannels; ++c) {
    // Channel c's files start c hours after kRecordDay; channel 2 starts at kRecordDay + 7200. The
    // second file starts 600 seconds after the first, and both reuse clip_.
    const uint32_t hour = kRecordDay + static_cast<uint32_t>(c) * 3600;
    recordings_.push_back(wvr::MakeRecordFile(Fmt("/sd0/20240101/ch%d_0000.av", c) , c, 0, hour,
                                              30, false, clip_));
    recordings_.push_back(wvr::MakeRecordFile(Fmt("/sd0/20240101/ch%d_0010.av", c), c, 32,
                                              hour + 600, 20, true, clip_));
  }
  media_ready_ = true;
}

const std::vector<wvr::VideoFrame>& SimWvrDevice::Clip(int channel) {
  std::lock_guard<std::mutex> lock(media_mutex_);
  EnsureMedia();
  // If the channel is out of range or has no sized clip, the shared clip is returned.
  if (channel < 0 || channel >= kChannels || channel_clips_[channel].empty()) return clip_;
  return channel_clips_[channel];
}

void SimWvrDevice::SetHeardAlarmDevices(std::vector<int> codes, int at_poll) {
  std::lock_guard<std::mutex> lock(mutex_);
  // At most 16 codes are kept, matching the 16 keyvalue slots that search_alarm_device.cgi clears.
  if (codes.size() > 16) codes.resize(16);
  heard_codes_ = std::move(codes);
  heard_at_poll_ = at_poll;
}

void SimWvrDevice::SetPairingDelay(std::optional<std::chrono::milliseconds> delay) {
  std::lock_guard<std::mutex> lock(mutex_);
  // nullopt turns the delay off, so later pairings stay at "1".
  pairing_delay_ = delay;
}

void SimWvrDevice::SetChannelOffline(int channel, bool offline) {
  if (channel < 0 || channel >= kChannels) return;
  std::lock_guard<std::mutex> lock(mutex_);
  offline_[channel] = offline;
  changed_.notify_all();
}

const std::vector<wvr::VideoFrame>& SimWvrDevice::Clip() {
  std::lock_guard<std::mutex> lock(media_mutex_);
  EnsureMedia();
  return clip_;
}

const std::vector<wvr::RecordFile>& SimWvrDevice::Recordings() {
  std::lock_guard<std::mutex> lock(media_mutex_);
  EnsureMedia();
  return recordings_;
}

void SimWvrDevice::RaiseAlarm(int type) {
  std::lock_guard<std::mutex> lock(mutex_);
  alarms_.push_back(type);
  changed_.notify_all();
}

// seen works as a cursor. Pass the value returned by the last call: with seen 2 and five alarms,
// types gets alarms 2 to 4 and 5 is returned. A seen at or past the end adds nothing.
uint64_t SimWvrDevice::AlarmsAfter(uint64_t seen, std::vector<int>* types) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = seen; i < alarms_.size(); ++i) types->push_back(alarms_[i]);
  return alarms_.size();
}

void SimWvrDevice::RaiseRecorderAlarm(int channel, uint32_t type) {
  std::lock_guard<std::mutex> lock(mutex_);
  recorder_alarms_.push_back({channel, type});
  changed_.notify_all();
}

// The cursor works the same way as in AlarmsAfter.
uint64_t SimWvrDevice::RecorderAlarmsAfter(uint64_t seen, std::vector<RecorderAlarm>* alarms) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = seen; i < recorder_alarms_.size(); ++i) alarms->push_back(recorder_alarms_[i]);
  return recorder_alarms_.size();
}

// Admit only checks and logs the login, for requests that need nothing else from the device.
bool SimWvrDevice::Admit(const SimWvrRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  const bool authorized = Authorized(request);
  Log(request, authorized);
  return authorized;
}

// Each call counts as one frame, whatever its size, and its bytes are appended to the channel's
// buffer.
void SimWvrDevice::ReceiveTalk(int channel, const uint8_t* payload, size_t size) {
  if (channel < 0 || channel >= kChannels) return;
  std::lock_guard<std::mutex> lock(mutex_);
  talk_[channel].insert(talk_[channel].end(), payload, payload + size);
  ++talk_frames_[channel];
  changed_.notify_all();
}

size_t SimWvrDevice::TalkFrames(int channel) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return channel >= 0 && channel < kChannels ? talk_frames_[channel] : 0;
}

std::vector<uint8_t> SimWvrDevice::TalkBytes(int channel) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return channel >= 0 && channel < kChannels ? talk_[channel] : std::vector<uint8_t>();
}

// The wait returns false if the count is not reached within limit_ms. changed_ is notified by many
// events, so the predicate is checked again on each wake-up.
bool SimWvrDevice::AwaitTalkFrames(int channel, size_t count, int limit_ms) const {
  if (channel < 0 || channel >= kChannels) return false;
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(limit_ms),
                           [&] { return talk_frames_[channel] >= count; });
}

std::vector<SimWvrLogEntry> SimWvrDevice::RequestLog() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

// The count includes refused requests, since Log records every attempt.
int SimWvrDevice::Requests(std::string_view cgi) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(
      std::count_if(log_.begin(), log_.end(), [&](const SimWvrLogEntry& e) { return e.cgi == cgi; }));
}

bool SimWvrDevice::AwaitRequests(std::string_view cgi, int count, int limit_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(limit_ms), [&] {
    return std::count_if(log_.begin(), log_.end(),
                         [&](const SimWvrLogEntry& e) { return e.cgi == cgi; }) >= count;
  });
}

std::string SimWvrDevice::Setting(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = settings_.find(key);
  return it == settings_.end() ? std::string() : it->second;
}

// No check is done here. Account keys written this way affect logins only after reboot.cgi or a
// reset.
void SimWvrDevice::SetSetting(const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  settings_[key] = value;
}

int SimWvrDevice::Reboots() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reboots_;
}

int SimWvrDevice::LastPtzCommand(int channel) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // An out-of-range channel reads -1.
  return channel >= 0 && channel < kChannels ? last_ptz_[channel] : -1;
}

}  // namespace peers
