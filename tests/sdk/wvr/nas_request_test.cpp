// Request texts of the recorder client, checked against texts written out
// by hand: every command code in the P2P and the HTTP form, the stream and
// pan-and-tilt texts, and the refusals.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "sdk/wvr/nas_packet.h"
#include "tests/sdk/common/http_tail_golden.h"
#include "tests/sdk/wvr/nas_fixtures.h"

namespace {

const std::string kTail = golden::HttpTail("127.0.0.1:81");

// Two builders with the same credentials and host. Only `http` has the HTTP flag set, and that
// flag alone makes its texts end in kTail, so every check can compare one form against the other.
struct Builders {
  CAPNasPacket p2p;
  CAPNasPacket http;
  Builders() {
    for (CAPNasPacket* b : {&p2p, &http}) {
      b->SetUser("admin", "pw1");
      b->SetHost("127.0.0.1", 81);
    }
    http.SetHttpFlag(1);
  }
};

// A datetime record with everything fixed but `now`. The two 0x2006 goldens show the rule: now=0
// leaves the now= pair out of the text, while a nonzero value is written first.
tag_STRU_NAS_DATETIME_PARAM Clock(int32_t now) {
  return {.now = now,
          .tz = -28800,
          .ntp_enable = 1,
          .ntp_svr = "time.example",
          .ntp_interval = 24,
          .ntp_sync = 1};
}

// One expected request. `record` is handed to Build as it stands, and an empty vector becomes a
// null pointer with length 0.
struct Golden {
  int code;
  std::vector<uint8_t> record;  // empty: the code sends none
  const char* p2p;
  // Example: 0x2018 sends "/camera_control.cgi?...&" in the P2P form, with no GET and no trailing
  // blank, but its HTTP line is "GET /camera_control.cgi?...& " followed by kTail.
  const char* http_line = nullptr;  // the HTTP request line where it differs from p2p
};

// Built on the first call and shared by both golden tests. Code 0x2006 appears twice, once with
// now=0 and once with a real time, so the vector has one more entry than there are distinct codes.
const std::vector<Golden>& Goldens() {
  // Counting records expose field order, and the text order can differ from it. In 0x2007, word 9
  // is recorcameragpio but is written third. In 0x2114, enddate 0xFFFFFFFF comes out as -1, so
  // that field is printed as a signed number.
  static const std::vector<Golden> kGoldens = {
      {0x2000, Bytes(Network()),
       "GET set_network.cgi?ipaddr=127.0.0.5&mask=255.0.0.0&gateway=127.0.0.1&dns1=127.0.0.53"
       "&dns2=127.0.0.54&port=81&rtspport=554&dhcp=1&user=admin&pwd=pw1& "},
      {0x2001, Bytes(Users()),
       "GET set_users.cgi?user1=admin&pwd1=a1&user2=op&pwd2=o2&user3=guest&pwd3=g3"
       "&user=admin&pwd=pw1& "},
      {0x2002, Bytes(Ddns()),
       "GET set_ddns.cgi?ddnsservice=3&ddnsuser=du&ddnspwd=dp&hostname=rec.example"
       "&ddnssvr=ddns.example&ddnsport=8080&user=admin&pwd=pw1& "},
      {0x2003, Bytes(Ftp()),
       "GET set_ftp.cgi?ftpsvr=ftp.example&port=21&ftpuser=fu&ftppwd=fp&ftpdir=/up&ftpmode=1"
       "&user=admin&pwd=pw1& "},
      {0x2004, Bytes(Mail()),
       "GET set_mail.cgi?mail_svr=smtp.example&mail_port=465&mail_user=mu&mail_pwd=mp&ssl=1"
       "&mail_sender=s@x&mail_receiver1=r1@x&mail_receiver2=r2@x&mail_receiver3=r3@x"
       "&mail_receiver4=r4@x&user=admin&pwd=pw1& "},
      {0x2005, Bytes(Wifi()),
       "GET set_wifi.cgi?enable=1&ssid=home&mode=0&encrypt=4&wpa_psk=secret&channel=6"
       "&user=admin&pwd=pw1& "},
      {0x2006, Bytes(Clock(0)),
       "GET set_datetime.cgi?tz=-28800&ntp_enable=1&ntp_svr=time.example&ntpinterval=24"
       "&ntpsync=1&user=admin&pwd=pw1& "},
      {0x2006, Bytes(Clock(1700000000)),
       "GET set_datetime.cgi?now=1700000000&tz=-28800&ntp_enable=1&ntp_svr=time.example"
       "&ntpinterval=24&ntpsync=1&user=admin&pwd=pw1& "},
      {0x2007, Bytes(Counting<tag_STRU_NAS_RECORDSCH_PARAM>()),
       "GET set_record_schdule.cgi?record_cover_enable=1&record_time_enable=2&recorcameragpio=9"
       "&recorcameramotion=8&record_audio_enable=3&time_schedule_enable=10&record_camera0=4"
       "&record_camera1=5&record_camera2=6&record_camera3=7"
       "&schedule_sun_0=11&schedule_sun_1=12&schedule_sun_2=13"
       "&schedule_mon_0=14&schedule_mon_1=15&schedule_mon_2=16"
       "&schedule_tue_0=17&schedule_tue_1=18&schedule_tue_2=19"
       "&schedule_wed_0=20&schedule_wed_1=21&schedule_wed_2=22"
       "&schedule_thu_0=23&schedule_thu_1=24&schedule_thu_2=25"
       "&schedule_fri_0=26&schedule_fri_1=27&schedule_fri_2=28"
       "&schedule_sat_0=29&schedule_sat_1=30&schedule_sat_2=31&user=admin&pwd=pw1& "},
      {0x2008, Bytes(NasAliasParam{.alias = "Hall"}),
       "GET set_alias.cgi?alias=Hall&user=admin&pwd=pw1& "},
      {0x2009, Bytes(ApWifi()),
       "GET set_apwifi.cgi?apenable=1&apencrypt=2&apssid=wvr-ap&appsk=appass&apchannel=11"
       "&apipaddr=127.0.0.100&apmask=255.255.255.0&apstartip=127.0.0.101&apendip=127.0.0.200"
       "&user=admin&pwd=pw1& "},
      {0x200A, Bytes(Cameras()),
       "GET set_camera.cgi?"
       "cameraalia0=a0&cameradeviceid0=d0&cameramac0=m0&camerauser0=u0&camerapwd0=p0"
       "&camerahost0=h0&cameraport0=80&cameradhcp0=0&camerastreamid0=10&"
       "cameraalia1=a1&cameradeviceid1=d1&cameramac1=m1&camerauser1=u1&camerapwd1=p1"
       "&camerahost1=h1&cameraport1=81&cameradhcp1=1&camerastreamid1=11&"
       "cameraalia2=a2&cameradeviceid2=d2&cameramac2=m2&camerauser2=u2&camerapwd2=p2"
       "&camerahost2=h2&cameraport2=82&cameradhcp2=0&camerastreamid2=12&"
       "cameraalia3=a3&cameradeviceid3=d3&cameramac3=m3&camerauser3=u3&camerapwd3=p3"
       "&camerahost3=h3&cameraport3=83&cameradhcp3=1&camerastreamid3=13"
       "&user=admin&pwd=pw1& "},
      {0x200B, Bytes(Pppoe()),
       "GET set_pppoe.cgi?pppoeenable=1&pppoeuser=pu&pppoepwd=pp&user=admin&pwd=pw1& "},
      {0x200C, Bytes(PnpServer()),
       "GET set_pnp_server.cgi?Pnpserver=127.0.0.1&pnpport=32100&pnpuser=nu&pnppwd=np"
       "&user=admin&pwd=pw1& "},
      {0x200D, Bytes(Counting<tag_STRU_NAS_ALARM_PARAM>()),
       "GET set_alarm.cgi?alarm_schedule_enable=1&smoke=6&pir=7&irc=8&doorsensor=9&gas=10"
       "&alarm_input_armed=11&alarm_preset_sit=12&alarm_input_level=13&alarm_linkage_enable=14"
       "&alarm_output_level=15&alarm_mail=16&upload_interval=17&cameraenable0=2"
       "&cameraenable1=3&cameraenable2=4&cameraenable3=5"
       "&alarm_schedule_sun_0=18&alarm_schedule_sun_1=19&alarm_schedule_sun_2=20"
       "&alarm_schedule_mon_0=21&alarm_schedule_mon_1=22&alarm_schedule_mon_2=23"
       "&alarm_schedule_tue_0=24&alarm_schedule_tue_1=25&alarm_schedule_tue_2=26"
       "&alarm_schedule_wed_0=27&alarm_schedule_wed_1=28&alarm_schedule_wed_2=29"
       "&alarm_schedule_thu_0=30&alarm_schedule_thu_1=31&alarm_schedule_thu_2=32"
       "&alarm_schedule_fri_0=33&alarm_schedule_fri_1=34&alarm_schedule_fri_2=35"
       "&alarm_schedule_sat_0=36&alarm_schedule_sat_1=37&alarm_schedule_sat_2=38"
       "&user=admin&pwd=pw1& "},
      {0x200E, Bytes(Counting<NasFormatDiskParam>()),
       "GET set_formathd.cgi?initialdisk=1&partition=2&createfile=3&user=admin&pwd=pw1& "},
      {0x2010, {}, "GET set_default.cgi?&user=admin&pwd=pw1& "},
      {0x2011, Bytes(Counting<tagSmartPlugRelay>()),
       "GET set_smart_plug_relay.cgi?status=1&user=admin&pwd=pw1& "},
      {0x2012, Bytes(Counting<NasSmartPlugTaskParam>()),
       "GET set_smart_plug_task_schedule.cgi?enable=1&number=2&starttime=3&endtime=4&mon=5"
       "&tue=6&wed=7&thu=8&fri=9&sat=10&sun=11&used=12&user=admin&pwd=pw1& "},
      {0x2013, Bytes(NasSmartPlugDelayParam{.enable = 1, .minute = 30}),
       "GET set_smart_plug_task_delay.cgi?enable=1&minute=30&user=admin&pwd=pw1& "},
      {0x2014, Bytes(tagSmartPlugKey{.key = "k1234"}),
       "GET set_smart_plug_key.cgi?key=k1234&user=admin&pwd=pw1& "},
      {0x2015, {}, "GET set_smart_plug_direct_connect.cgi?&user=admin&pwd=pw1& "},
      {0x2016, {}, "GET set_alarmlogclr.cgi?&user=admin&pwd=pw1& "},
      {0x2017, Bytes(tagSTRU_WVR_ALARM_DEVICE_CODE{.zone = 2, .sit = 5, .clearAll = 1}),
       "GET set_alarm_cam.cgi?zone=2&sit=5&clearall=1&user=admin&pwd=pw1& "},
      {0x2018, Bytes(NasCameraControlParam{.channel = 3, .param = 1, .value = 128}),
       "/camera_control.cgi?param=1&value=128&channel=3&user=admin&pwd=pw1&",
       "GET /camera_control.cgi?param=1&value=128&channel=3&user=admin&pwd=pw1& "},
      {0x2019, Bytes(NasAlarmCamControlParam{.command = 4, .value = 1}),
       "GET /alarmcam_control.cgi?command=4&value=1&user=admin&pwd=pw1& "},
      {0x201A, Bytes(NasPushTokenParam{.token = "tok"}),
       "GET set_ios_pushparam.cgi?token=tok&user=admin&pwd=pw1& "},
      {0x201B, Bytes(NasPushTokenParam{.token = "tok"}),
       "GET set_ios_pushstop.cgi?token=tok&user=admin&pwd=pw1& "},
      {0x201C,
       Bytes(NasAlarmValueParam{
           .modulevalue = 7, .zone = 1, .sit = 3, .modulealias = "door", .clear = 9}),
       "GET set_alarm_value.cgi?clear=9&modulevalue=7&zone=1&sit=3&modulealias=door"
       "&user=admin&pwd=pw1& "},
      {0x201D,
       Bytes(NasChannelSceneParam{.clear = 1,
                                  .number = 2,
                                  .channel = 3,
                                  .bound = 4,
                                  .type = 5,
                                  .sit = 6,
                                  .name = "night",
                                  .scenetype = 8}),
       "GET set_channel_scene.cgi?clear=1&channel=3&number=2&bound=4&type=5&sit=6&name=night"
       "&scenetype=8&user=admin&pwd=pw1& "},
      {0x2100, {}, "GET login.cgi?&user=admin&pwd=pw1& "},
      {0x2101, {}, "GET get_status.cgi?&user=admin&pwd=pw1& "},
      {0x2102, {}, "GET get_camera.cgi?&user=admin&pwd=pw1& "},
      {0x2104, {}, "GET get_datetime.cgi?&user=admin&pwd=pw1& "},
      {0x2105, {}, "GET get_pppoe.cgi?&user=admin&pwd=pw1& "},
      {0x2106, {}, "GET get_ddns.cgi?&user=admin&pwd=pw1& "},
      {0x2107, {}, "GET get_record_schdule.cgi?&user=admin&pwd=pw1& "},
      {0x2109, {}, "GET get_alarm.cgi?&user=admin&pwd=pw1& "},
      {0x210A, {}, "GET get_mail.cgi?&user=admin&pwd=pw1& "},
      {0x210B, {}, "GET get_ftp.cgi?&user=admin&pwd=pw1& "},
      {0x210C, {}, "GET get_network.cgi?&user=admin&pwd=pw1& "},
      {0x210D, {}, "GET get_apwifi.cgi?&user=admin&pwd=pw1& "},
      {0x210E, {}, "GET get_wifi.cgi?&user=admin&pwd=pw1& "},
      {0x210F, {}, "GET wifi_scan.cgi?&user=admin&pwd=pw1& "},
      {0x2110, {}, "GET get_factory_param.cgi?&user=admin&pwd=pw1& "},
      {0x2111, {}, "GET get_pnp_server.cgi?&user=admin&pwd=pw1& "},
      {0x2112, {}, "GET get_users.cgi?&user=admin&pwd=pw1& "},
      {0x2113, {}, "GET search_camera.cgi?&user=admin&pwd=pw1& "},
      {0x2114,
       Bytes(_Nas_Search_File_t{.partition = 1,
                                .mode = 2,
                                .alarmtype = 3,
                                .channel = 0,
                                .startdate = 1700000000u,
                                .enddate = 0xFFFFFFFFu}),
       "GET get_record_file.cgi?partition=1&mode=2&startdate=1700000000&enddate=-1"
       "&alarmtype=3&channel=0&user=admin&pwd=pw1& "},
      {0x2115, {}, "GET get_smart_plug_relay.cgi?&user=admin&pwd=pw1& "},
      {0x2116, {}, "GET get_smart_plug_task_schedule.cgi?&user=admin&pwd=pw1& "},
      {0x2117, {}, "GET get_smart_plug_task_delay.cgi?&user=admin&pwd=pw1& "},
      {0x2118, {}, "GET get_smart_plug_key.cgi?&user=admin&pwd=pw1& "},
      {0x2119, {}, "GET get_appversion.cgi?&user=admin&pwd=pw1& "},
      {0x211A, {}, "GET get_alarmpnp_cam.cgi?&user=admin&pwd=pw1& "},
      {0x211C, {}, "GET get_config_result.cgi?&user=admin&pwd=pw1& "},
      {0x211D, {}, "GET search_alarm_device.cgi?&user=admin&pwd=pw1& "},
      {0x211E, {}, "GET get_alarm_list.cgi?&user=admin&pwd=pw1& "},
      {0x211F, Bytes(int32_t{2}), "GET get_channel_scene.cgi?channel=2&user=admin&pwd=pw1& "},
      {0x2200, {}, "GET reboot.cgi?&user=admin&pwd=pw1& "},
      {0x2201, {}, "GET restore_factory.cgi?&user=admin&pwd=pw1& "},
      {0x2203, {}, "GET check_user.cgi?&user=admin&pwd=pw1& "},
      {0x2206,
       Bytes(tagNasRecordFilePlay{.partition = 1,
                                  .szFilename = "rec/20240101.h264",
                                  .filesize = 4096,
                                  .pos = 512,
                                  .mode = 10}),
       "GET nas_recordplay.cgi?mode=10&partition=1&filename=rec/20240101.h264&fileoffset=512"
       "&filesize=4096&user=admin&pwd=pw1& "},
      {0x2207, {}, "GET ap_wps_pbc_start.cgi?&user=admin&pwd=pw1& "},
      {0x2208, {}, "GET sta_wps_pbc_start.cgi?&user=admin&pwd=pw1& "},
      {0x2209, {}, "GET get_wifi_scan_result.cgi?&user=admin&pwd=pw1& "},
      {0x220A, {}, "GET get_search_camera_result.cgi?&user=admin&pwd=pw1& "},
  };
  return kGoldens;
}

// Builds a command; the text, or "<refused>".
std::string Build(CAPNasPacket& b, int code, const void* record, int length,
                  size_t capacity = kNasRequestCapacity) {
  // The buffer is prefilled with 'x' and `n` is set to -7 as sentinels, so a refusal that still
  // writes a byte or a length is caught.
  std::vector<char> out(capacity, 'x');
  int n = -7;
  if (!b.BuildCommand(code, record, length, out.data(), capacity, &n)) {
    EXPECT_EQ(n, -7) << "length written on refusal";
    EXPECT_EQ(out[0], 'x') << "output written on refusal";
    return "<refused>";
  }
  // Checks that the builder ends the text with a NUL and that `n` counts the characters without
  // it.
  EXPECT_EQ(static_cast<size_t>(n), strlen(out.data()));
  return std::string(out.data(), static_cast<size_t>(n));
}

// Maps an empty record to nullptr with length 0, the form that parameterless codes expect.
std::string Build(CAPNasPacket& b, int code, const std::vector<uint8_t>& record) {
  return Build(b, code, record.empty() ? nullptr : record.data(), static_cast<int>(record.size()));
}

// Each golden is checked exactly in both forms. The HTTP text must be http_line, or else the P2P
// text, followed by kTail.
TEST(NasRequest, GoldenTextOfEveryCodeInBothForms) {
  Builders b;
  for (const Golden& g : Goldens()) {
    SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << g.code);
    EXPECT_EQ(Build(b.p2p, g.code, g.record), g.p2p);
    EXPECT_EQ(Build(b.http, g.code, g.record),
              std::string(g.http_line ? g.http_line : g.p2p) + kTail);
  }
}

