// Camera parameter records: one fixed-size record per command, passed by
// address and length between the device model and the camera client. The
// set commands require exactly these sizes and the get callback reports
// them, so every size (and the place of every field whose order is not
// plain) is checked at compile time.
//
// Fields are i32, u32, u8 or char[n] (a NUL-terminated text of at most n-1
// characters), stored in the order given with no gaps; byte order is the
// platform's (little-endian).
#pragma once

#include <cstddef>
#include <cstdint>

#define QVT_RECORD_SIZE(T, n) static_assert(sizeof(T) == (n), #T " must be " #n " bytes")
#define QVT_FIELD_AT(T, f, off) \
  static_assert(offsetof(T, f) == (off), #T "." #f " must be at " #off)

// set_network.cgi (8192) input; get_params.cgi network section (8193).
struct tag_STRU_NETWORK_PARAMS {
  char ipaddr[64];
  char netmask[64];
  char gatway[64];
  char dns1[64];
  char dns2[64];
  int32_t dhcp;
  int32_t port;
  int32_t rtspport;  // neither sent nor filled
};
QVT_RECORD_SIZE(tag_STRU_NETWORK_PARAMS, 332);
QVT_FIELD_AT(tag_STRU_NETWORK_PARAMS, dhcp, 320);

// set_users.cgi (8194) input; users section (8195). The three accounts.
struct tag_STRU_USER_INFO {
  char user1[64];
  char pwd1[64];
  char user2[64];
  char pwd2[64];
  char user3[64];
  char pwd3[64];
};
QVT_RECORD_SIZE(tag_STRU_USER_INFO, 384);
QVT_FIELD_AT(tag_STRU_USER_INFO, pwd1, 64);
QVT_FIELD_AT(tag_STRU_USER_INFO, user3, 256);

// set_ddns.cgi (8196) input; DDNS section (8197).
struct tag_STRU_DDNS_PARAMS {
  int32_t service;
  char user[64];
  char pwd[64];
  char host[64];
  char proxy_svr[64];
  int32_t ddns_mode;
  int32_t proxy_port;
  int32_t ddns_status;  // filled only
};
QVT_RECORD_SIZE(tag_STRU_DDNS_PARAMS, 272);
QVT_FIELD_AT(tag_STRU_DDNS_PARAMS, user, 4);
QVT_FIELD_AT(tag_STRU_DDNS_PARAMS, ddns_mode, 260);
QVT_FIELD_AT(tag_STRU_DDNS_PARAMS, proxy_port, 264);

// set_ftp.cgi (8198) input; FTP section (8199).
struct tag_STRU_FTP_PARAMS {
  char svr_ftp[64];
  char user[64];
  char pwd[64];
  char dir[128];
  int32_t port;
  int32_t mode;
  int32_t upload_interval;
};
QVT_RECORD_SIZE(tag_STRU_FTP_PARAMS, 332);
QVT_FIELD_AT(tag_STRU_FTP_PARAMS, port, 320);

// set_mail.cgi (8200) input; mail section (8201).
struct tag_STRU_MAIL_PARAMS {
  char svr[64];
  char user[64];
  char pwd[64];
  char sender[64];
  char receiver1[64];
  char receiver2[64];
  char receiver3[64];
  char receiver4[64];
  int32_t port;
  int32_t ssl;
  int32_t smtpupload;
};
QVT_RECORD_SIZE(tag_STRU_MAIL_PARAMS, 524);
QVT_FIELD_AT(tag_STRU_MAIL_PARAMS, sender, 192);
QVT_FIELD_AT(tag_STRU_MAIL_PARAMS, port, 512);

// set_misc.cgi (8208) input; get_misc.cgi (8209) answer: patrol settings and
// the indicator light.
struct tag_STRU_PTZ_PARAMS {
  int32_t led_mode;
  int32_t ptz_center_onstart;  // filled only
  int32_t ptz_run_times;
  int32_t ptz_patrol_rate;
  int32_t ptz_patrol_up_rate;
  int32_t ptz_patrol_down_rate;
  int32_t ptz_patrol_left_rate;
  int32_t ptz_patrol_right_rate;
  int32_t disable_preset;
  int32_t ptz_preset;
  uint8_t ptz_preset_on_off[16];  // low byte of preset0..presetf; filled only
};
QVT_RECORD_SIZE(tag_STRU_PTZ_PARAMS, 56);
QVT_FIELD_AT(tag_STRU_PTZ_PARAMS, ptz_run_times, 8);
QVT_FIELD_AT(tag_STRU_PTZ_PARAMS, disable_preset, 32);
QVT_FIELD_AT(tag_STRU_PTZ_PARAMS, ptz_preset_on_off, 40);

// set_wifi.cgi (8210) input; Wi-Fi section (8211). The record holds channel
// right after ssid and authtype before encrypt; the request orders them
// differently.
struct tag_STRU_WIFI_PARAMS {
  int32_t enable;
  char ssid[128];
  int32_t channel;
  int32_t mode;
  int32_t authtype;
  int32_t encrypt;
  int32_t keyformat;
  int32_t defkey;
  char key1[128];
  char key2[128];
  char key3[128];
  char key4[128];
  int32_t key1_bits;
  int32_t key2_bits;
  int32_t key3_bits;
  int32_t key4_bits;
  char wpa_psk[128];
};
QVT_RECORD_SIZE(tag_STRU_WIFI_PARAMS, 812);
QVT_FIELD_AT(tag_STRU_WIFI_PARAMS, channel, 132);
QVT_FIELD_AT(tag_STRU_WIFI_PARAMS, authtype, 140);
QVT_FIELD_AT(tag_STRU_WIFI_PARAMS, encrypt, 144);
QVT_FIELD_AT(tag_STRU_WIFI_PARAMS, key1, 156);
QVT_FIELD_AT(tag_STRU_WIFI_PARAMS, key1_bits, 668);
QVT_FIELD_AT(tag_STRU_WIFI_PARAMS, wpa_psk, 684);

// One access point of a scan (entry i of the list).
struct tag_STRU_WIFI_SEARCH_RESULT {
  char ssid[64];
  char mac[64];
  int32_t security;
  char dbm0[32];
  char dbm1[32];
  int32_t mode;
  int32_t channel;
};
QVT_RECORD_SIZE(tag_STRU_WIFI_SEARCH_RESULT, 204);
QVT_FIELD_AT(tag_STRU_WIFI_SEARCH_RESULT, security, 128);
QVT_FIELD_AT(tag_STRU_WIFI_SEARCH_RESULT, mode, 196);

constexpr int kWifiSearchResultMax = 32;

// get_wifi_scan_result.cgi (9991) answer, reported as 8212.
struct tag_STRU_WIFI_SEARCH_RESULT_LIST {
  int32_t wifiCount;  // clamped to 32
  tag_STRU_WIFI_SEARCH_RESULT wifi[kWifiSearchResultMax];
};
QVT_RECORD_SIZE(tag_STRU_WIFI_SEARCH_RESULT_LIST, 6532);

// set_datetime.cgi (8213) input; date-time section (8214).
struct tag_STRU_DATETIME_PARAMS {
  int32_t now;
  int32_t tz;
  int32_t ntp_enable;
  char ntp_svr[64];
  int32_t dst_enable;
  int32_t dst_time;
};
QVT_RECORD_SIZE(tag_STRU_DATETIME_PARAMS, 84);
QVT_FIELD_AT(tag_STRU_DATETIME_PARAMS, ntp_svr, 12);
QVT_FIELD_AT(tag_STRU_DATETIME_PARAMS, dst_enable, 76);

// Three 32-bit schedule words per day, Sunday first.
#define QVT_WEEK_SCHEDULE                                                              \
  int32_t schedule_sun_0, schedule_sun_1, schedule_sun_2;                              \
  int32_t schedule_mon_0, schedule_mon_1, schedule_mon_2;                              \
  int32_t schedule_tue_0, schedule_tue_1, schedule_tue_2;                              \
  int32_t schedule_wed_0, schedule_wed_1, schedule_wed_2;                              \
  int32_t schedule_thu_0, schedule_thu_1, schedule_thu_2;                              \
  int32_t schedule_fri_0, schedule_fri_1, schedule_fri_2;                              \
  int32_t schedule_sat_0, schedule_sat_1, schedule_sat_2

// set_alarm.cgi (8215) input; alarm section (8216).
struct tag_STRU_ALARM_PARAMS {
  int32_t motion_armed;
  int32_t motion_sensitivity;
  int32_t input_armed;
  int32_t ioin_level;
  int32_t iolinkage;
  int32_t iolinkage_level;
  int32_t alarmpresetsit;
  int32_t mail;
  int32_t snapshot;  // neither sent nor filled
  int32_t record;
  int32_t upload_interval;
  int32_t schedule_enable;
  QVT_WEEK_SCHEDULE;
  int32_t alarm_audio;
  int32_t alarm_temp;
  int32_t pirenable;
  int32_t call_sound;
};
QVT_RECORD_SIZE(tag_STRU_ALARM_PARAMS, 148);
QVT_FIELD_AT(tag_STRU_ALARM_PARAMS, alarmpresetsit, 24);
QVT_FIELD_AT(tag_STRU_ALARM_PARAMS, record, 36);
QVT_FIELD_AT(tag_STRU_ALARM_PARAMS, schedule_sun_0, 48);
QVT_FIELD_AT(tag_STRU_ALARM_PARAMS, schedule_sat_2, 128);
QVT_FIELD_AT(tag_STRU_ALARM_PARAMS, alarm_audio, 132);

// set_recordsch.cgi (8226) input; get_record.cgi (8225) answer.
struct tag_STRU_RECORDSCH_PARAMS {
  int32_t record_cover;
  int32_t record_time;
  int32_t record_size;  // neither sent nor filled
  int32_t time_schedule_enable;
  QVT_WEEK_SCHEDULE;
  int32_t sdcard_status;      // filled only
  int32_t sdcard_totalsize;   // filled only
  int32_t sdcard_remainsize;  // filled only
  int32_t record_audio;
  int32_t record_stream;
};
QVT_RECORD_SIZE(tag_STRU_RECORDSCH_PARAMS, 120);
QVT_FIELD_AT(tag_STRU_RECORDSCH_PARAMS, schedule_sun_0, 16);
QVT_FIELD_AT(tag_STRU_RECORDSCH_PARAMS, sdcard_status, 100);
QVT_FIELD_AT(tag_STRU_RECORDSCH_PARAMS, record_audio, 112);

#undef QVT_WEEK_SCHEDULE

// get_camera_params.cgi (8229) answer; each field is filled from the key of
// its own name.
struct tag_STRU_CAMERA_PARAMS {
  int32_t resolution;
  int32_t vbright;
  int32_t vcontrast;
  int32_t vhue;
  int32_t vsaturation;
  int32_t flip;
  int32_t mode;
  int32_t OSDEnable;
  int32_t enc_framerate;
  int32_t sub_enc_framerate;
  int32_t Cameratype;
  int32_t Resolutionsub;
  int32_t Resolutionsubsub;
  int32_t enc_size;
  int32_t enc_keyframe;
  int32_t enc_quant;
  int32_t enc_ratemode;
  int32_t enc_bitrate;
  int32_t enc_main_mode;
  int32_t sub_enc_size;
  int32_t sub_enc_keyframe;
  int32_t sub_enc_quant;
  int32_t sub_enc_ratemode;
  int32_t sub_enc_bitrate;
  int32_t sub_sub_enc_size;
  int32_t sub_sub_enc_framerate;
  int32_t sub_sub_enc_keyframe;
  int32_t sub_sub_enc_quant;
  int32_t sub_sub_enc_ratemode;
  int32_t sub_sub_enc_bitrate;
  int32_t speed;
  int32_t ircut;
  int32_t involume;
  int32_t outvolume;
};
QVT_RECORD_SIZE(tag_STRU_CAMERA_PARAMS, 136);
QVT_FIELD_AT(tag_STRU_CAMERA_PARAMS, enc_size, 52);
QVT_FIELD_AT(tag_STRU_CAMERA_PARAMS, sub_sub_enc_size, 96);
QVT_FIELD_AT(tag_STRU_CAMERA_PARAMS, outvolume, 132);

// get_status.cgi (9985) answer: versions, identity and state.
struct tag_STRU_STATUS_PARAMS {
  char sys_ver[32];
  char alias[96];
  char deviceid[32];
  int32_t alarm_status;
  int32_t sdcardstatus;
  int32_t sdcardtotalsize;
  int32_t sdcardremainsize;
  char mac[32];
  char wifimac[32];
  int32_t dns_status;
  int32_t upnp_status;
  int32_t wifi_status;
  // Not filled.
  int32_t wdr;
  int32_t awb;
  int32_t expose;
  int32_t snapshotmode;
  int32_t recordint;
  int32_t recordlap;
  int32_t screensave;
  int32_t recordres;
  int32_t snapshotres;
  int32_t recordaudio;
  int32_t batter;
  int32_t recordstatus;
  int32_t recordindex;
  int32_t recordact;
  int32_t learstatus;
  int32_t batcapacity;
  int32_t batstatus;
  int32_t pirtimes;
  int32_t pirjpeg;
  int32_t pirrecord;
  int32_t messagerecord;
  int32_t mcuversion;
};
QVT_RECORD_SIZE(tag_STRU_STATUS_PARAMS, 340);
QVT_FIELD_AT(tag_STRU_STATUS_PARAMS, deviceid, 128);
QVT_FIELD_AT(tag_STRU_STATUS_PARAMS, alarm_status, 160);
QVT_FIELD_AT(tag_STRU_STATUS_PARAMS, mac, 176);
QVT_FIELD_AT(tag_STRU_STATUS_PARAMS, wifimac, 208);
QVT_FIELD_AT(tag_STRU_STATUS_PARAMS, dns_status, 240);
QVT_FIELD_AT(tag_STRU_STATUS_PARAMS, wdr, 252);
QVT_FIELD_AT(tag_STRU_STATUS_PARAMS, learstatus, 308);

// set_apwifi.cgi (9988) input; get_apwifi.cgi (9987) answer.
struct tag_STRU_APWIFI_PARAM {
  int32_t apwifi_encrypt;
  int32_t apswifi_port;
  char apwifi_key[64];
  char apwifi_ssid[64];
  char apwifi_ipaddr[32];
  char apwifi_mask[32];
  char apwifi_startip[32];
  char apwifi_endip[32];
};
QVT_RECORD_SIZE(tag_STRU_APWIFI_PARAM, 264);
QVT_FIELD_AT(tag_STRU_APWIFI_PARAM, apwifi_key, 8);
QVT_FIELD_AT(tag_STRU_APWIFI_PARAM, apwifi_ipaddr, 136);

// set_onvif.cgi (9994) input; get_onvif.cgi (9993) answer.
struct tagSTRU_ONVIF_PARAM {
  int32_t enable;
};
QVT_RECORD_SIZE(tagSTRU_ONVIF_PARAM, 4);

// set_rtsp.cgi (9996) input; get_rtsp.cgi (9995) answer.
struct tagSTRU_RTSP_PARAM {
  int32_t enable;
  int32_t port;
  char user[64];
  char pwd[64];
};
QVT_RECORD_SIZE(tagSTRU_RTSP_PARAM, 136);

// One paired accessory code of zone z, position s.
struct tagSTRU_ALARM_CAM_CODE_STATUS {
  int32_t alarmCam;
  char alarmKey[32];
  int32_t alarmPtz;
};
QVT_RECORD_SIZE(tagSTRU_ALARM_CAM_CODE_STATUS, 40);

// get_alarmpnp_cam.cgi (10003) answer: 8 zones of 4 codes, zone-major.
struct tagSTRU_ALARM_CAM_LIST {
  tagSTRU_ALARM_CAM_CODE_STATUS list[8][4];
  int32_t alarm_audio[8];
  int32_t zone_arming;
};
QVT_RECORD_SIZE(tagSTRU_ALARM_CAM_LIST, 1316);
QVT_FIELD_AT(tagSTRU_ALARM_CAM_LIST, alarm_audio, 1280);

// set_alarm_cam.cgi (10005) input.
struct tagSTRU_ALARM_CAM_CODE {
  int32_t zone;
  int32_t sit;
  int32_t clearAll;
};
QVT_RECORD_SIZE(tagSTRU_ALARM_CAM_CODE, 12);

// alarmcam_control.cgi (10004) input.
struct tagSTRU_ALARM_PTZ_CONTROL {
  int32_t command;
  int32_t audio_enable;
};
QVT_RECORD_SIZE(tagSTRU_ALARM_PTZ_CONTROL, 8);

// door_bell_set_language.cgi (10011) input; door_bell_get_language.cgi
// (10012) answer. 10009 and 10013 take a record of the same shape.
struct tagSTRU_DOOR_BELL_VOICE_LANGUAGE {
  int32_t language;
  char reserve[32];  // neither sent nor filled
};
QVT_RECORD_SIZE(tagSTRU_DOOR_BELL_VOICE_LANGUAGE, 36);

// set_doorbell_user.cgi (10019), check_doorbell_user.cgi (10020) input;
// get_doorbell_user.cgi (10018) answer.
struct tagSTRU_DOOR_BELL_USER {
  char username[32];
  char password[32];
};
QVT_RECORD_SIZE(tagSTRU_DOOR_BELL_USER, 64);

// One preset of tagPresetStatusList.
struct _PresetStatus {
  int32_t presetnum;
  int32_t presetused;
};
QVT_RECORD_SIZE(_PresetStatus, 8);

// get_preset_status.cgi (10042) answer.
struct tagPresetStatusList {
  int32_t num;  // clamped to 16
  _PresetStatus presets[16];
};
QVT_RECORD_SIZE(tagPresetStatusList, 132);

// set_web_telnet_status.cgi (10044) input; get_web_telnet_status.cgi (10043).
struct tagWebTelnetOnOff {
  int32_t WWWSwitch;
  int32_t TelnetSwitch;
};
QVT_RECORD_SIZE(tagWebTelnetOnOff, 8);

// set_buzzer.cgi (10047) input; get_buzzer.cgi (10046) answer.
struct tagParamBuzzer {
  int32_t buzzer;
};
QVT_RECORD_SIZE(tagParamBuzzer, 4);

// Segment s (0-3) of day d (0-6) of tagAlarmTimes.
struct _timesegment {
  int32_t starthour;
  int32_t startmin;
  int32_t endhour;
  int32_t endmin;
};
QVT_RECORD_SIZE(_timesegment, 16);

// set_alarm_times.cgi (10048) input; get_alarm_times.cgi (10049), day-major.
struct tagAlarmTimes {
  _timesegment segments[7][4];
};
QVT_RECORD_SIZE(tagAlarmTimes, 448);

// get_p2p_user.cgi (10054) answer.
struct tagP2PUser {
  int32_t p2pused;
};
QVT_RECORD_SIZE(tagP2PUser, 4);

// set_bat_doorbell_param.cgi (10056) input; get_bat_doorbell_param.cgi (10057).
struct tagBatDoorStatus {
  int32_t messagerecord;
  int32_t messagerecord_times;
  int32_t pir_enable;
  int32_t pir_alarm_count;
  int32_t broenable;
  int32_t bat_low_alert;
  int32_t pir_alarm_record;
};
QVT_RECORD_SIZE(tagBatDoorStatus, 28);

// set_area_alarm_switch.cgi (24836) input; get_area_alarm_switch.cgi (24837).
struct tagAreaAlarmSwitch {
  int32_t alarmswitch[16];
};
QVT_RECORD_SIZE(tagAreaAlarmSwitch, 64);

// A calendar time of _Search_File_t.
struct tagDateTime {
  int32_t year;
  int32_t month;  // 1-12
  int32_t day;
  int32_t hour;
  int32_t minute;
  int32_t second;
};
QVT_RECORD_SIZE(tagDateTime, 24);

// get_record_file.cgi (9990) and get_mclog.cgi (10036) input.
struct _Search_File_t {
  tagDateTime start;
  tagDateTime end;
  int32_t file_mode;
  int32_t file_index;
};
QVT_RECORD_SIZE(_Search_File_t, 56);
QVT_FIELD_AT(_Search_File_t, end, 24);
QVT_FIELD_AT(_Search_File_t, file_mode, 48);

// Entries one record search asks for (page 0 of this size); the record-file
// list of an answer is read no further.
constexpr int kCameraRecordSearchMax = 2048;
// Entries of a device-log answer that are read; the rest are ignored.
constexpr int kCameraDeviceLogMax = 2048;

// One record file of a 9990 or 10086 answer.
struct tag_STRU_SDCARD_RECORD_FILE {
  int32_t total;   // count of the answer
  int32_t number;  // 1-based position
  char name[128];
  uint32_t time;  // seconds since 1970
  int32_t size;   // bytes
  int32_t alarm;
};
QVT_RECORD_SIZE(tag_STRU_SDCARD_RECORD_FILE, 148);
QVT_FIELD_AT(tag_STRU_SDCARD_RECORD_FILE, time, 136);

// livestream.cgi record playback (20484) input.
struct tagRecordFilePlay {
  char szFilename[128];
  int32_t offset;    // byte position
  int32_t streamid;  // 4 play or download, 17 stop
};
QVT_RECORD_SIZE(tagRecordFilePlay, 136);
QVT_FIELD_AT(tagRecordFilePlay, streamid, 132);

// p2p_upgrade_firmware.cgi (10007) input and the file-transfer request.
// filemd5 holds the 32 hex digits with no terminator.
struct tagSTRU_TRANSMIT_FILE {
  char localpath[512];  // the phone-side file; not sent
  char filename[256];
  int32_t filetype;
  char filever[32];
  int32_t filesize;
  char filemd5[32];
  int32_t forceflag;
};
QVT_RECORD_SIZE(tagSTRU_TRANSMIT_FILE, 844);
QVT_FIELD_AT(tagSTRU_TRANSMIT_FILE, filename, 512);
QVT_FIELD_AT(tagSTRU_TRANSMIT_FILE, filetype, 768);
QVT_FIELD_AT(tagSTRU_TRANSMIT_FILE, filever, 772);
QVT_FIELD_AT(tagSTRU_TRANSMIT_FILE, filesize, 804);
QVT_FIELD_AT(tagSTRU_TRANSMIT_FILE, filemd5, 808);
QVT_FIELD_AT(tagSTRU_TRANSMIT_FILE, forceflag, 840);

// camera_control.cgi (8230) input: one image or device control.
struct CameraControlParam {
  int32_t param;  // 38 and 39 select the text forms
  int32_t value;
  char text[64];
};
QVT_RECORD_SIZE(CameraControlParam, 72);

constexpr int32_t kCameraControlWifiSsid = 38;
constexpr int32_t kCameraControlWifiPassword = 39;

// set_factory_param.cgi (8231) input.
struct CameraFactoryParam {
  char deviceid[32];
  char mac[32];
  char server[64];
  char username[64];
  char userpwd[64];
  int32_t heartbeat;
  int32_t serviceindex;
  int32_t mode;
  char wifimac[32];
  int32_t port;
  char pnpserver[64];
  int32_t pnpport;
};
QVT_RECORD_SIZE(CameraFactoryParam, 372);
QVT_FIELD_AT(CameraFactoryParam, heartbeat, 256);
QVT_FIELD_AT(CameraFactoryParam, wifimac, 268);
QVT_FIELD_AT(CameraFactoryParam, port, 300);
QVT_FIELD_AT(CameraFactoryParam, pnpserver, 304);
QVT_FIELD_AT(CameraFactoryParam, pnpport, 368);

// set_alias.cgi (9986) input.
struct CameraAliasParam {
  char alias[64];
};
QVT_RECORD_SIZE(CameraAliasParam, 64);

// login.cgi (9989) answer.
struct CameraLoginParam {
  char loginuser[32];
  char loginpass[32];
  int32_t pri;
};
QVT_RECORD_SIZE(CameraLoginParam, 68);

// set_ios_pushparam.cgi (10001) and set_ios_pushstop.cgi (10002) input.
struct CameraPushTokenParam {
  char token[104];
};
QVT_RECORD_SIZE(CameraPushTokenParam, 104);

// set_extra.cgi (10014) input.
struct CameraExtraParam {
  int32_t close_ap;
  int32_t close_mic;
  int32_t spare;  // neither sent nor filled
  int32_t maxfilecnt;
};
QVT_RECORD_SIZE(CameraExtraParam, 16);
QVT_FIELD_AT(CameraExtraParam, maxfilecnt, 12);

// set_alarm_ptz.cgi (10016) input; entry i of CameraAlarmPtzList.
struct CameraAlarmPtzItem {
  int32_t using_;  // "using" in the answer keys; not sent
  int32_t clear;
  int32_t bound;
  int32_t sit;
  int32_t zone;
  int32_t ptzspeed;
  int32_t scenetype;
  int32_t number;
  char name[64];
};
QVT_RECORD_SIZE(CameraAlarmPtzItem, 96);
QVT_FIELD_AT(CameraAlarmPtzItem, bound, 8);
QVT_FIELD_AT(CameraAlarmPtzItem, zone, 16);
QVT_FIELD_AT(CameraAlarmPtzItem, name, 32);

// get_alarm_ptz.cgi (10015) answer.
struct CameraAlarmPtzList {
  CameraAlarmPtzItem items[32];
};
QVT_RECORD_SIZE(CameraAlarmPtzList, 3072);

// control_preset.cgi (10045) input.
struct CameraPresetControlParam {
  int32_t presetnum;
  int32_t presetstatus;
};
QVT_RECORD_SIZE(CameraPresetControlParam, 8);

// ubr_control_wifi_modules.cgi (10028) input.
struct CameraWifiModuleControl {
  int32_t cmd;
  int32_t value;
};
QVT_RECORD_SIZE(CameraWifiModuleControl, 8);

// ubr_get_wifi_modules_params.cgi (10029) answer.
struct CameraWifiModuleStatus {
  int32_t lock;
  int32_t light_status;
  int32_t socket_status;
};
QVT_RECORD_SIZE(CameraWifiModuleStatus, 12);

// set_ismart_params.cgi (10030) input; get_ismart_params.cgi (10031).
struct CameraSmartLightParam {
  int32_t light_switch;
  int32_t light_manul_time;
  int32_t light_auto_time;
  int32_t light_intensity;
  int32_t adc_value;
  int32_t pir_intensity;
};
QVT_RECORD_SIZE(CameraSmartLightParam, 24);

// set_wifilist.cgi (10033) input; get_wifilist.cgi (10032): five networks.
struct CameraWifiListParam {
  char ssid0[64];
  char pwd0[64];
  char ssid1[64];
  char pwd1[64];
  char ssid2[64];
  char pwd2[64];
  char ssid3[64];
  char pwd3[64];
  char ssid4[64];
  char pwd4[64];
  int32_t wifi_use_no;  // filled only
};
QVT_RECORD_SIZE(CameraWifiListParam, 644);
QVT_FIELD_AT(CameraWifiListParam, wifi_use_no, 640);

// set_xg_params.cgi (10040) input; entry i of CameraPushServiceList.
struct CameraPushServiceItem {
  char access_id[64];
  char device_token[64];
  char secret_key[64];
  char phone_id[64];
  int32_t environment;
  int32_t appdevicetype;
  int32_t used;
};
QVT_RECORD_SIZE(CameraPushServiceItem, 268);
QVT_FIELD_AT(CameraPushServiceItem, environment, 256);

// get_xg_params.cgi (10041) answer.
struct CameraPushServiceList {
  int32_t num;  // clamped to 16
  CameraPushServiceItem items[16];
};
QVT_RECORD_SIZE(CameraPushServiceList, 4292);

// trans_cmd_string.cgi push-plan input (10058).
struct CameraPushPlanParam {
  int32_t cmd;
  int32_t command;
  int32_t mark;
  int32_t motion_push_plan1, motion_push_plan2, motion_push_plan3, motion_push_plan4,
      motion_push_plan5, motion_push_plan6, motion_push_plan7, motion_push_plan8,
      motion_push_plan9, motion_push_plan10, motion_push_plan11, motion_push_plan12,
      motion_push_plan13, motion_push_plan14, motion_push_plan15, motion_push_plan16,
      motion_push_plan17, motion_push_plan18, motion_push_plan19, motion_push_plan20,
      motion_push_plan21;
  int32_t motion_push_plan_enable;
};
QVT_RECORD_SIZE(CameraPushPlanParam, 100);
QVT_FIELD_AT(CameraPushPlanParam, motion_push_plan21, 92);

// trans_cmd_string.cgi record-plan input (10059).
struct CameraRecordPlanParam {
  int32_t cmd;
  int32_t command;
  int32_t mark;
  int32_t record_plan1;
  int32_t record_plan_enable;
};
QVT_RECORD_SIZE(CameraRecordPlanParam, 20);

// trans_cmd_string.cgi type input (10060).
struct CameraTransCmdParam {
  int32_t cmd;
  int32_t command;
  int32_t mark;
  int32_t type;
};
QVT_RECORD_SIZE(CameraTransCmdParam, 16);

// delete_tf_file.cgi (24838) input.
struct CameraTfFileList {
  char file[10][256];
};
QVT_RECORD_SIZE(CameraTfFileList, 2560);

// Record-file page request (10086).
struct CameraRecordPageRequest {
  int32_t PageIndex;
  int32_t PageSize;
};
QVT_RECORD_SIZE(CameraRecordPageRequest, 8);

// set_factory_param.cgi wake word (10026) input; get_factory_param.cgi (10027).
struct CameraWakeWordParam {
  char wakeword[128];
};
QVT_RECORD_SIZE(CameraWakeWordParam, 128);

// Records that hold only one or two numbers have no name of their own.
constexpr int32_t kCameraOneNumberSize = 4;     // 9997, 10006, 10038/10039, 10052/10053, 10055
constexpr int32_t kCameraNumberAndPadSize = 36;  // 10009, 10013: an i32 then 32 unsent bytes
constexpr int32_t kCameraTwoNumbersSize = 8;     // 10017: an i32 sent, an i32 not sent
