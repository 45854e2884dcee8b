// Answers of the recorder read into records, rule by rule, with the
// overflow cases: too many entries, texts longer than their fields.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sdk/wvr/nas_packet.h"
#include "tests/sdk/wvr/nas_fixtures.h"
#include "tests/sdk/wvr/record_list_reference.h"

namespace {

// The recorder writes one "var key=value;" line per item.
std::string Answer(const std::vector<std::string>& items) {
  // Each item becomes its own "var item;\r\n" line, so {"a=1", "b=2"} gives "var a=1;\r\nvar
  // b=2;\r\n", and an empty list gives an empty answer.
  std::string a;
  for (const std::string& item : items) a += "var " + item + ";\r\n";
  return a;
}

// Formats into a 512-byte stack buffer and returns a copy, e.g. Fmt("cam%dstatus=%d", 1, 0) gives
// "cam1status=0"; snprintf cuts anything longer than 511 characters.
template <typename... Args>
std::string Fmt(const char* format, Args... args) {
  char text[512];
  snprintf(text, sizeof(text), format, args...);
  return text;
}

// Parses by code into a buffer of the row's size; the result and the bytes.
std::pair<int, std::vector<uint8_t>> Parse(int code, const std::string& answer) {
  // The command row's report_size sets the record length, so ParseAnswer is always handed the
  // exact size it accepts.
  const NasCommandInfo* row = FindNasCommand(code);
  EXPECT_NE(row, nullptr);
  // The 0xEE fill makes untouched bytes visible: any comparison with a record of zeroed fields
  // proves the parser cleared or wrote every byte itself.
  std::vector<uint8_t> record(static_cast<size_t>(row->report_size), 0xEE);
  // Both the parse result (1 for a record, 0 for none) and the whole buffer are returned, so tests
  // can inspect what was filled even when the result is 0.
  const int result = CAPNasPacket::ParseAnswer(code, answer.c_str(), record.data(),
                                               static_cast<int>(record.size()));
  return {result, record};
}

// ---- rule 1: all or nothing --------------------------------------------

struct AllOrNothingCase {
  // Command code, used both to find the row and as ParseAnswer's code.
  int code;
  // Every item the record needs; the test drops each one in turn, so none may be optional.
  std::vector<std::string> items;
  // Whole record bytes that a complete answer must produce, compared against the 0xEE-filled
  // buffer.
  std::vector<uint8_t> expected;
};

// One case per command under the all-or-nothing rule, each pairing a complete answer with the
// record it must yield.
std::vector<AllOrNothingCase> AllOrNothingCases() {
  std::vector<AllOrNothingCase> cases;
  cases.push_back({0x2100,
                   {"user=\"admin\"", "pwd=\"pw1\"", "pri=255"},
                   Bytes(NasLoginParam{.user = "admin", .pwd = "pw1", .pri = 255})});

  {
    // Twenty-two scalar items here, then 16 disk, 16 partition and 4 camera items from the loops
    // below, make the 58 checked at the end.
    std::vector<std::string> items = {"sys_ver=\"1.2.3\"",
                                      "deviceid=\"WVR-000001-ABCDE\"",
                                      "alias=\"Hall\"",
                                      "apssid=\"wvr-ap\"",
                                      "apencrypt=1",
                                      "externssid=\"home\"",
                                      "externsignale=-60",
                                      "externstatus=1",
                                      "internet=1",
                                      "wifimac=\"AA:BB:CC:DD:EE:01\"",
                                      "mac=\"AA:BB:CC:DD:EE:02\"",
                                      "alarm_status=2",
                                      "p2pstatus=3",
                                      "dns_status=4",
                                      "upnp_status=5",
                                      "externwifi=6",
                                      "record_sd_status=7",
                                      "sdtotal=30000",
                                      "sdfree=12000",
                                      "sdlevel=8",
                                      "harddiskstatus=9",
                                      "hdpartitionnum=2"};
    // Value-initialised, so any field not set below reads zero, as the parser leaves fields that
    // have no item.
    tag_STRU_NAS_STATUS_PARAM s{};
    strcpy(s.sys_ver, "1.2.3");
    strcpy(s.deviceid, "WVR-000001-ABCDE");
    strcpy(s.alias, "Hall");
    strcpy(s.apssid, "wvr-ap");
    s.apencrypt = 1;
    strcpy(s.externssid, "home");
    s.externsignale = -60;
    s.externstatus = 1;
    s.internet = 1;
    // Set in a different order than the items list them; the record's layout, not the answer's
    // order, decides the bytes.
    strcpy(s.mac, "AA:BB:CC:DD:EE:02");
    strcpy(s.wifimac, "AA:BB:CC:DD:EE:01");
    s.alarm_status = 2;
    s.p2pstatus = 3;
    s.dns_status = 4;
    s.upnp_status = 5;
    s.externwifi = 6;
    s.record_sd_status = 7;
    s.sdtotal = 30000;
    s.sdfree = 12000;
    s.sdlevel = 8;
    s.harddiskstatus = 9;
    s.hdpartitionnum = 2;
    // harddisk0status..harddisk15status carry 100..115 into harddiskstatus_n[0..15].
    for (int i = 0; i < 16; ++i) {
      items.push_back(Fmt("harddisk%dstatus=%d", i, 100 + i));
      s.harddiskstatus_n[i] = 100 + i;
    }
    // Partition0size..Partition15size carry 2000..2015 into partition_size.
    for (int i = 0; i < 16; ++i) {
      items.push_back(Fmt("Partition%dsize=%d", i, 2000 + i));
      s.partition_size[i] = 2000 + i;
    }
    // Camera 1 is given 0 and the others 10, so an item whose value is zero still counts as
    // present: dropping cam1status alone must still fail the record.
    for (int i = 0; i < 4; ++i) {
      items.push_back(Fmt("cam%dstatus=%d", i, i == 1 ? 0 : 10));
      s.cam_status[i] = i == 1 ? 0 : 10;
    }
    // 22 + 16 + 16 + 4 = 58; changing any loop bound above makes this check fail first.
    EXPECT_EQ(items.size(), 58u);
    cases.push_back({0x2101, items, Bytes(s)});
  }

  // ntp_sync has no answer item, whatever else the recorder sends.
  cases.push_back(
      {0x2104,
       {"now=1700000000", "tz=-28800", "ntpenable=1", "ntpsvr=\"time.example\"", "ntpinterval=24"},
       Bytes(tag_STRU_NAS_DATETIME_PARAM{.now = 1700000000,
                                         .tz = -28800,
                                         .ntp_enable = 1,
                                         .ntp_svr = "time.example",
                                         .ntp_interval = 24,
                                         .ntp_sync = 0})});
  // The expected record comes from the shared fixture helper and must match these three items
  // exactly.
  cases.push_back(
      {0x2105, {"pppoeenable=1", "pppoeuser=\"pu\"", "pppoepwd=\"pp\""}, Bytes(Pppoe())});
  cases.push_back({0x2106,
                   {"ddnsservice=3", "hostname=\"rec.example\"", "ddnsuser=\"du\"",
                    "ddnspwd=\"dp\"", "ddnssvr=\"ddns.example\"", "ddnsport=8080"},
                   Bytes(Ddns())});
  {
    // Seventeen head keys, then seven days of three slots each, give 38 items numbered 1..38 in
    // listed order; the expected Counting record is compared field by field against those values.
    const char* kHead[] = {"alarm_schedule_enable",
                           "cameraenable0",
                           "cameraenable1",
                           "cameraenable2",
                           "cameraenable3",
                           "smoke",
                           "pir",
                           "irc",
                           "doorsensor",
                           "gas",
                           "alarm_input_armed",
                           "alarm_preset_sit",
                           "alarm_input_level",
                           "alarm_linkage_enable",
                           "alarm_output_level",
                           "alarm_mail",
                           "upload_interval"};
    // Days run sun..sat, each with slots _0 to _2, e.g. alarm_schedule_mon_1.
    const char* kDays[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
    std::vector<std::string> items;
    // Starts at 1, so no item carries a zero that could hide a field left unread.
    int word = 1;
    for (const char* key : kHead) items.push_back(Fmt("%s=%d", key, word++));
    for (const char* day : kDays) {
      for (int i = 0; i < 3; ++i) items.push_back(Fmt("alarm_schedule_%s_%d=%d", day, i, word++));
    }
    cases.push_back({0x2109, items, Bytes(Counting<tag_STRU_NAS_ALARM_PARAM>())});
  }
  // Ten items; every mail receiver slot is required, so a missing mail_receiver4 fails the record.
  cases.push_back(
      {0x210A,
       {"mail_svr=\"smtp.example\"", "mail_port=465", "mail_user=\"mu\"", "mail_pwd=\"mp\"",
        "mailssl=1", "mail_sender=\"s@x\"", "mail_receiver1=\"r1@x\"", "mail_receiver2=\"r2@x\"",
        "mail_receiver3=\"r3@x\"", "mail_receiver4=\"r4@x\""},
       Bytes(Mail())});
  cases.push_back({0x210B,
                   {"ftp_svr=\"ftp.example\"", "ftp_port=21", "ftp_user=\"fu\"", "ftp_pwd=\"fp\"",
                    "ftp_dir=\"/up\"", "ftp_mode=1"},
                   Bytes(Ftp())});
  // rtspport= comes first: port= is still the port's own item.
  cases.push_back(
      {0x210C,
       {"rtspport=554", "ipaddr=\"127.0.0.5\"", "mask=\"255.0.0.0\"", "gateway=\"127.0.0.1\"",
        "dns1=\"127.0.0.53\"", "dns2=\"127.0.0.54\"", "dhcpen=1", "port=81"},
       Bytes(Network())});
  // Ten access-point items; apencrypt here is the same key name as in the status answer, and each
  // record reads only its own code's keys.
  cases.push_back({0x210D,
                   {"apenable=1", "apencrypt=2", "apssid=\"wvr-ap\"", "appsk=\"appass\"",
                    "apchannel=11", "apipaddr=\"127.0.0.100\"", "apmask=\"255.255.255.0\"",
                    "apmode=7", "apstartip=\"127.0.0.101\"", "apendip=\"127.0.0.200\""},
                   Bytes(ApWifi())});
  cases.push_back({0x210E,
                   {"wifi_enable=1", "wifi_ssid=\"home\"", "wifi_channel=6", "wifi_mode=0",
                    "wifi_encrypt=4", "wifi_psk=\"secret\""},
                   Bytes(Wifi())});
  // Eight items, texts and numbers mixed, matched against the fixture's field values one for one.
  cases.push_back({0x2110,
                   {"factory_user=\"fu\"", "factory_status=1", "factory_server=\"127.0.0.1\"",
                    "factory_port=9000", "factory_passwd=\"fp\"", "factory_mode=2",
                    "factory_index=3", "factory_heatbeat=60"},
                   Bytes(NasFactoryParam{.factory_user = "fu",
                                         .factory_status = 1,
                                         .factory_server = "127.0.0.1",
                                         .factory_port = 9000,
                                         .factory_passwd = "fp",
                                         .factory_mode = 2,
                                         .factory_index = 3,
                                         .factory_heatbeat = 60})});
  cases.push_back({0x2111,
                   {"pnpserver=\"127.0.0.1\"", "pnpport=32100", "pnpuser=\"nu\"", "pnppwd=\"np\""},
                   Bytes(PnpServer())});
  cases.push_back({0x2112,
                   {"user1_name=\"admin\"", "user1_pwd=\"a1\"", "user2_name=\"op\"",
                    "user2_pwd=\"o2\"", "user3_name=\"guest\"", "user3_pwd=\"g3\""},
                   Bytes(Users())});
  // Single-item records: the omission loop in the test leaves an empty answer for these, which
  // must give 0.
  cases.push_back({0x2115, {"status=1"}, Bytes(tagSmartPlugRelay{.status = 1})});
  // Only minute has an item; enable is expected as 0 because the record has no answer key for it.
  cases.push_back(
      {0x2117, {"minute=30"}, Bytes(NasSmartPlugDelayParam{.enable = 0, .minute = 30})});
  cases.push_back({0x2118, {"key=\"k1234\""}, Bytes(tagSmartPlugKey{.key = "k1234"})});
  cases.push_back(
      {0x2015, {"direct_ssid=\"plug-01\""}, Bytes(NasDirectSsidParam{.direct_ssid = "plug-01"})});
  cases.push_back(
      {0x2119, {"app_version=\"2.0.1\""}, Bytes(NasAppVersionParam{.app_version = "2.0.1"})});
  // Only Isconfig is filled; reserve is expected as all zero bytes.
  cases.push_back(
      {0x211C, {"Isconfig=1"}, Bytes(NasConfigResultParam{.Isconfig = 1, .reserve = {}})});
  return cases;
}

// Each case is checked three ways: the full answer gives 1 and the exact record, the reversed
// answer gives the same pair, and leaving out any single item gives 0.
TEST(NasAnswer, AllOrNothingRecords) {
  for (const AllOrNothingCase& c : AllOrNothingCases()) {
    // Each failure message carries the case's code in hex, so a failing loop pass points to its
    // command.
    SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << c.code);
    auto [result, record] = Parse(c.code, Answer(c.items));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(record, c.expected);

    // The items in any order give the same record.
    std::vector<std::string> reversed(c.items.rbegin(), c.items.rend());
    // The reversed order is compared as a (result, bytes) pair, so both must be identical to the
    // in-order parse.
    EXPECT_EQ(Parse(c.code, Answer(reversed)), std::make_pair(1, c.expected));

    // Any one item missing drops the whole record.
    for (size_t i = 0; i < c.items.size(); ++i) {
      // Removes only item i; for the 58-item status case this means 58 separate parses.
      std::vector<std::string> fewer = c.items;
      fewer.erase(fewer.begin() + static_cast<long>(i));
      // Only the result is checked here; what the buffer holds after a failed parse is left to the
      // camera-list test.
      EXPECT_EQ(Parse(c.code, Answer(fewer)).first, 0) << "without " << c.items[i];
    }
  }
}

// Items the record has no answer key for read 0 whatever the answer holds.
TEST(NasAnswer, FieldsWithoutAnAnswerItemStayZero) {
  // The answer holds both "ntpsync" and "ntp_sync", yet the ntp_sync field stays 0: the record has
  // no answer key for it, so no spelling fills it.
  auto clock = FromBytes<tag_STRU_NAS_DATETIME_PARAM>(
      Parse(0x2104, Answer({"now=1", "tz=0", "ntpenable=0", "ntpsvr=\"\"", "ntpinterval=1",
                            "ntpsync=1", "ntp_sync=1"}))
          .second);
  EXPECT_EQ(clock.ntp_sync, 0);
  // enable=1 is present yet enable reads 0, while minute=5 is read.
  auto delay =
      FromBytes<NasSmartPlugDelayParam>(Parse(0x2117, Answer({"enable=1", "minute=5"})).second);
  EXPECT_EQ(delay.enable, 0);
  EXPECT_EQ(delay.minute, 5);
  // This code is always reported, so a two-item answer still parses; time_schedule_enable stays 0
  // while record_time_enable fills time_record_enable.
  auto schedule = FromBytes<tag_STRU_NAS_RECORDSCH_PARAM>(
      Parse(0x2107, Answer({"time_schedule_enable=1", "record_time_enable=1"})).second);
  EXPECT_EQ(schedule.time_schedule_enable, 0);
  EXPECT_EQ(schedule.time_record_enable, 1);
}

// ---- rule 2: all tried, all required ------------------------------------

std::vector<std::string> CameraItems() {
  // Nine items per camera for four cameras, 36 in all: texts a0, d0 and so on, port 80+i, dhcp
  // alternating 0 and 1, streamid 10+i.
  std::vector<std::string> items;
  for (int i = 0; i < 4; ++i) {
    items.push_back(Fmt("cameraalia%d=\"a%d\"", i, i));
    items.push_back(Fmt("cameradeviceid%d=\"d%d\"", i, i));
    items.push_back(Fmt("cameramac%d=\"m%d\"", i, i));
    items.push_back(Fmt("camerauser%d=\"u%d\"", i, i));
    items.push_back(Fmt("camerapwd%d=\"p%d\"", i, i));
    items.push_back(Fmt("camerahost%d=\"h%d\"", i, i));
    items.push_back(Fmt("cameraport%d=%d", i, 80 + i));
    items.push_back(Fmt("cameradhcp%d=%d", i, i % 2));
    items.push_back(Fmt("camerastreamid%d=%d", i, 10 + i));
  }
  return items;
}

TEST(NasAnswer, CameraListNeedsAllThirtySixItems) {
  // ASSERT stops the test if the count drifts, since the later removal depends on it.
  const std::vector<std::string> items = CameraItems();
  ASSERT_EQ(items.size(), 36u);
  // A complete answer gives 1 and exactly the fixture's camera record.
  EXPECT_EQ(Parse(0x2102, Answer(items)), std::make_pair(1, Bytes(Cameras())));

  // Without camerastreamid2 the record is dropped, yet every other item
  // (those of camera 3 too) was read.
  std::vector<std::string> fewer;
  // rfind with position 0 is a starts-with test, so only the camerastreamid2 item is dropped.
  for (const std::string& item : items) {
    if (item.rfind("camerastreamid2=", 0) != 0) fewer.push_back(item);
  }
  // The result is 0, yet every other field was written: the parser reads all items before
  // deciding, so camera 3, listed after the gap, is still filled.
  auto [result, bytes] = Parse(0x2102, Answer(fewer));
  EXPECT_EQ(result, 0);
  tagNasCameraParam expected = Cameras();
  // The missing field reads 0, not the 0xEE fill, so the record is cleared before the items are
  // read.
  expected.cameras[2].streamid = 0;
  EXPECT_EQ(bytes, Bytes(expected));
  // An empty answer fails this rule outright.
  EXPECT_EQ(Parse(0x2102, "").first, 0);
}

// ---- rule 3: always reported --------------------------------------------

TEST(NasAnswer, AlwaysReportedRecords) {
  // For these three codes an empty answer still gives 1, and the whole record is zero bytes, which
  // also shows the 0xEE fill being cleared.
  for (int code : {0x2107, 0x211A, 0x211F}) {
    auto [result, bytes] = Parse(code, "");
    EXPECT_EQ(result, 1) << std::hex << code;
    EXPECT_EQ(bytes, std::vector<uint8_t>(bytes.size(), 0)) << std::hex << code;
  }

  // 3 enable items, 4 recordcamera items, motion and gpio, then 21 schedule slots: values 1..9,
  // then 11..31, so value 10 is skipped.
  std::vector<std::string> items = {"record_cover_enable=1", "record_time_enable=2",
                                    "record_audio_enable=3"};
  for (int i = 0; i < 4; ++i) items.push_back(Fmt("recordcamera%d=%d", i, 4 + i));
  items.push_back("recorcameramotion=8");
  items.push_back("recorcameragpio=9");
  const char* kDays[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
  // Starting at 11 leaves 10 unused; the expected record clears time_schedule_enable, the one
  // field that has no item here.
  int word = 11;
  for (const char* day : kDays) {
    for (int i = 0; i < 3; ++i) items.push_back(Fmt("record_schedule_%s_%d=%d", day, i, word++));
  }
  auto expected = Counting<tag_STRU_NAS_RECORDSCH_PARAM>();
  expected.time_schedule_enable = 0;
  // Full answer and partial one behave alike under this rule: the result is 1 either way, with the
  // fields present filled.
  EXPECT_EQ(Parse(0x2107, Answer(items)), std::make_pair(1, Bytes(expected)));

  // Items indexed one past the highest used here ([8] first, [16] second, alarmaudio[8]) sit
  // beside valid ones, and the answer must still parse to 1 with the valid entries filled.
  auto pnp = Parse(
      0x211A,
      Answer({"alarmcam[0][0]=1", "alarmkey[0][0]=2", "alarmptz[0][0]=3", "alarmlinkchnl[0][0]=4",
              "alarmalias[0][0]=\"gate\"", "alarmbound[0][0]=5", "alarmcam[7][15]=6",
              "alarmalias[7][15]=\"" + std::string(80, 'w') + "\"", "alarmaudio[7]=7",
              "zonestatus=255", "alarmaudio[8]=9", "alarmcam[8][0]=9", "alarmcam[0][16]=9"}));
  EXPECT_EQ(pnp.first, 1);
  auto list = FromBytes<tagSTRU_WVR_ALARM_DEVICE_LIST>(pnp.second);
  const tagSTRU_WVR_ALARM_DEVICE_CODE_STATUS& first = list.list[0][0];
  EXPECT_EQ(first.alarmCam, 1);
  EXPECT_EQ(first.alarmKey, 2);
  EXPECT_EQ(first.alarmPtz, 3);
  EXPECT_EQ(first.link_channel, 4);
  EXPECT_STREQ(first.alias, "gate");
  EXPECT_EQ(first.alarm_bound, 5);
  EXPECT_EQ(list.list[7][15].alarmCam, 6);
  // The 80-character alias is cut to 31 characters plus its NUL.
  EXPECT_EQ(std::string(list.list[7][15].alias), std::string(31, 'w'));
  // No alarmlinkchnl item for [7][15], so that field stays 0 while the entry's other fields are
  // filled.
  EXPECT_EQ(list.list[7][15].link_channel, 0);
  EXPECT_EQ(list.alarm_audio[7], 7);
  // zonestatus=255 lands in zone_arming.
  EXPECT_EQ(list.zone_arming, 255);
  // Entries the answer never names stay zero.
  EXPECT_EQ(list.list[0][1].alarmCam, 0);

  // The same pattern for scenes: name[31] of 50 characters cut to 31, using[32] one past the last
  // index used, and scenetype[31] absent so it stays 0.
  auto scenes = FromBytes<tagSTRU_WVR_CHANNEL_SCENE_LIST>(
      Parse(0x211F, Answer({"using[0]=1", "bound[0]=2", "type[0]=3", "sit[0]=4",
                            "name[0]=\"night\"", "scenetype[0]=5", "using[31]=1",
                            "name[31]=\"" + std::string(50, 'n') + "\"", "using[32]=1"}))
          .second);
  EXPECT_EQ(scenes.items[0].used, 1);
  EXPECT_EQ(scenes.items[0].bound, 2);
  EXPECT_EQ(scenes.items[0].alertor_type, 3);
  EXPECT_EQ(scenes.items[0].alertor_sit, 4);
  EXPECT_STREQ(scenes.items[0].name, "night");
  EXPECT_EQ(scenes.items[0].scene_type, 5);
  EXPECT_EQ(scenes.items[31].used, 1);
  EXPECT_EQ(std::string(scenes.items[31].name), std::string(31, 'n'));
  EXPECT_EQ(scenes.items[31].scene_type, 0);
}

// ---- rule 4: counted lists with a capacity of 32 --------------------------

std::string AccessPoints(int announced, int listed) {
  // The announced count comes first, then seven indexed items per listed entry.
  std::vector<std::string> items = {Fmt("ap_number=%d", announced)};
  for (int i = 0; i < listed; ++i) {
    items.push_back(Fmt("ap_ssid[%d]=\"net%d\"", i, i));
    // %02x writes lowercase hex after a mixed-case prefix; the parser reads either case into
    // bytes, so entry 31 ends in 0x1F.
    items.push_back(Fmt("ap_mac[%d]=\"AA:bb:01:02:03:%02x\"", i, i));
    items.push_back(Fmt("ap_security[%d]=%d", i, i % 4));
    // dbm0 is a quoted text like "-40" yet lands in a number: entry 31 gives -71.
    items.push_back(Fmt("ap_dbm0[%d]=\"-%d\"", i, 40 + i));
    items.push_back(Fmt("ap_dbm1[%d]=\"%d\"", i, i));
    // Entry 31 gets channel 1 + 31 % 13 = 6.
    items.push_back(Fmt("ap_channel[%d]=%d", i, 1 + i % 13));
    items.push_back(Fmt("ap_mode[%d]=%d", i, i % 2));
  }
  return Answer(items);
}

TEST(NasAnswer, AccessPointListIsHeldToItsCapacity) {
  // Forty announced and forty listed: the count is capped at 32 and entries 0..31 are filled.
  auto [result, bytes] = Parse(0x2209, AccessPoints(40, 40));
  ASSERT_EQ(result, 1);
  auto scan = FromBytes<tag_STRU_NAS_SEARCH_AP_RESULT>(bytes);
  EXPECT_EQ(scan.ap_number, 32);
  const tag_STRU_NAS_SEARCH_AP_PARAM& first = scan.apList[0];
  EXPECT_STREQ(first.ssid, "net0");
  const uint8_t kMac[6] = {0xAA, 0xBB, 0x01, 0x02, 0x03, 0x00};
  EXPECT_EQ(memcmp(first.mac, kMac, 6), 0);
  EXPECT_EQ(first.security, 0);
  EXPECT_EQ(first.dbm0, -40);
  EXPECT_EQ(first.dbm1, 0);
  EXPECT_EQ(first.channel, 1);
  EXPECT_EQ(first.mode, 0);
  const tag_STRU_NAS_SEARCH_AP_PARAM& last = scan.apList[31];
  EXPECT_STREQ(last.ssid, "net31");
  EXPECT_EQ(last.mac[5], 0x1F);
  EXPECT_EQ(last.dbm0, -71);
  EXPECT_EQ(last.channel, 6);

  // A zero or negative announced count fails the record even with entries present, and so does an
  // answer with no ap_number at all.
  EXPECT_EQ(Parse(0x2209, AccessPoints(0, 3)).first, 0);
  EXPECT_EQ(Parse(0x2209, AccessPoints(-1, 3)).first, 0);
  EXPECT_EQ(Parse(0x2209, "var ap_ssid[0]=\"x\";").first, 0);

  // Entries the answer lacks stay zero; a short MAC fills what it has.
  auto few = FromBytes<tag_STRU_NAS_SEARCH_AP_RESULT>(
      Parse(0x2209, Answer({"ap_number=2", "ap_ssid[0]=\"only\"", "ap_mac[0]=\"01:02\""})).second);
  EXPECT_EQ(few.ap_number, 2);
  const uint8_t kShort[6] = {0x01, 0x02, 0, 0, 0, 0};
  EXPECT_EQ(memcmp(few.apList[0].mac, kShort, 6), 0);
  // Entry 1 is named by the count but absent from the answer, so its ssid stays empty.
  EXPECT_EQ(few.apList[1].ssid[0], '\0');
}

TEST(NasAnswer, CameraSearchIsHeldToItsCapacity) {
  // Thirty-five announced and listed; the count is capped at 32, and entry 31 gets port 8000 + 31
  // and dhcp 31 % 2 = 1.
  std::vector<std::string> items = {"searchcamertotal=35"};
  for (int i = 0; i < 35; ++i) {
    items.push_back(Fmt("recordcameraalias[%d]=\"cam%d\"", i, i));
    items.push_back(Fmt("recorddeviceid[%d]=\"DID%d\"", i, i));
    items.push_back(Fmt("recordmac[%d]=\"mac%d\"", i, i));
    items.push_back(Fmt("recordipaddr[%d]=\"127.0.1.%d\"", i, i));
    items.push_back(Fmt("recordport[%d]=%d", i, 8000 + i));
    items.push_back(Fmt("recorduser[%d]=\"user%d\"", i, i));
    items.push_back(Fmt("recordpwd[%d]=\"pwd%d\"", i, i));
    items.push_back(Fmt("recorddhcp[%d]=%d", i, i % 2));
    items.push_back(Fmt("recordstreamid[%d]=%d", i, i));
  }
  auto [result, bytes] = Parse(0x220A, Answer(items));
  ASSERT_EQ(result, 1);
  auto found = FromBytes<tag_STRU_NAS_CAMERA_SEARCH_RESULT_LIST>(bytes);
  EXPECT_EQ(found.CameraCount, 32);
  const tag_STRU_NAS_SEARCH_CAMERA_ITEM& c = found.cameras[31];
  EXPECT_STREQ(c.alias, "cam31");
  EXPECT_STREQ(c.deviceid, "DID31");
  EXPECT_STREQ(c.mac, "mac31");
  EXPECT_STREQ(c.ipaddr, "127.0.1.31");
  EXPECT_EQ(c.port, 8031);
  EXPECT_STREQ(c.username, "user31");
  EXPECT_STREQ(c.password, "pwd31");
  EXPECT_EQ(c.dhcp_enable, 1);
  EXPECT_EQ(c.streamid, 31);
  // A zero count fails the search record.
  EXPECT_EQ(Parse(0x220A, "var searchcamertotal=0;").first, 0);
}

// ---- rule 5: counted lists as they come, held to their capacity ----------

TEST(NasAnswer, AlarmKeysAndTasksAreHeldToTheirCapacity) {
  // Twenty keys against a 16-entry list: count 16, values 1000..1015, and the 32 reserve bytes
  // stay zero.
  std::vector<std::string> keys = {"searchalarmtotal=20"};
  for (int i = 0; i < 20; ++i) keys.push_back(Fmt("keyvalue[%d]=%d", i, 1000 + i));
  auto [result, bytes] = Parse(0x211E, Answer(keys));
  ASSERT_EQ(result, 1);
  auto list = FromBytes<tagSTRU_NAS_ALARM_DEVICE_LIST>(bytes);
  EXPECT_EQ(list.count, 16);
  EXPECT_EQ(list.KeyValue[0], 1000);
  EXPECT_EQ(list.KeyValue[15], 1015);
  EXPECT_EQ(std::string(list.reserve, sizeof(list.reserve)), std::string(32, '\0'));
  // A missing, zero or negative count each gives 0 even when a keyvalue item is present.
  for (const char* count : {"", "searchalarmtotal=0", "searchalarmtotal=-3"}) {
    EXPECT_EQ(Parse(0x211E, Answer({count, "keyvalue[0]=1"})).first, 0) << count;
  }

  // Eleven keys per task, with value i*100 plus the key's position, so task 7 holds 701..711 with
  // sun last; count 9 is capped at 8.
  std::vector<std::string> tasks = {"count=9"};
  const char* kKeys[] = {"used", "enable", "starttime", "endtime", "mon", "tue",
                         "wed",  "thu",    "fri",       "sat",     "sun"};
  for (int i = 0; i < 9; ++i) {
    int word = 1;
    for (const char* key : kKeys) tasks.push_back(Fmt("%s%d=%d", key, i, i * 100 + word++));
  }
  auto task_answer = Parse(0x2116, Answer(tasks));
  ASSERT_EQ(task_answer.first, 1);
  auto task_list = FromBytes<NasSmartPlugTaskList>(task_answer.second);
  EXPECT_EQ(task_list.count, 8);
  const NasSmartPlugTaskEntry& t = task_list.tasks[7];
  EXPECT_EQ(t.used, 701);
  EXPECT_EQ(t.enable, 702);
  EXPECT_EQ(t.starttime, 703);
  EXPECT_EQ(t.endtime, 704);
  EXPECT_EQ(t.mon, 705);
  EXPECT_EQ(t.sun, 711);
  // Zero and negative task counts fail just as the alarm-key counts do.
  EXPECT_EQ(Parse(0x2116, Answer({"count=0", "used0=1"})).first, 0);
  EXPECT_EQ(Parse(0x2116, Answer({"count=-1", "used0=1"})).first, 0);
}

// Texts longer than their field are cut to it with their NUL; the fields
// beside them keep their values.
TEST(NasAnswer, OverlongTextsAreCutToTheirField) {
  // A 1000-character text overflows every field below, so each cut length shows its field's size
  // less the NUL.
  const std::string huge(1000, 'q');
  auto wifi = Parse(0x210E, Answer({"wifi_enable=1", "wifi_ssid=\"" + huge + "\"", "wifi_channel=6",
                                    "wifi_mode=2", "wifi_encrypt=4", "wifi_psk=\"" + huge + "\""}));
  ASSERT_EQ(wifi.first, 1);
  auto w = FromBytes<tag_STRU_NAS_WIFI_PARAM>(wifi.second);
  // ssid and psk are each cut to 63 characters, while channel and mode between them keep their
  // values.
  EXPECT_EQ(std::string(w.ssid), std::string(63, 'q'));
  EXPECT_EQ(w.channel, 6);
  EXPECT_EQ(w.mode, 2);
  EXPECT_EQ(std::string(w.psk), std::string(63, 'q'));

  auto key = FromBytes<tagSmartPlugKey>(Parse(0x2118, Answer({"key=\"" + huge + "\""})).second);
  // strnlen bounds the read to the key's 8 bytes; seven characters come out, so the cut keeps a
  // NUL even in so small a field.
  EXPECT_EQ(std::string(key.key, strnlen(key.key, 8)), std::string(7, 'q'));
  auto version =
      FromBytes<NasAppVersionParam>(Parse(0x2119, Answer({"app_version=\"" + huge + "\""})).second);
  EXPECT_EQ(std::string(version.app_version), std::string(15, 'q'));
  auto pnp = Parse(0x2111, Answer({"pnpserver=\"" + huge + "\"", "pnpport=1",
                                   "pnpuser=\"" + huge + "\"", "pnppwd=\"x\""}));
  ASSERT_EQ(pnp.first, 1);
  auto p = FromBytes<NasPnpServerParam>(pnp.second);
  // pnpserver takes 255 characters, pnpuser 63, and the short pnppwd and the port beside them are
  // untouched.
  EXPECT_EQ(std::string(p.pnpserver), std::string(255, 'q'));
  EXPECT_EQ(p.pnpport, 1);
  EXPECT_EQ(std::string(p.pnpuser), std::string(63, 'q'));
  EXPECT_STREQ(p.pnppwd, "x");
}

TEST(NasAnswer, ParseAnswerNeedsTheReportSizeAndAGetCode) {
  // One byte more than the largest record, so size+1 fits in the buffer for every row.
  std::vector<uint8_t> buffer(kNasMaxAnswerRecordSize + 1, 0);
  const char* answer = "var status=1;";
  // For rows whose answer rule is not kGetRecord, ParseAnswer gives 0 at any size; for get rows, a
  // size one short or one long, a null answer and a null buffer each give 0.
  for (const NasCommandInfo& row : NasCommandTable()) {
    const int size = row.report_size;
    if (row.answer != NasAnswerRule::kGetRecord) {
      EXPECT_EQ(CAPNasPacket::ParseAnswer(row.code, answer, buffer.data(), 4), 0);
      continue;
    }
    EXPECT_EQ(CAPNasPacket::ParseAnswer(row.code, answer, buffer.data(), size - 1), 0);
    EXPECT_EQ(CAPNasPacket::ParseAnswer(row.code, answer, buffer.data(), size + 1), 0);
    EXPECT_EQ(CAPNasPacket::ParseAnswer(row.code, nullptr, buffer.data(), size), 0);
    EXPECT_EQ(CAPNasPacket::ParseAnswer(row.code, answer, nullptr, size), 0);
  }
  // Code 0x2115 accepts size 4 and gives 1, while 0x2103 with the same answer and size gives 0.
  EXPECT_EQ(CAPNasPacket::ParseAnswer(0x2115, answer, buffer.data(), 4), 1);
  EXPECT_EQ(CAPNasPacket::ParseAnswer(0x2103, answer, buffer.data(), 4), 0);
}

// ---- set results ----------------------------------------------------------

TEST(NasAnswer, SetResult) {
  // IsSetOk accepts only result="ok" or result= 0 with its space, with or without var; result=0,
  // -1, "okay" and "fail" all fail.
  const struct {
    const char* answer;
    int ok;
  } kCases[] = {
      {"var result=\"ok\";\r\n", 1},
      {"var result= 0;\r\n", 1},
      {"var a=1;\r\nvar b=\"x\";\r\nvar result= 0;", 1},
      {"result=\"ok\"", 1},
      {"var result=0;\r\n", 0},
      {"var result=-1;\r\n", 0},
      {"var result=\"okay\";\r\n", 0},
      {"var result=\"fail\";\r\n", 0},
      {"var upload_result= 0;\r\n", 0},  // another key that ends in result=
      {"var upload_result=1;\r\nvar result=\"ok\";\r\n", 1},
      {"", 0},
  };
  // Each case's answer is printed on failure; a null answer gives 0 as well.
  for (const auto& c : kCases) EXPECT_EQ(CAPNasPacket::IsSetOk(c.answer), c.ok) << c.answer;
  EXPECT_EQ(CAPNasPacket::IsSetOk(nullptr), 0);
}

// ---- record-file list -----------------------------------------------------

struct Collected {
  std::vector<tag_STRU_NAS_RECORD_FILE> files;
  // Matches the callback UnPacketRecordFileListV2 takes: ctx carries the Collected, and each file
  // record is copied into its vector.
  static void Add(const tag_STRU_NAS_RECORD_FILE* f, void* ctx) {
    static_cast<Collected*>(ctx)->files.push_back(*f);
  }
};

std::vector<tag_STRU_NAS_RECORD_FILE> Files(const std::string& answer) {
  Collected c;
  // The callback runs once per file, in order, so the vector's order is the order the files were
  // delivered in.
  CAPNasPacket::UnPacketRecordFileListV2(answer.c_str(), &Collected::Add, &c);
  return c.files;
}

std::string RecordFile(int i, const std::string& name) {
  // Seven indexed items per file, under keys ending in 0; values derive from i so each file can be
  // checked on its own.
  return Answer({Fmt("record_name0[%d]=\"%s\"", i, name.c_str()),
                 Fmt("record_channel0[%d]=%d", i, i % 4), Fmt("record_size0[%d]=%d", i, 1000 + i),
                 Fmt("record_alarmtype0[%d]=%d", i, i % 3),
                 Fmt("record_starttime0[%d]=%d", i, 1700000000 + 60 * i),
                 Fmt("record_endtime0[%d]=%d", i, 1700000060 + 60 * i),
                 Fmt("record_partition0[%d]=%d", i, i % 2)});
}

TEST(NasAnswer, RecordFileList) {
  // Count 3 and three files: each gets total 3 and a 1-based number i + 1.
  std::string three = "var record_num0=3;\r\n";
  for (int i = 0; i < 3; ++i) three += RecordFile(i, Fmt("f%d.h264", i));
  const auto files = Files(three);
  ASSERT_EQ(files.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const tag_STRU_NAS_RECORD_FILE& f = files[static_cast<size_t>(i)];
    EXPECT_EQ(f.total, 3);
    EXPECT_EQ(f.number, i + 1);
    EXPECT_EQ(std::string(f.name), Fmt("f%d.h264", i));
    EXPECT_EQ(f.channel, i % 4);
    EXPECT_EQ(f.size, 1000 + i);
    EXPECT_EQ(f.alarmtype, i % 3);
    EXPECT_EQ(f.starttime, 1700000000 + 60 * i);
    EXPECT_EQ(f.endtime, 1700000060 + 60 * i);
    EXPECT_EQ(f.partition, i % 2);
  }

  // A zero count prints a diagnostic line to stdout; it is captured so the exact text can be
  // compared.
  testing::internal::CaptureStdout();
  EXPECT_TRUE(Files("var record_num0=0;\r\n" + RecordFile(0, "x")).empty());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "UnPacketRecordFileListV2: line:915 record count is zero.\n");
  // A negative count, or no count at all, gives no files even when file items are present.
  EXPECT_TRUE(Files("var record_num0=-2;\r\n" + RecordFile(0, "x")).empty());
  EXPECT_TRUE(Files(RecordFile(0, "x")).empty());

  // A file whose items are all missing is still listed when later ones follow.
  const auto gap = Files("var record_num0=3;\r\n" + RecordFile(0, "a") + RecordFile(2, "c"));
  ASSERT_EQ(gap.size(), 3u);
  EXPECT_EQ(gap[1].number, 2);
  EXPECT_EQ(gap[1].name[0], '\0');
  EXPECT_EQ(gap[1].size, 0);
  EXPECT_STREQ(gap[2].name, "c");
}

// An announced count far beyond what the answer lists ends at the last file
// present, and the files say how many there are.
TEST(NasAnswer, RecordFileListEndsAtTheLastFilePresent) {
  // The announced two billion is far past the two files present: two callbacks come back, each
  // with total 2.
  const auto files =
      Files("var record_num0=2000000000;\r\n" + RecordFile(0, "a") + RecordFile(1, "b"));
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].total, 2);
  EXPECT_EQ(files[1].total, 2);
  EXPECT_STREQ(files[1].name, "b");

  // Files beyond the announced count are not read.
  const auto capped = Files("var record_num0=1;\r\n" + RecordFile(0, "a") + RecordFile(1, "b"));
  ASSERT_EQ(capped.size(), 1u);
  EXPECT_EQ(capped[0].total, 1);

  // Names are cut to their 255 characters.
  const auto cut = Files("var record_num0=1;\r\n" + RecordFile(0, std::string(1000, 'n')));
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(std::string(cut[0].name), std::string(255, 'n'));
  EXPECT_EQ(cut[0].size, 1000);
}