// Sets are compared, so the duplicated 0x2006 golden counts once. The table and the goldens must
// name the same 66 codes: a table row without a golden fails here, and so does a golden for a code
// the table lacks.
TEST(NasRequest, GoldenTableCoversExactlyTheCommandTable) {
  std::set<int> golden;
  for (const Golden& g : Goldens()) golden.insert(g.code);
  std::set<int> table;
  for (const NasCommandInfo& row : NasCommandTable()) table.insert(row.code);
  EXPECT_EQ(golden, table);
  EXPECT_EQ(table.size(), 66u);
}

// Scans 0x1FF0 through 0x22FF and checks that every code absent from the table is refused, both
// bare and with a 4-byte record.
TEST(NasRequest, CodesOutsideTheTableBuildNothing) {
  Builders b;
  const int32_t dummy[8] = {};
  int unknown = 0;
  for (int code = 0x1FF0; code < 0x2300; ++code) {
    if (FindNasCommand(code)) continue;
    ++unknown;
    EXPECT_EQ(Build(b.p2p, code, nullptr, 0), "<refused>") << code;
    EXPECT_EQ(Build(b.p2p, code, dummy, 4), "<refused>") << code;
  }
  // Gaps inside the table's code ranges, plus 0 and negative codes, must not be found.
  for (int code : {0x200F, 0x2103, 0x2108, 0x211B, 0x2202, 0x2204, 0x2205, 0, -1, INT_MIN}) {
    EXPECT_EQ(FindNasCommand(code), nullptr) << code;
  }
  // 0x2300 - 0x1FF0 is 784 codes; 784 - 66 = 718 unknowns means all 66 table codes lie inside the
  // scanned range.
  EXPECT_EQ(unknown, 0x2300 - 0x1FF0 - 66);
}

