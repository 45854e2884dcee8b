// The exact request text of every buildable command code, over P2P and over
// the LAN link. The expected texts are written out here by hand.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "sdk/camera/camera_commands.h"
#include "sdk/camera/camera_packet.h"
#include "sdk/camera/camera_records.h"
#include "tests/sdk/common/http_tail_golden.h"

namespace {

// The long frame that ends most requests: both credential pairs, then the blank that ends the
// request line. It is a string-literal macro, so it joins the adjacent literal at compile time, as
// in "?" LONG. Because it begins with "&", a request with no arguments reads "?&loginuse=...".
#define LONG "&loginuse=admin&loginpas=s3cret&user=admin&pwd=s3cret& "
// The short frame has no user= and pwd= pair. It is used only for codes 8196, 8198 and 8200, whose
// own records put user= and pwd= keys into the body.
#define SHORT "&loginuse=admin&loginpas=s3cret& "

const std::string kLanTail = golden::HttpTail("127.0.0.1:8080");

// One golden row. The LAN expectation is not stored here; the test derives it by appending
// kLanTail to the P2P text.
struct Golden {
  int code;
  // When this is empty, Build passes nullptr instead of a record pointer.
  std::vector<char> record;  // empty: no record
  // This need not match the record's size. For example, the 10021 row passes 4 for a six-character
  // text.
  int length;                // the length passed
  std::string expected;      // the P2P text
};

// Copies the record's raw bytes into a vector. The row then owns memory laid out exactly like the
// struct, and it stays alive until Build hands it to BuildCommand.
template <typename T>
std::vector<char> Bytes(const T& value) {
  // A vector sized to the whole struct, padding included.
  std::vector<char> bytes(sizeof(T));
  memcpy(bytes.data(), &value, sizeof(T));
  return bytes;
}

// Keeps the terminating NUL. The builder can then find the end of the text even when the passed
// length is shorter than the text.
std::vector<char> Text(const char* text) { return std::vector<char>(text, text + strlen(text) + 1); }

// Writes `count` consecutive i32 values first, first + 1, ... at `offset`.
template <typename T>
void FillRun(T& record, size_t offset, int count, int32_t first) {
  // The fields from `offset` onward must be consecutive 4-byte values. For example, count 12 with
  // first 1 writes 1, 2, ..., 12.
  for (int i = 0; i < count; ++i) {
    const int32_t v = first + i;
    // memcpy writes through a char pointer, so there is no unaligned or type-punned int store.
    memcpy(reinterpret_cast<char*>(&record) + offset + 4 * static_cast<size_t>(i), &v, 4);
  }
}

// A row without a record: an empty byte vector and length 0.
Golden G(int code, std::string expected) { return {code, {}, 0, std::move(expected)}; }
template <typename T>
Golden G(int code, const T& record, std::string expected) {
  // A row with a record: the length passed is the full sizeof(T).
  return {code, Bytes(record), static_cast<int>(sizeof(T)), std::move(expected)};
}
// A row with a text argument: the text is stored with its NUL, and `length` is passed exactly as
// given.
Golden GText(int code, const char* text, int length, std::string expected) {
  return {code, Text(text), length, std::move(expected)};
}

// Builds a one-day search. Under the fixture's UTC zone, 2020-03-01 00:00:00 is 1583020800 and
// 23:59:59 is 1583107199, which is 86399 seconds later.
_Search_File_t March1(int32_t mode, int32_t index) {
  _Search_File_t s{};
  s.start = {2020, 3, 1, 0, 0, 0};
  s.end = {2020, 3, 1, 23, 59, 59};
  s.file_mode = mode;
  s.file_index = index;
  return s;
}

// Builds a fresh table on each call. Some codes appear more than once (8210, 8213, 8230, 10006);
// the coverage set later collapses those repeats.
std::vector<Golden> GoldenTable() {
  std::vector<Golden> g;
  // Commands without a record: the CGI name, "?" and the long frame.
  for (const auto& [code, cgi] : std::vector<std::pair<int, const char*>>{
           {8193, "get_params.cgi"},
           {8195, "get_params.cgi"},
           {8197, "get_params.cgi"},
           {8199, "get_params.cgi"},
           {8201, "get_params.cgi"},
           {8209, "get_misc.cgi"},
           {8211, "get_params.cgi"},
           {8212, "wifi_scan.cgi"},
           {8214, "get_params.cgi"},
           {8216, "get_params.cgi"},
           {8225, "get_record.cgi"},
           {8228, "set_formatsd.cgi"},
           {8229, "get_camera_params.cgi"},
           {9984, "reboot.cgi"},
           {9985, "get_status.cgi"},
           {9987, "get_apwifi.cgi"},
           {9989, "login.cgi"},
           {9991, "get_wifi_scan_result.cgi"},
           {9992, "check_user.cgi"},
           {9993, "get_onvif.cgi"},
           {9995, "get_rtsp.cgi"},
           {9997, "get_online_user.cgi"},
           {9998, "snapshot.cgi"},
           {10000, "restore_factory.cgi"},
           {10003, "get_alarmpnp_cam.cgi"},
           {10012, "door_bell_get_language.cgi"},
           {10015, "get_alarm_ptz.cgi"},
           {10018, "get_doorbell_user.cgi"},
           {10024, "snapshot_local.cgi"},
           {10027, "get_factory_param.cgi"},
           {10029, "ubr_get_wifi_modules_params.cgi"},
           {10031, "get_ismart_params.cgi"},
           {10032, "get_wifilist.cgi"},
           {10034, "mailtest.cgi"},
           {10035, "test_mail.cgi"},
           {10037, "set_mclog_clear.cgi"},
           {10039, "get_smart_record.cgi"},
           {10041, "get_xg_params.cgi"},
           {10042, "get_preset_status.cgi"},
           {10043, "get_web_telnet_status.cgi"},
           {10046, "get_buzzer.cgi"},
           {10049, "get_alarm_times.cgi"},
           {10050, "ftptest.cgi"},
           {10051, "test_ftp.cgi"},
           {10053, "get_alarm_switch.cgi"},
           {10054, "get_p2p_user.cgi"},
           {10057, "get_bat_doorbell_param.cgi"},
           {20481, "p2p_transfer_firmware_start.cgi"},
           {20482, "p2p_transfer_firmware_data.cgi"},
           {20483, "p2p_transfer_firmware_end.cgi"},
           {24837, "get_area_alarm_switch.cgi"},
       }) {
    // For example, 9984 gives "GET
    // reboot.cgi?&loginuse=admin&loginpas=s3cret&user=admin&pwd=s3cret& ".
    g.push_back(G(code, std::string("GET ") + cgi + "?" LONG));
  }

  // The last record value, 554, does not appear in the expected text. Only the seven keys shown go
  // out.
  g.push_back(G(8192,
                tag_STRU_NETWORK_PARAMS{"127.0.0.20", "255.0.0.0", "127.0.0.1", "127.0.0.53",
                                        "127.0.0.54", 0, 81, 554},
                "GET set_network.cgi?ipaddr=127.0.0.20&mask=255.0.0.0&gateway=127.0.0.1"
                "&dns1=127.0.0.53&dns2=127.0.0.54&dhcp=0&port=81" LONG));
  // The record holds user/password pairs, but the text lists all three users first and then all
  // three passwords.
  g.push_back(G(8194, tag_STRU_USER_INFO{"admin", "a1", "guest", "g2", "viewer", "v3"},
                "GET set_users.cgi?user1=admin&user2=guest&user3=viewer&pwd1=a1&pwd2=g2&pwd3=v3" LONG));
  // The trailing record value 9 is not sent. The body carries its own user= and pwd=, so this row
  // uses the short frame.
  g.push_back(G(8196, tag_STRU_DDNS_PARAMS{3, "du", "dp", "cam.test", "proxy.test", 1, 8080, 9},
                "GET set_ddns.cgi?service=3&user=du&pwd=dp&host=cam.test&proxy_svr=proxy.test"
                "&proxy_port=8080&ddns_mode=1" SHORT));
  // The text order (svr, port, user, pwd, dir, ...) differs from the record order, where port
  // comes after dir.
  g.push_back(G(8198, tag_STRU_FTP_PARAMS{"ftp.test", "fu", "fp", "/up", 21, 1, 30},
                "GET set_ftp.cgi?svr=ftp.test&port=21&user=fu&pwd=fp&dir=/up&mode=1"
                "&upload_interval=30" SHORT));
  // The two empty receiver fields still go out, as empty values "receiver3=&receiver4=".
  g.push_back(G(8200,
                tag_STRU_MAIL_PARAMS{"smtp.test", "mu", "mp", "s@m.test", "r1@m.test", "r2@m.test",
                                     "", "", 465, 2, 1},
                "GET set_mail.cgi?sender=s@m.test&receiver1=r1@m.test&receiver2=r2@m.test"
                "&receiver3=&receiver4=&ssl=2&svr=smtp.test&smtpport=465&smtpupload=1&user=mu"
                "&pwd=mp" SHORT));
  // Only some record values go out, each under its own key and in the text's own order.
  g.push_back(G(8208, tag_STRU_PTZ_PARAMS{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, {1, 2, 3}},
                "GET set_misc.cgi?ptz_patrol_rate=4&ptz_patrol_up_rate=5&ptz_patrol_down_rate=6"
                "&ptz_patrol_left_rate=7&ptz_patrol_right_rate=8&ptz_dispreset=9&ptz_preset=10"
                "&led_mode=1&ptz_run_times=3" LONG));
  // The channel, which is the third record value, goes out last. In the text, encrypt=4 also comes
  // before authtype=3.
  g.push_back(G(8210,
                tag_STRU_WIFI_PARAMS{1, "home", 6, 2, 3, 4, 5, 7, "k1", "k2", "k3", "k4", 8, 9, 10,
                                     11, "secretpsk"},
                "GET set_wifi.cgi?enable=1&ssid=home&mode=2&encrypt=4&authtype=3&keyformat=5"
                "&defkey=7&key1=k1&key2=k2&key3=k3&key4=k4&key1_bits=8&key2_bits=9&key3_bits=10"
                "&key4_bits=11&wpa_psk=secretpsk&channel=6" LONG));
  // The Wi-Fi page stores the password percent-encoded: it goes out as it
  // is, so the camera decodes it once; anything else is escaped as usual.
  g.push_back(G(8210, tag_STRU_WIFI_PARAMS{1, "My Net", 6, 0, 0, 4, 0, 0, "", "", "", "", 0, 0, 0, 0, "a%20b%26c%25"},
                "GET set_wifi.cgi?enable=1&ssid=My%20Net&mode=0&encrypt=4&authtype=0&keyformat=0"
                "&defkey=0&key1=&key2=&key3=&key4=&key1_bits=0&key2_bits=0&key3_bits=0"
                "&key4_bits=0&wpa_psk=a%20b%26c%25&channel=6" LONG));
  // This password holds a raw blank, an "&" and a "%" with only one character after it. The
  // expected text escapes all three: a%20b%26c%252.
  g.push_back(G(8210, tag_STRU_WIFI_PARAMS{1, "n", 6, 0, 0, 4, 0, 0, "", "", "", "", 0, 0, 0, 0, "a b&c%2"},
                "GET set_wifi.cgi?enable=1&ssid=n&mode=0&encrypt=4&authtype=0&keyformat=0"
                "&defkey=0&key1=&key2=&key3=&key4=&key1_bits=0&key2_bits=0&key3_bits=0"
                "&key4_bits=0&wpa_psk=a%20b%26c%252&channel=6" LONG));
  // A nonzero now= value is sent, and the daylight-saving fields are left out.
  g.push_back(G(8213, tag_STRU_DATETIME_PARAMS{1583020800, -3600, 1, "ntp.test", 1, 60},
                "GET set_datetime.cgi?now=1583020800&tz=-3600&ntp_enable=1&ntp_svr=ntp.test" LONG));
  // With now at 0, the now= key is dropped, and dst_time=60 and dst_enable=1 are appended instead.
  g.push_back(G(8213, tag_STRU_DATETIME_PARAMS{0, -3600, 1, "ntp.test", 1, 60},
                "GET set_datetime.cgi?tz=-3600&ntp_enable=1&ntp_svr=ntp.test&dst_time=60"
                "&dst_enable=1" LONG));
  {
    // A zeroed record, so any field not filled below goes out as 0.
    tag_STRU_ALARM_PARAMS a{};
    // The text reorders these values: preset=7 comes before iolinkage=5, record=10 goes near the
    // end, and 9 appears nowhere.
    FillRun(a, offsetof(tag_STRU_ALARM_PARAMS, motion_armed), 12, 1);  // 1..12, snapshot 9
    FillRun(a, offsetof(tag_STRU_ALARM_PARAMS, schedule_sun_0), 21, 100);
    // Values 13 to 16 land on alarm_audio, alarm_temp, pirenable and alarm_call_sound.
    FillRun(a, offsetof(tag_STRU_ALARM_PARAMS, alarm_audio), 4, 13);
    g.push_back(G(8215, a,
                  "GET set_alarm.cgi?motion_armed=1&motion_sensitivity=2&input_armed=3"
                  "&ioin_level=4&preset=7&iolinkage=5&ioout_level=6&mail=8&upload_interval=11"
                  "&schedule_enable=12&schedule_sun_0=100&schedule_sun_1=101&schedule_sun_2=102"
                  "&schedule_mon_0=103&schedule_mon_1=104&schedule_mon_2=105&schedule_tue_0=106"
                  "&schedule_tue_1=107&schedule_tue_2=108&schedule_wed_0=109&schedule_wed_1=110"
                  "&schedule_wed_2=111&schedule_thu_0=112&schedule_thu_1=113&schedule_thu_2=114"
                  "&schedule_fri_0=115&schedule_fri_1=116&schedule_fri_2=117&schedule_sat_0=118"
                  "&schedule_sat_1=119&schedule_sat_2=120&alarm_audio=13&alarm_temp=14&record=10"
                  "&pirenable=15&alarm_call_sound=16" LONG));
  }
  {
    // A zeroed record; the runs below set the fields the text reads.
    tag_STRU_RECORDSCH_PARAMS r{};
    // Value 3 (size) is written but not sent.
    FillRun(r, 0, 4, 1);  // cover 1, time 2, size 3, schedule enable 4
    FillRun(r, offsetof(tag_STRU_RECORDSCH_PARAMS, schedule_sun_0), 21, 200);
    // Of the five values 5 to 9, only 8 (record_audio) and 9 (recordstream) appear in the text.
    FillRun(r, offsetof(tag_STRU_RECORDSCH_PARAMS, sdcard_status), 5, 5);  // 5..9
    g.push_back(G(8226, r,
                  "GET set_recordsch.cgi?record_cover=1&record_timer=2&time_schedule_enable=4"
                  "&schedule_sun_0=200&schedule_sun_1=201&schedule_sun_2=202&schedule_mon_0=203"
                  "&schedule_mon_1=204&schedule_mon_2=205&schedule_tue_0=206&schedule_tue_1=207"
                  "&schedule_tue_2=208&schedule_wed_0=209&schedule_wed_1=210&schedule_wed_2=211"
                  "&schedule_thu_0=212&schedule_thu_1=213&schedule_thu_2=214&schedule_fri_0=215"
                  "&schedule_fri_1=216&schedule_fri_2=217&schedule_sat_0=218&schedule_sat_1=219"
                  "&schedule_sat_2=220&record_audio=8&recordstream=9" LONG));
  }
  // When param is 38, the text field goes out as ssid=, and the value 5 is not sent.
  g.push_back(G(8230, CameraControlParam{38, 5, "myssid"},
                "GET camera_control.cgi?param=38&ssid=myssid" LONG));
  // When param is 39, the same text field goes out as passwd= instead.
  g.push_back(G(8230, CameraControlParam{39, 5, "mypass"},
                "GET camera_control.cgi?param=39&passwd=mypass" LONG));
  // For any other param, the value goes out as value=128, and the text is ignored.
  g.push_back(G(8230, CameraControlParam{1, 128, "unused"},
                "GET camera_control.cgi?param=1&value=128" LONG));
  // The text places wifimac right after mac and port right after server, an order different from
  // the record's.
  g.push_back(G(8231,
                CameraFactoryParam{"ABCD-000001-XYZWV", "00:11:22:33:44:55", "srv.test", "fu", "fp",
                                   30, 2, 1, "00:11:22:33:44:66", 8000, "pnp.test", 9000},
                "GET set_factory_param.cgi?deviceid=ABCD-000001-XYZWV&mac=00:11:22:33:44:55"
                "&wifimac=00:11:22:33:44:66&server=srv.test&port=8000&username=fu&userpwd=fp"
                "&heartbeat=30&serviceindex=2&mode=1&pnpserver=pnp.test&pnpport=9000" LONG));
  // The blank in the alias is escaped to %20.
  g.push_back(G(9986, CameraAliasParam{"Front door"}, "GET set_alias.cgi?alias=Front%20door" LONG));
  g.push_back(G(9988,
                tag_STRU_APWIFI_PARAM{1, 80, "apkey", "cam-ap", "127.0.0.1", "255.0.0.0",
                                      "127.0.0.100", "127.0.0.200"},
                "GET set_apwifi.cgi?apwifi_encrypt=1&apswifi_port=80&apwifi_key=apkey"
                "&apwifi_ssid=cam-ap&apwifi_ipaddr=127.0.0.1&apwifi_mask=255.0.0.0"
                "&apwifi_startip=127.0.0.100&apwifi_endip=127.0.0.200" LONG));
  // Times under UTC (the fixture sets it): 2020-03-01 00:00:00 and 23:59:59.
  g.push_back(G(9990, March1(1, 2),
                "GET get_record_file.cgi?start_date=1583020800&end_date=1583107199&file_mode=1"
                "&file_index=2&PageIndex=0&PageSize=2048" LONG));
  // A record with a single value.
  g.push_back(G(9994, tagSTRU_ONVIF_PARAM{1}, "GET set_onvif.cgi?onvifenable=1" LONG));
  g.push_back(G(9996, tagSTRU_RTSP_PARAM{1, 554, "ru", "rp"},
                "GET set_rtsp.cgi?rtspenable=1&rtspport=554&rtspuser=ru&rtsppwd=rp" LONG));
  // Codes 10001 and 10002 take the same record and differ only in the CGI name.
  g.push_back(G(10001, CameraPushTokenParam{"tok123"}, "GET set_ios_pushparam.cgi?token=tok123" LONG));
  g.push_back(G(10002, CameraPushTokenParam{"tok123"}, "GET set_ios_pushstop.cgi?token=tok123" LONG));
  // The record's two values go out as command= and value=.
  g.push_back(G(10004, tagSTRU_ALARM_PTZ_CONTROL{2, 1}, "GET alarmcam_control.cgi?command=2&value=1" LONG));
  g.push_back(G(10005, tagSTRU_ALARM_CAM_CODE{3, 1, 0},
                "GET set_alarm_cam.cgi?zone=3&sit=1&clearall=0" LONG));
  // The integer itself never appears. The nonzero values 1 and -5 give the same cmdhex text, and 0
  // gives a different one.
  g.push_back(G(10006, int32_t{1}, "GET serial_transparent.cgi?cfgmode=1&cmdhex=4C4F434B30" LONG));
  g.push_back(G(10006, int32_t{-5}, "GET serial_transparent.cgi?cfgmode=1&cmdhex=4C4F434B30" LONG));
  g.push_back(G(10006, int32_t{0}, "GET serial_transparent.cgi?cfgmode=1&cmdhex=4C4F434B31" LONG));
  {
    // A zeroed record, so every text field past its string is NUL-filled.
    tagSTRU_TRANSMIT_FILE t{};
    // The local path is not sent.
    strcpy(t.localpath, "/local/ck.pem");
    strcpy(t.filename, "ck");
    t.filetype = 3;
    strcpy(t.filever, "1.0");
    t.filesize = 2048;
    // The digest fills its field with no terminator. The expected text stops after its 32
    // characters, so the read is bounded by the field.
    memcpy(t.filemd5, "0123456789abcdef0123456789abcdef", 32);  // no terminator
    t.forceflag = 1;
    g.push_back(G(10007, t,
                  "GET p2p_upgrade_firmware.cgi?filename=ck&filetype=3&filever=1.0&filesize=2048"
                  "&filemd5=0123456789abcdef0123456789abcdef&forceflag=1" LONG));
  }
  // Only the first record value goes out, as confirm=; the text "x" is not sent.
  g.push_back(G(10009, tagSTRU_DOOR_BELL_VOICE_LANGUAGE{1, "x"},
                "GET p2p_upgrade_confirm.cgi?confirm=1" LONG));
  // The length matches the text: "/system/www/pem/ck.pem" is 22 characters.
  g.push_back(GText(10010, "/system/www/pem/ck.pem", 22,
                    "GET p2p_get_file_md5.cgi?filename=/system/www/pem/ck.pem" LONG));
  // This record type is shared with 10009 and 10013, and each code sends only the first value
  // under its own key.
  g.push_back(G(10011, tagSTRU_DOOR_BELL_VOICE_LANGUAGE{2, ""},
                "GET door_bell_set_language.cgi?language=2" LONG));
  g.push_back(G(10013, tagSTRU_DOOR_BELL_VOICE_LANGUAGE{1, ""},
                "GET door_bell_master_busy.cgi?busy_flag=1" LONG));
  // The third record value, 7, is not sent.
  g.push_back(G(10014, CameraExtraParam{1, 0, 7, 100},
                "GET set_extra.cgi?close_ap=1&close_mic=0&maxfilecnt=100" LONG));
  // The first value, 1, is not sent. The rest go out in the text's order, so bound=2 comes after
  // zone=4.
  g.push_back(G(10016, CameraAlarmPtzItem{1, 0, 2, 3, 4, 5, 6, 7, "gate"},
                "GET set_alarm_ptz.cgi?clear=0&sit=3&zone=4&bound=2&ptzspeed=5&scenetype=6"
                "&number=7&name=gate" LONG));
  // This code sends only number=. The same record type under 10045 sends both of its values.
  g.push_back(G(10017, CameraPresetControlParam{5, 9}, "GET new_preset_control.cgi?number=5" LONG));
  // Codes 10019 and 10020 send the same body to different CGI names.
  g.push_back(G(10019, tagSTRU_DOOR_BELL_USER{"bell", "bpw"},
                "GET set_doorbell_user.cgi?doorbell_user=bell&doorbell_pwd=bpw" LONG));
  g.push_back(G(10020, tagSTRU_DOOR_BELL_USER{"bell", "bpw"},
                "GET check_doorbell_user.cgi?doorbell_user=bell&doorbell_pwd=bpw" LONG));
  // The length the caller passed, whatever the text's own length.
  g.push_back(GText(10021, "ABCDEF", 4, "GET serial_input.cgi?serialbuf=ABCDEF&length=4" LONG));
  // The passed length equals the text's length, 19 characters.
  g.push_back(GText(10023, "20200301/rec001.jpg", 19,
                    "GET getrecordjpg.cgi?filename=20200301/rec001.jpg" LONG));
  g.push_back(GText(10025, "20200301/rec001.h264", 20,
                    "GET del_record_file.cgi?filename=20200301/rec001.h264" LONG));
  // This code shares set_factory_param.cgi with 8231, but it sends only the escaped wake word.
  g.push_back(G(10026, CameraWakeWordParam{"hello camera"},
                "GET set_factory_param.cgi?wakeword=hello%20camera" LONG));
  g.push_back(G(10028, CameraWifiModuleControl{1, 2}, "GET ubr_control_wifi_modules.cgi?cmd=1&value=2" LONG));
  g.push_back(G(10030, CameraSmartLightParam{1, 2, 3, 4, 5, 6},
                "GET set_ismart_params.cgi?light_switch=1&light_manul_time=2&light_auto_time=3"
                "&light_intensity=4&adc_value=5&pir_intensity=6" LONG));
  // The trailing count, 2, is not sent; the five name/password pairs go out in order.
  g.push_back(G(10033,
                CameraWifiListParam{"n0", "p0", "n1", "p1", "n2", "p2", "n3", "p3", "n4", "p4", 2},
                "GET set_wifilist.cgi?ssid0=n0&pwd0=p0&ssid1=n1&pwd1=p1&ssid2=n2&pwd2=p2&ssid3=n3"
                "&pwd3=p3&ssid4=n4&pwd4=p4" LONG));
  // This uses the same record as 9990, but it sends only the start and end seconds under other
  // keys. The file mode and index are dropped.
  g.push_back(G(10036, March1(1, 2),
                "GET get_mclog.cgi?zt410_start_time=1583020800&zt410_end_time=1583107199" LONG));
  // The record is a bare 32-bit integer.
  g.push_back(G(10038, int32_t{1}, "GET set_smart_record.cgi?smart_record=1" LONG));
  g.push_back(G(10040, CameraPushServiceItem{"aid", "dtok", "skey", "phone", 1, 2, 3},
                "GET set_xg_params.cgi?access_id=aid&device_token=dtok&secret_key=skey"
                "&phone_id=phone&environment=1&appdevicetype=2&used=3" LONG));
  g.push_back(G(10044, tagWebTelnetOnOff{1, 0}, "GET set_web_telnet_status.cgi?WWWSwitch=1&TelnetSwitch=0" LONG));
  g.push_back(G(10045, CameraPresetControlParam{3, 1}, "GET control_preset.cgi?presetnum=3&presetstatus=1" LONG));
  g.push_back(G(10047, tagParamBuzzer{1}, "GET set_buzzer.cgi?buzzer=1" LONG));
  {
    // All 7 days times 4 segments go out, zeroed ones included, which makes 112 key/value pairs.
    // Only the first and last segments are set here.
    tagAlarmTimes plan{};
    plan.segments[0][0] = {1, 2, 3, 4};
    plan.segments[6][3] = {21, 30, 23, 59};
    std::string expected = "GET set_alarm_times.cgi?";
    expected += "wday[0]time[0]starthour=1&wday[0]time[0]startmin=2&wday[0]time[0]endhour=3"
                "&wday[0]time[0]endmin=4&";
    // This adds the zeroed segments in day-major order, skipping the two set above.
    for (int day = 0; day < 7; ++day) {
      for (int segment = 0; segment < 4; ++segment) {
        if ((day == 0 && segment == 0) || (day == 6 && segment == 3)) continue;
        const std::string at = "wday[" + std::to_string(day) + "]time[" + std::to_string(segment) + "]";
        expected += at + "starthour=0&" + at + "startmin=0&" + at + "endhour=0&" + at + "endmin=0&";
      }
    }
    // Every segment group ends in "&", and LONG starts with "&", so the text holds "&&" before
    // loginuse.
    expected += "wday[6]time[3]starthour=21&wday[6]time[3]startmin=30&wday[6]time[3]endhour=23"
                "&wday[6]time[3]endmin=59&" LONG;
    g.push_back(G(10048, plan, expected));
  }
  g.push_back(G(10052, int32_t{1}, "GET set_alarm_switch.cgi?alarmswitch=1" LONG));
  // The key is spelled as it appears in the expected text.
  g.push_back(G(10055, int32_t{2}, "GET bat_door_control.cgi?conntrol_type=2" LONG));
  g.push_back(G(10056, tagBatDoorStatus{1, 2, 3, 4, 5, 6, 7},
                "GET set_bat_doorbell_param.cgi?messagerecord=1&messagerecord_times=2&pir_enable=3"
                "&pir_alarm_count=4&broenable=5&bat_low_alert=6&pir_alarm_record=7" LONG));
  {
    // The first three values become cmd, command and mark (1 to 3), and the 21 plan values run 101
    // to 121.
    CameraPushPlanParam p{};
    FillRun(p, 0, 3, 1);
    FillRun(p, offsetof(CameraPushPlanParam, motion_push_plan1), 21, 101);
    p.motion_push_plan_enable = 1;
    g.push_back(G(10058, p,
                  "GET trans_cmd_string.cgi?cmd=1&command=2&mark=3&motion_push_plan1=101"
                  "&motion_push_plan2=102&motion_push_plan3=103&motion_push_plan4=104"
                  "&motion_push_plan5=105&motion_push_plan6=106&motion_push_plan7=107"
                  "&motion_push_plan8=108&motion_push_plan9=109&motion_push_plan10=110"
                  "&motion_push_plan11=111&motion_push_plan12=112&motion_push_plan13=113"
                  "&motion_push_plan14=114&motion_push_plan15=115&motion_push_plan16=116"
                  "&motion_push_plan17=117&motion_push_plan18=118&motion_push_plan19=119"
                  "&motion_push_plan20=120&motion_push_plan21=121&motion_push_plan_enable=1" LONG));
  }
  // Codes 10058, 10059 and 10060 share trans_cmd_string.cgi and the same cmd/command/mark prefix.
  g.push_back(G(10059, CameraRecordPlanParam{1, 2, 3, 4, 5},
                "GET trans_cmd_string.cgi?cmd=1&command=2&mark=3&record_plan1=4"
                "&record_plan_enable=5" LONG));
  g.push_back(G(10060, CameraTransCmdParam{1, 2, 3, 4},
                "GET trans_cmd_string.cgi?cmd=1&command=2&mark=3&type=4" LONG));
  // The third record value goes out first, as streamid=4, ahead of the file name and offset.
  g.push_back(G(20484, tagRecordFilePlay{"20200301/rec001.h264", 4096, 4},
                "GET livestream.cgi?streamid=4&filename=20200301/rec001.h264&offset=4096" LONG));
  // All 16 entries are sent, each followed by "&", so the text again holds "&&" before the frame.
  g.push_back(G(24836, tagAreaAlarmSwitch{{0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}},
                "GET set_area_alarm_switch.cgi?alarmswitch[0]=0&alarmswitch[1]=1&alarmswitch[2]=0"
                "&alarmswitch[3]=1&alarmswitch[4]=0&alarmswitch[5]=1&alarmswitch[6]=0"
                "&alarmswitch[7]=1&alarmswitch[8]=0&alarmswitch[9]=1&alarmswitch[10]=0"
                "&alarmswitch[11]=1&alarmswitch[12]=0&alarmswitch[13]=1&alarmswitch[14]=0"
                "&alarmswitch[15]=1&" LONG));
  // All ten file slots are sent; unset ones go out as empty values.
  g.push_back(G(24838, CameraTfFileList{{"a.jpg", "b.jpg"}},
                "GET delete_tf_file.cgi?file_0=a.jpg&file_1=b.jpg&file_2=&file_3=&file_4=&file_5="
                "&file_6=&file_7=&file_8=&file_9=" LONG));
  g.push_back(GText(24839, "pic/001.jpg", 11, "GET get_tf_picture.cgi?tf_filename=pic/001.jpg" LONG));
  return g;
}

// Runs every row through two packets that share credentials. The zone is pinned to UTC for the
// whole test so that the 9990 and 10036 times are fixed numbers.
class CameraRequestGolden : public ::testing::Test {
 protected:
  void SetUp() override {
    // Records whether TZ was unset, which differs from an empty TZ, so TearDown can put back the
    // exact prior state.
    const char* tz = getenv("TZ");
    saved_tz_ = tz ? tz : "";
    had_tz_ = tz != nullptr;
    setenv("TZ", "UTC", 1);
    // tzset makes the new TZ take effect for the time conversion the builder uses.
    tzset();
    ASSERT_EQ(p2p_.SetUser("admin", "s3cret"), 1);
    ASSERT_EQ(p2p_.SetHost("127.0.0.1", 8080), 1);
    ASSERT_EQ(lan_.SetUser("admin", "s3cret"), 1);
    ASSERT_EQ(lan_.SetHost("127.0.0.1", 8080), 1);
    // Only the LAN packet sets the HTTP flag, so its output is the P2P text plus kLanTail.
    lan_.SetHttpFlag(1);
  }
  // Restores or removes TZ and calls tzset again, so later tests see the caller's zone.
  void TearDown() override {
    if (had_tz_) {
      setenv("TZ", saved_tz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

  // Builds one row and returns "<refused>" when BuildCommand does not return 1. No expected text
  // equals that string, so a refusal shows up as a readable mismatch.
  static std::string Build(CAPCameraPacket& packet, const Golden& g) {
    char out[kCameraRequestCapacity];
    // -1 marks a length that was never written.
    int length = -1;
    const void* record = g.record.empty() ? nullptr : g.record.data();
    if (packet.BuildCommand(g.code, record, g.length, out, sizeof(out), &length) != 1) {
      return "<refused>";
    }
    // Checks that the reported length agrees with the NUL-terminated text.
    EXPECT_EQ(static_cast<size_t>(length), strlen(out));
    return std::string(out, static_cast<size_t>(length));
  }

  CAPCameraPacket p2p_;
  CAPCameraPacket lan_;
  std::string saved_tz_;
  bool had_tz_ = false;
};

// Each row is checked over both links.
TEST_F(CameraRequestGolden, EveryCodeOverP2pAndLan) {
  const std::vector<Golden> table = GoldenTable();
  std::set<int32_t> covered;
  for (const Golden& g : table) {
    SCOPED_TRACE(g.code);
    EXPECT_EQ(Build(p2p_, g), g.expected);
    EXPECT_EQ(Build(lan_, g), g.expected + kLanTail);
    // A set, so repeated rows for one code count once.
    covered.insert(g.code);
  }
  // The golden table names every code that builds a request.
  std::set<int32_t> buildable;
  // Every table code except CGI_DEVICE_TEXT and CGI_GET_RECORD_FILE_PAGE, which BuildCommand
  // refuses. A table code with no golden row, or a row whose code is not in the table, makes the
  // two sets differ.
  for (const auto& c : CameraCommands()) {
    if (c.code != CGI_DEVICE_TEXT && c.code != CGI_GET_RECORD_FILE_PAGE) buildable.insert(c.code);
  }
  EXPECT_EQ(covered, buildable);
}

}  // namespace