bool SameFile(const tag_STRU_NAS_RECORD_FILE& a, const tag_STRU_NAS_RECORD_FILE& b) {
  // Compares whole records byte for byte, so both readers must fill every byte of a record alike.
  return memcmp(&a, &b, sizeof(a)) == 0;
}

// The one-pass reader finds every item where a look-up from the start of
// the answer finds it: first occurrence, whole keys only, with items in any
// order, repeated, missing, or hidden inside longer keys and values.
TEST(NasAnswer, RecordFileListAgreesWithItemByItemLookUp) {
  // A fixed seed repeats the same 300 answers on every run, so a failure can be reproduced.
  std::mt19937 random(20240229);
  const char* kKeys[] = {"record_name0",      "record_channel0",   "record_size0",
                         "record_alarmtype0", "record_starttime0", "record_endtime0",
                         "record_partition0"};
  for (int round = 0; round < 300; ++round) {
    // Up to 29 files per round, against an announced count from -2 to 37, so counts fall below,
    // above, at zero and below zero.
    const int listed = static_cast<int>(random() % 30);
    std::vector<std::string> items;
    for (int i = 0; i < listed; ++i) {
      for (int k = 0; k < 7; ++k) {
        // Roll 0 drops the item, 1 hides the key behind an "x", 2 gives the index a leading zero,
        // 3 adds a duplicate with another value, 4 adds a note whose quoted text holds the key, 5
        // leaves the value empty; 6 to 19 write it plainly.
        const uint32_t roll = random() % 20;
        if (roll == 0) continue;  // missing
        const std::string value = k == 0 ? Fmt("\"n%u\"", random() % 1000)
                                         : Fmt("%d", static_cast<int>(random() % 5000) - 100);
        std::string key = Fmt("%s[%d]=", kKeys[k], i);
        if (roll == 1) key = "x" + key;                                    // inside a longer key
        if (roll == 2) key = Fmt("%s[0%d]=", kKeys[k], i);                 // leading zero
        if (roll == 3) items.push_back(key + (k == 0 ? "\"dup\"" : "7"));  // repeated
        if (roll == 4) items.push_back(Fmt("note=\"see %s[%d]=9\"", kKeys[k], i));
        if (roll == 5) key += ";";  // empty value
        items.push_back(key + value);
      }
    }
    // Shuffling decides whether a duplicate or the real item comes first, so the first-occurrence
    // rule is tested both ways.
    std::shuffle(items.begin(), items.end(), random);
    const int announced = static_cast<int>(random() % 40) - 2;
    std::string answer = "var record_num0=" + std::to_string(announced) + ";\r\n";
    for (const std::string& item : items) answer += item + ";\r\n";

    // The item-by-item reader from the reference header gives the records the one-pass reader must
    // match.
    const auto expected = ReadRecordFilesItemByItem(answer.c_str());
    const auto got = Files(answer);
    // The file counts must agree first, then each record byte for byte; the full answer is printed
    // on any mismatch.
    ASSERT_EQ(got.size(), expected.size()) << answer;
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_TRUE(SameFile(got[i], expected[i])) << "file " << i << " of\n" << answer;
    }
  }
}

}  // namespace