// A record one byte short or long, or none at all, builds nothing; the
// exact size builds. Parameterless codes ignore whatever record they get.
TEST(NasRequest, RecordsMustHaveTheirExactSize) {
  // One zero buffer serves as the record for every row. It is passed with each row's size and with
  // 173 bytes, so kNasBodyCapacity must be at least as large as all of those.
  Builders b;
  std::vector<uint8_t> zeros(kNasBodyCapacity, 0);
  for (const NasCommandInfo& row : NasCommandTable()) {
    SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << row.code);
    const int size = row.request_size;
    // A parameterless row has no record op and no build function. Its text is just the cgi name
    // with the credentials, and a 173-byte record passed anyway gives the identical text.
    if (size == 0) {
      EXPECT_EQ(row.op, NasRequestOp::kNoRecord);
      EXPECT_EQ(row.build, nullptr);
      const std::string plain = Build(b.p2p, row.code, nullptr, 0);
      EXPECT_EQ(plain, "GET " + std::string(row.cgi) + "?&user=admin&pwd=pw1& ");
      EXPECT_EQ(Build(b.p2p, row.code, zeros.data(), 173), plain);
      continue;
    }
    // For record rows, the exact size builds in both forms. One byte short, one byte long, a null
    // pointer with the right size and a null pointer with length 0 are all refused.
    EXPECT_NE(row.op, NasRequestOp::kNoRecord);
    EXPECT_NE(Build(b.p2p, row.code, zeros.data(), size), "<refused>");
    EXPECT_NE(Build(b.http, row.code, zeros.data(), size), "<refused>");
    EXPECT_EQ(Build(b.p2p, row.code, zeros.data(), size - 1), "<refused>");
    EXPECT_EQ(Build(b.p2p, row.code, zeros.data(), size + 1), "<refused>");
    EXPECT_EQ(Build(b.p2p, row.code, nullptr, size), "<refused>");
    EXPECT_EQ(Build(b.p2p, row.code, nullptr, 0), "<refused>");
  }
}

// Every record row sets a parameter, except the three codes listed here. Set rows must lie below
// 0x2100, so a new query code that takes a record needs its own case here.
TEST(NasRequest, RequestOperationOfEachRecordCode) {
  for (const NasCommandInfo& row : NasCommandTable()) {
    if (row.request_size == 0) continue;
    NasRequestOp expected = NasRequestOp::kSetParam;
    if (row.code == kNasGetChannelScene) expected = NasRequestOp::kGetParamEx;
    if (row.code == kNasGetRecordFile) expected = NasRequestOp::kSearchRecordFile;
    if (row.code == kNasRecordPlay) expected = NasRequestOp::kPlayRecord;
    EXPECT_EQ(row.op, expected) << std::hex << row.code;
    if (expected == NasRequestOp::kSetParam) {
      EXPECT_LT(row.code, 0x2100) << std::hex << row.code;
    }
  }
}

// What each code's answer becomes, as the command set lays it down.
TEST(NasRequest, AnswerRuleOfEachCode) {
  // `report_code` is the code the callback reports under, `report_size` is the record size it
  // delivers, and `follow_up` is the request queued after an accepted answer. For example, 0x2209
  // reports a 2948-byte record under 0x210F, the code of the scan that queued it.
  struct Expect {
    int code;
    NasAnswerRule rule;
    int report_code;
    int report_size;
    int follow_up;
  };
  using R = NasAnswerRule;
  const Expect kExpect[] = {
      {0x2000, R::kSetResult, 0x2000, 0, 0x2200}, {0x2001, R::kSetResult, 0x2001, 0, 0x2200},
      {0x2005, R::kSetResult, 0x2005, 0, 0x2200}, {0x2009, R::kSetResult, 0x2009, 0, 0x2200},
      {0x2008, R::kSetResult, 0x2008, 0, 0},      {0x2010, R::kSetResult, 0x2010, 0, 0},
      {0x2015, R::kGetRecord, 0x2015, 32, 0},     {0x2016, R::kDrop, 0x2016, 0, 0},
      {0x2017, R::kDrop, 0x2017, 0, 0},           {0x2018, R::kSetResult, 0x2018, 0, 0},
      {0x2100, R::kGetRecord, 0x2100, 68, 0},     {0x2101, R::kGetRecord, 0x2101, 492, 0},
      {0x2102, R::kGetRecord, 0x2102, 816, 0},    {0x2104, R::kGetRecord, 0x2104, 84, 0},
      {0x2105, R::kGetRecord, 0x2105, 132, 0},    {0x2106, R::kGetRecord, 0x2106, 200, 0},
      {0x2107, R::kGetRecord, 0x2107, 124, 0},    {0x2109, R::kGetRecord, 0x2109, 152, 0},
      {0x210A, R::kGetRecord, 0x210A, 520, 0},    {0x210B, R::kGetRecord, 0x210B, 168, 0},
      {0x210C, R::kGetRecord, 0x210C, 172, 0},    {0x210D, R::kGetRecord, 0x210D, 272, 0},
      {0x210E, R::kGetRecord, 0x210E, 144, 0},    {0x210F, R::kSetFollowUp, 0x210F, 0, 0x2209},
      {0x2110, R::kGetRecord, 0x2110, 212, 0},    {0x2111, R::kGetRecord, 0x2111, 388, 0},
      {0x2112, R::kGetRecord, 0x2112, 384, 0},    {0x2113, R::kSetFollowUp, 0x2113, 0, 0x220A},
      {0x2114, R::kRecordList, 0x2114, 0, 0},     {0x2115, R::kGetRecord, 0x2115, 4, 0},
      {0x2116, R::kGetRecord, 0x2116, 356, 0},    {0x2117, R::kGetRecord, 0x2117, 8, 0},
      {0x2118, R::kGetRecord, 0x2118, 8, 0},      {0x2119, R::kGetRecord, 0x2119, 16, 0},
      {0x211A, R::kGetRecord, 0x211A, 6692, 0},   {0x211C, R::kGetRecord, 0x211C, 68, 0},
      {0x211D, R::kSetResult, 0x211D, 0, 0},      {0x211E, R::kGetRecord, 0x211E, 100, 0},
      {0x211F, R::kGetRecord, 0x211F, 1664, 0},   {0x2200, R::kDrop, 0x2200, 0, 0},
      {0x2201, R::kSetResult, 0x2201, 0, 0},      {0x2203, R::kLoginResult, 0x2203, 0, 0},
      {0x2206, R::kDrop, 0x2206, 0, 0},           {0x2207, R::kDrop, 0x2207, 0, 0},
      {0x2208, R::kDrop, 0x2208, 0, 0},           {0x2209, R::kGetRecord, 0x210F, 2948, 0},
      {0x220A, R::kGetRecord, 0x2113, 6532, 0},
  };
  // Counts the kGetRecord rows listed here. The table's own count below must match it, so a query
  // row left out of kExpect fails the test.
  int gets = 0;
  for (const Expect& e : kExpect) {
    const NasCommandInfo* row = FindNasCommand(e.code);
    ASSERT_NE(row, nullptr) << std::hex << e.code;
    EXPECT_EQ(row->answer, e.rule) << std::hex << e.code;
    EXPECT_EQ(row->report_code, e.report_code) << std::hex << e.code;
    EXPECT_EQ(row->report_size, e.report_size) << std::hex << e.code;
    EXPECT_EQ(row->follow_up, e.follow_up) << std::hex << e.code;
    gets += e.rule == R::kGetRecord;
  }
  // Every query row is in the list above; settings not listed are plain sets.
  int table_gets = 0;
  for (const NasCommandInfo& row : NasCommandTable()) {
    table_gets += row.answer == R::kGetRecord;
    // Any settings row that gives a plain result with no follow-up must report under its own code.
    if (row.code < 0x2100 && row.answer == R::kSetResult && row.follow_up == 0) {
      EXPECT_EQ(row.report_code, row.code);
    }
  }
  EXPECT_EQ(gets, table_gets);
}

// The Case holds member-function pointers, so the same checks run for the live and the audio
// stream. The open text ends in a blank and carries the given stream id, while the close text
// always uses streamid 16 and ends in '&'.
TEST(NasRequest, StreamTexts) {
  Builders b;
  char out[kNasRequestCapacity];
  int n = 0;
  struct Case {
    int (CAPNasPacket::*open)(int, int, char*, size_t, int*) const;
    int (CAPNasPacket::*close)(int, char*, size_t, int*) const;
    const char* open_text;
    const char* close_text;
  };
  const Case kCases[] = {
      {&CAPNasPacket::BuildLiveStreamOpen, &CAPNasPacket::BuildLiveStreamClose,
       "GET livestream.cgi?user=admin&pwd=pw1&streamid=82&channel=3 ",
       "GET livestream.cgi?user=admin&pwd=pw1&streamid=16&channel=3&"},
      {&CAPNasPacket::BuildAudioStreamOpen, &CAPNasPacket::BuildAudioStreamClose,
       "GET audiostream.cgi?user=admin&pwd=pw1&streamid=82&channel=3 ",
       "GET audiostream.cgi?user=admin&pwd=pw1&streamid=16&channel=3&"},
  };
  for (const Case& c : kCases) {
    ASSERT_EQ((b.p2p.*c.open)(82, 3, out, sizeof(out), &n), 1);
    EXPECT_EQ(std::string(out, n), c.open_text);
    ASSERT_EQ((b.p2p.*c.close)(3, out, sizeof(out), &n), 1);
    EXPECT_EQ(std::string(out, n), c.close_text);
    ASSERT_EQ((b.http.*c.open)(82, 3, out, sizeof(out), &n), 1);
    EXPECT_EQ(std::string(out, n), c.open_text + kTail);
    // A null output buffer is refused.
    EXPECT_EQ((b.p2p.*c.open)(82, 3, nullptr, sizeof(out), &n), 0);
    // A capacity equal to the text length leaves no byte for the NUL, so the open is refused.
    EXPECT_EQ((b.p2p.*c.open)(82, 3, out, strlen(c.open_text), &n), 0);  // no room for the NUL
  }
}

TEST(NasRequest, PanAndTiltTexts) {
  Builders b;
  char out[kNasRequestCapacity];
  int n = 0;
  // The pan-and-tilt text uses loginuse and loginpas instead of user and pwd. In the P2P form it
  // has no GET prefix and no trailing blank.
  ASSERT_EQ(b.p2p.BuildPtzCommand(2, 6, out, sizeof(out), &n), 1);
  EXPECT_EQ(std::string(out, n),
            "/decoder_control.cgi?loginuse=admin&loginpas=pw1&command=6&onestep=1&channel=2");
  // Command 25 is allowed but is not a one-step code, so onestep=0.
  ASSERT_EQ(b.p2p.BuildPtzCommand(0, 25, out, sizeof(out), &n), 1);
  EXPECT_EQ(std::string(out, n),
            "/decoder_control.cgi?loginuse=admin&loginpas=pw1&command=25&onestep=0&channel=0");
  // The HTTP form adds "GET ", a blank and kTail around the same path.
  ASSERT_EQ(b.http.BuildPtzCommand(1, 0, out, sizeof(out), &n), 1);
  EXPECT_EQ(std::string(out, n),
            "GET /decoder_control.cgi?loginuse=admin&loginpas=pw1&command=0&onestep=1&channel=1 " +
                kTail);
}

TEST(NasRequest, PanAndTiltCodesOutsideTheRangesAreRefused) {
  Builders b;
  // The extremes, the byte-sized values and every code from -5 to 100 cross each range edge on
  // both sides: 7/8, 24/25, 61/62, 89/90 and 95/96.
  std::vector<int> commands = {INT_MIN, -1000, 255, 256, 256 + 6, 1000, INT_MAX};
  for (int c = -5; c <= 100; ++c) commands.push_back(c);
  for (int command : commands) {
    // The allowed ranges are 0-7, 25-61 and 90-95. For example, 62 is refused and 90 is allowed.
    const bool allowed = (command >= 0 && command <= 7) || (command >= 25 && command <= 61) ||
                         (command >= 90 && command <= 95);
    // The sentinels prove that a refused command leaves both the output and the length untouched.
    char out[kNasRequestCapacity];
    strcpy(out, "untouched");
    int n = -7;
    EXPECT_EQ(CAPNasPacket::IsPtzCommand(command), allowed) << command;
    EXPECT_EQ(b.p2p.BuildPtzCommand(1, command, out, sizeof(out), &n), allowed ? 1 : 0) << command;
    if (!allowed) {
      EXPECT_STREQ(out, "untouched");
      EXPECT_EQ(n, -7);
    } else {
      // Only 0, 2, 4 and 6 step once. Command 7, though allowed, gets onestep=0.
      const bool step = command == 0 || command == 2 || command == 4 || command == 6;
      EXPECT_NE(std::string(out).find(step ? "&onestep=1&" : "&onestep=0&"), std::string::npos)
          << command;
    }
  }
}

// Values that would add a line to the request, text fields that do not end
// within their width, and requests too long for the caller's buffer are
// refused whole.
TEST(NasRequest, UnsafeOrOverlongRequestsAreRefused) {
  Builders b;
  // A CR LF in the ssid would start a new header line in the HTTP form, so the set is refused in
  // both forms.
  tag_STRU_NAS_WIFI_PARAM wifi{.enable = 1,
                               .ssid = "home\r\nX-Evil: 1",
                               .channel = 0,
                               .mode = 0,
                               .encrypt = 0,
                               .psk = "secret"};
  EXPECT_EQ(Build(b.http, kNasSetWifi, &wifi, sizeof(wifi)), "<refused>");
  EXPECT_EQ(Build(b.p2p, kNasSetWifi, &wifi, sizeof(wifi)), "<refused>");
  // The ssid is restored so that each later check tests just one field.
  strcpy(wifi.ssid, "home");
  wifi.psk[0] = '\x7f';  // not a control character below 0x20: sent as it is
  EXPECT_NE(Build(b.p2p, kNasSetWifi, &wifi, sizeof(wifi)), "<refused>");

  // With no NUL inside the psk width, the text has no end within the field, and the request is
  // refused.
  memset(wifi.psk, 'A', sizeof(wifi.psk));  // no NUL within the field
  EXPECT_EQ(Build(b.p2p, kNasSetWifi, &wifi, sizeof(wifi)), "<refused>");
  wifi.psk[sizeof(wifi.psk) - 1] = '\0';  // 63 characters: the longest text
  const std::string full = Build(b.p2p, kNasSetWifi, &wifi, sizeof(wifi));
  // All 63 characters appear unescaped and in full, with nothing cut off.
  EXPECT_NE(full.find("&wpa_psk=" + std::string(63, 'A') + "&channel=0&"), std::string::npos);

  // A camera list with every text at its longest still fits the body.
  tagNasCameraParam cams{};
  // Each of the 4 cameras has 6 texts at 31 characters. The record was zeroed, so byte 31 of each
  // field remains its NUL.
  for (__NasCamera& c : cams.cameras) {
    for (char* f : {c.alias, c.deviceid, c.MacAddr, c.username, c.password, c.host}) {
      memset(f, 'z', 31);
    }
  }
  // Built in the HTTP form, the longest one, so the largest camera list is shown to fit together
  // with kTail.
  const std::string camera = Build(b.http, kNasSetCamera, &cams, sizeof(cams));
  ASSERT_NE(camera, "<refused>");
  cams.cameras[3].host[31] = 'z';  // the last field of the last camera loses its end
  EXPECT_EQ(Build(b.http, kNasSetCamera, &cams, sizeof(cams)), "<refused>");
  // The NUL is put back so that only the buffer size decides the 512-byte case below.
  cams.cameras[3].host[31] = '\0';

  // The output must hold the text and its NUL.
  const std::string reboot = Build(b.http, kNasReboot, nullptr, 0);
  EXPECT_EQ(Build(b.http, kNasReboot, nullptr, 0, reboot.size() + 1), reboot);
  EXPECT_EQ(Build(b.http, kNasReboot, nullptr, 0, reboot.size()), "<refused>");
  // 4 × 6 × 31 = 744 characters of camera text alone cannot fit in 512 bytes, so the whole request
  // is refused.
  EXPECT_EQ(Build(b.http, kNasSetCamera, &cams, sizeof(cams), 512), "<refused>");
}

// A blank, "&", "#" and "%" in a value go out as %20, %26, %23 and %25 in
// every text of a record and in the credentials; nothing else changes.
TEST(NasRequest, BlanksAmpersandsHashesAndPercentsInValuesAreEscaped) {
  Builders b;
  tag_STRU_NAS_WIFI_PARAM wifi{.enable = 1,
                               .ssid = "My Net & Co",
                               .channel = 6,
                               .mode = 0,
                               .encrypt = 4,
                               .psk = "a b#c%d+e"};
  // Traced through the ssid, "My Net & Co" becomes My%20Net%20%26%20Co. In the psk, '#' becomes
  // %23 and '%' becomes %25, while '+' passes unchanged.
  EXPECT_EQ(Build(b.p2p, kNasSetWifi, &wifi, sizeof(wifi)),
            "GET set_wifi.cgi?enable=1&ssid=My%20Net%20%26%20Co&mode=0&encrypt=4&wpa_psk=a%20b%23c%25d+e"
            "&channel=6&user=admin&pwd=pw1& ");
  // Aggregate initialization fills the first field, alias, and leaves the rest zero.
  NasAliasParam alias{"Hall & stairs #2"};
  EXPECT_EQ(Build(b.http, kNasSetAlias, &alias, sizeof(alias)),
            "GET set_alias.cgi?alias=Hall%20%26%20stairs%20%232&user=admin&pwd=pw1& " + kTail);
  // The credentials pass through the same escaping, so "ad min" goes out as ad%20min and "p%w" as
  // p%25w.
  b.p2p.SetUser("ad min", "p%w");
  EXPECT_EQ(Build(b.p2p, kNasReboot, nullptr, 0), "GET reboot.cgi?&user=ad%20min&pwd=p%25w& ");
}

}  // namespace
