// Fixed-size parameter records of the recorder (WVR) commands. A record
// crosses every boundary by address and length, and the length is part of
// the contract: a command is built, and an answer reported, only with its
// record's exact size. The asserts below keep every layout what the device
// model, the screens and the recorder's answers expect.
//
// Conventions: natural alignment, int32_t for numbers, char[n] holds a
// NUL-ended text of at most n-1 characters.
#pragma once

#include <cstddef>
#include <cstdint>

// The recorder's state (get_status.cgi).
struct tag_STRU_NAS_STATUS_PARAM {
  char sys_ver[32];
  char deviceid[32];
  char alias[32];
  char apssid[64];
  int32_t apencrypt;
  char externssid[64];
  int32_t externsignale;
  int32_t externstatus;
  int32_t internet;
  char mac[32];
  char wifimac[32];
  int32_t alarm_status;
  int32_t p2pstatus;
  int32_t dns_status;
  int32_t upnp_status;
  int32_t externwifi;
  int32_t record_sd_status;
  int32_t sdtotal;
  int32_t sdfree;
  int32_t sdlevel;
  int32_t harddiskstatus;
  int32_t hdpartitionnum;
  int32_t harddiskstatus_n[16];  // harddisk0status .. harddisk15status
  int32_t partition_size[16];    // Partition0size .. Partition15size
  int32_t cam_status[4];         // cam0status .. cam3status; 10 = on line
};
static_assert(sizeof(tag_STRU_NAS_STATUS_PARAM) == 492);
static_assert(offsetof(tag_STRU_NAS_STATUS_PARAM, apencrypt) == 160);
static_assert(offsetof(tag_STRU_NAS_STATUS_PARAM, mac) == 240);
static_assert(offsetof(tag_STRU_NAS_STATUS_PARAM, alarm_status) == 304);
static_assert(offsetof(tag_STRU_NAS_STATUS_PARAM, harddiskstatus_n) == 348);
static_assert(offsetof(tag_STRU_NAS_STATUS_PARAM, cam_status) == 476);

// Value of cam_status for a channel camera that is on line.
constexpr int32_t kNasCameraOnline = 10;

// One channel camera of the recorder.
struct __NasCamera {
  char alias[32];
  char deviceid[32];
  char MacAddr[32];  // empty: no camera assigned to the channel
  char username[32];
  char password[32];
  char host[32];
  int32_t port;
  int32_t dhcp_enable;
  int32_t streamid;
};
static_assert(sizeof(__NasCamera) == 204);
static_assert(offsetof(__NasCamera, port) == 192);

constexpr int kNasChannelCount = 4;

// The four channel cameras (get_camera.cgi, set_camera.cgi).
struct tagNasCameraParam {
  __NasCamera cameras[kNasChannelCount];
};
static_assert(sizeof(tagNasCameraParam) == 816);

// Clock (get_datetime.cgi, set_datetime.cgi).
struct tag_STRU_NAS_DATETIME_PARAM {
  int32_t now;  // 0 on a set: the clock is left alone
  int32_t tz;
  int32_t ntp_enable;
  char ntp_svr[64];
  int32_t ntp_interval;
  int32_t ntp_sync;  // never in an answer
};
static_assert(sizeof(tag_STRU_NAS_DATETIME_PARAM) == 84);
static_assert(offsetof(tag_STRU_NAS_DATETIME_PARAM, ntp_interval) == 76);

// Three schedule words for each day, Sunday first.
constexpr int kNasScheduleWords = 21;

// Recording schedule (get_record_schdule.cgi, set_record_schdule.cgi).
struct tag_STRU_NAS_RECORDSCH_PARAM {
  int32_t cover_enable;
  int32_t time_record_enable;
  int32_t audio_record_enable;
  int32_t camera_record_enable[kNasChannelCount];
  int32_t motion_record_enable;
  int32_t gpio_record_enable;
  int32_t time_schedule_enable;         // never in an answer
  int32_t schedule[kNasScheduleWords];  // schedule_sun_0 .. schedule_sat_2
};
static_assert(sizeof(tag_STRU_NAS_RECORDSCH_PARAM) == 124);
static_assert(offsetof(tag_STRU_NAS_RECORDSCH_PARAM, motion_record_enable) == 28);
static_assert(offsetof(tag_STRU_NAS_RECORDSCH_PARAM, schedule) == 40);

// Alarm settings (get_alarm.cgi, set_alarm.cgi).
struct tag_STRU_NAS_ALARM_PARAM {
  int32_t record_cover_enable;  // key alarm_schedule_enable
  int32_t cameraenable[kNasChannelCount];
  int32_t smoke;
  int32_t pir;
  int32_t irc;
  int32_t doorsensor;
  int32_t gas;
  int32_t input_armed;
  int32_t preset_sit;
  int32_t input_level;
  int32_t linkage_enable;
  int32_t output_level;
  int32_t mail_enable;
  int32_t upload_interval;
  int32_t schedule[kNasScheduleWords];  // alarm_schedule_sun_0 .. alarm_schedule_sat_2
};
static_assert(sizeof(tag_STRU_NAS_ALARM_PARAM) == 152);
static_assert(offsetof(tag_STRU_NAS_ALARM_PARAM, smoke) == 20);
static_assert(offsetof(tag_STRU_NAS_ALARM_PARAM, schedule) == 68);

// Mail (get_mail.cgi, set_mail.cgi).
struct tag_STRU_NAS_MAIL_PARAM {
  char server[64];
  int32_t port;
  char username[64];
  char password[64];
  int32_t ssl;
  char sender[64];
  char receiver1[64];
  char receiver2[64];
  char receiver3[64];
  char receiver4[64];
};
static_assert(sizeof(tag_STRU_NAS_MAIL_PARAM) == 520);
static_assert(offsetof(tag_STRU_NAS_MAIL_PARAM, ssl) == 196);
static_assert(offsetof(tag_STRU_NAS_MAIL_PARAM, receiver4) == 456);

// The recorder's own access point (get_apwifi.cgi, set_apwifi.cgi).
struct tag_STRU_NAS_APWIFI_PARAM {
  int32_t enable;
  int32_t encrypt;
  char ssid[64];
  char psk[64];
  int32_t channel;
  char ipaddr[32];
  char mask[32];
  int32_t mode;  // not sent by the setter
  char startip[32];
  char endip[32];
};
static_assert(sizeof(tag_STRU_NAS_APWIFI_PARAM) == 272);
static_assert(offsetof(tag_STRU_NAS_APWIFI_PARAM, channel) == 136);
static_assert(offsetof(tag_STRU_NAS_APWIFI_PARAM, mode) == 204);

// The recorder as a Wi-Fi client (get_wifi.cgi, set_wifi.cgi).
struct tag_STRU_NAS_WIFI_PARAM {
  int32_t enable;
  char ssid[64];
  int32_t channel;
  int32_t mode;
  int32_t encrypt;
  char psk[64];
};
static_assert(sizeof(tag_STRU_NAS_WIFI_PARAM) == 144);
static_assert(offsetof(tag_STRU_NAS_WIFI_PARAM, channel) == 68);
static_assert(offsetof(tag_STRU_NAS_WIFI_PARAM, psk) == 80);

// Users (get_users.cgi, set_users.cgi).
struct tag_STRU_NAS_USER_INFO {
  char user1[64];
  char pwd1[64];
  char user2[64];
  char pwd2[64];
  char user3[64];
  char pwd3[64];
};
static_assert(sizeof(tag_STRU_NAS_USER_INFO) == 384);

// Wired network (get_network.cgi, set_network.cgi).
struct NasNetworkParam {
  char ipaddr[32];
  char mask[32];
  char gateway[32];
  int32_t port;
  int32_t rtspport;
  int32_t dhcp;
  char dns1[32];
  char dns2[32];
};
static_assert(sizeof(NasNetworkParam) == 172);
static_assert(offsetof(NasNetworkParam, port) == 96);
static_assert(offsetof(NasNetworkParam, dns1) == 108);

// Dynamic DNS (get_ddns.cgi, set_ddns.cgi).
struct NasDdnsParam {
  int32_t ddnsservice;
  char ddnsuser[32];
  char ddnspwd[32];
  char hostname[64];
  char ddnssvr[64];
  int32_t ddnsport;
};
static_assert(sizeof(NasDdnsParam) == 200);
static_assert(offsetof(NasDdnsParam, ddnsport) == 196);

// FTP upload (get_ftp.cgi, set_ftp.cgi).
struct NasFtpParam {
  char ftpsvr[64];
  int32_t port;
  char ftpuser[32];
  char ftppwd[32];
  char ftpdir[32];
  int32_t ftpmode;
};
static_assert(sizeof(NasFtpParam) == 168);
static_assert(offsetof(NasFtpParam, ftpmode) == 164);

// PPPoE (get_pppoe.cgi, set_pppoe.cgi).
struct NasPppoeParam {
  int32_t pppoeenable;
  char pppoeuser[64];
  char pppoepwd[64];
};
static_assert(sizeof(NasPppoeParam) == 132);

// Rendezvous server (get_pnp_server.cgi, set_pnp_server.cgi).
struct NasPnpServerParam {
  char pnpserver[256];
  int32_t pnpport;
  char pnpuser[64];
  char pnppwd[64];
};
static_assert(sizeof(NasPnpServerParam) == 388);
static_assert(offsetof(NasPnpServerParam, pnpuser) == 260);

// Factory settings (get_factory_param.cgi).
struct NasFactoryParam {
  char factory_user[64];
  int32_t factory_status;
  char factory_server[64];
  int32_t factory_port;
  char factory_passwd[64];
  int32_t factory_mode;
  int32_t factory_index;
  int32_t factory_heatbeat;
};
static_assert(sizeof(NasFactoryParam) == 212);
static_assert(offsetof(NasFactoryParam, factory_port) == 132);

// Answer of login.cgi.
struct NasLoginParam {
  char user[32];
  char pwd[32];
  int32_t pri;
};
static_assert(sizeof(NasLoginParam) == 68);

// The recorder's name (set_alias.cgi).
struct NasAliasParam {
  char alias[32];
};
static_assert(sizeof(NasAliasParam) == 32);

// Disk format (set_formathd.cgi).
struct NasFormatDiskParam {
  int32_t initialdisk;
  int32_t partition;
  int32_t createfile;
};
static_assert(sizeof(NasFormatDiskParam) == 12);

// Picture of one channel camera (camera_control.cgi).
struct NasCameraControlParam {
  int32_t channel;
  int32_t param;  // 1 brightness, 2 contrast
  int32_t value;
};
static_assert(sizeof(NasCameraControlParam) == 12);

// Alarm accessory control (alarmcam_control.cgi).
struct NasAlarmCamControlParam {
  int32_t command;
  int32_t value;
};
static_assert(sizeof(NasAlarmCamControlParam) == 8);

// One alarm module's value (set_alarm_value.cgi).
struct NasAlarmValueParam {
  int32_t modulevalue;
  int32_t zone;
  int32_t sit;
  char modulealias[32];
  int32_t clear;
};
static_assert(sizeof(NasAlarmValueParam) == 48);
static_assert(offsetof(NasAlarmValueParam, clear) == 44);

// One scene of a channel (set_channel_scene.cgi).
struct NasChannelSceneParam {
  int32_t clear;
  int32_t number;
  int32_t channel;
  int32_t bound;
  int32_t type;
  int32_t sit;
  char name[32];
  int32_t scenetype;
};
static_assert(sizeof(NasChannelSceneParam) == 60);
static_assert(offsetof(NasChannelSceneParam, scenetype) == 56);

// The phone's push token (set_ios_pushparam.cgi, set_ios_pushstop.cgi).
struct NasPushTokenParam {
  char token[104];
};
static_assert(sizeof(NasPushTokenParam) == 104);

// Pairing of one alarm accessory (set_alarm_cam.cgi).
struct tagSTRU_WVR_ALARM_DEVICE_CODE {
  int32_t zone;
  int32_t sit;
  int32_t clearAll;  // key clearall
};
static_assert(sizeof(tagSTRU_WVR_ALARM_DEVICE_CODE) == 12);

// Smart plug (device type 2 speaks the same protocol).
struct tagSmartPlugRelay {
  int32_t status;
};
static_assert(sizeof(tagSmartPlugRelay) == 4);

struct tagSmartPlugKey {
  char key[8];
};
static_assert(sizeof(tagSmartPlugKey) == 8);

// One task as it is set (set_smart_plug_task_schedule.cgi).
struct NasSmartPlugTaskParam {
  int32_t enable;
  int32_t number;
  int32_t starttime;
  int32_t endtime;
  int32_t mon;
  int32_t tue;
  int32_t wed;
  int32_t thu;
  int32_t fri;
  int32_t sat;
  int32_t sun;
  int32_t used;
};
static_assert(sizeof(NasSmartPlugTaskParam) == 48);

// One task as it is listed; note the different order.
struct NasSmartPlugTaskEntry {
  int32_t used;
  int32_t enable;
  int32_t starttime;
  int32_t endtime;
  int32_t mon;
  int32_t tue;
  int32_t wed;
  int32_t thu;
  int32_t fri;
  int32_t sat;
  int32_t sun;
};
static_assert(sizeof(NasSmartPlugTaskEntry) == 44);

constexpr int kNasMaxSmartPlugTasks = 8;

// Task list (get_smart_plug_task_schedule.cgi).
struct NasSmartPlugTaskList {
  NasSmartPlugTaskEntry tasks[kNasMaxSmartPlugTasks];
  int32_t count;
};
static_assert(sizeof(NasSmartPlugTaskList) == 356);
static_assert(offsetof(NasSmartPlugTaskList, count) == 352);

// Switch-off delay (get_ and set_smart_plug_task_delay.cgi).
struct NasSmartPlugDelayParam {
  int32_t enable;  // never in an answer
  int32_t minute;
};
static_assert(sizeof(NasSmartPlugDelayParam) == 8);

// Answer of set_smart_plug_direct_connect.cgi.
struct NasDirectSsidParam {
  char direct_ssid[32];
};
static_assert(sizeof(NasDirectSsidParam) == 32);

// get_appversion.cgi.
struct NasAppVersionParam {
  char app_version[16];
};
static_assert(sizeof(NasAppVersionParam) == 16);

// get_config_result.cgi.
struct NasConfigResultParam {
  int32_t Isconfig;
  char reserve[64];  // never filled
};
static_assert(sizeof(NasConfigResultParam) == 68);

// One access point of a Wi-Fi scan.
struct tag_STRU_NAS_SEARCH_AP_PARAM {
  char ssid[64];
  uint8_t mac[6];  // two alignment bytes follow
  int32_t security;
  int32_t dbm0;
  int32_t dbm1;
  int32_t mode;
  int32_t channel;
};
static_assert(sizeof(tag_STRU_NAS_SEARCH_AP_PARAM) == 92);
static_assert(offsetof(tag_STRU_NAS_SEARCH_AP_PARAM, security) == 72);

constexpr int kNasMaxAccessPoints = 32;

// Wi-Fi scan result (get_wifi_scan_result.cgi, reported as wifi_scan.cgi).
struct tag_STRU_NAS_SEARCH_AP_RESULT {
  int32_t ap_number;
  tag_STRU_NAS_SEARCH_AP_PARAM apList[kNasMaxAccessPoints];
};
static_assert(sizeof(tag_STRU_NAS_SEARCH_AP_RESULT) == 2948);
static_assert(offsetof(tag_STRU_NAS_SEARCH_AP_RESULT, apList) == 4);

// One camera that the recorder found on its network.
struct tag_STRU_NAS_SEARCH_CAMERA_ITEM {
  char alias[32];
  char deviceid[32];
  char mac[32];
  char ipaddr[32];
  int32_t port;
  char username[32];
  char password[32];
  int32_t dhcp_enable;
  int32_t streamid;
};
static_assert(sizeof(tag_STRU_NAS_SEARCH_CAMERA_ITEM) == 204);
static_assert(offsetof(tag_STRU_NAS_SEARCH_CAMERA_ITEM, username) == 132);

constexpr int kNasMaxFoundCameras = 32;

// Camera search result (get_search_camera_result.cgi, reported as search_camera.cgi).
struct tag_STRU_NAS_CAMERA_SEARCH_RESULT_LIST {
  int32_t CameraCount;
  tag_STRU_NAS_SEARCH_CAMERA_ITEM cameras[kNasMaxFoundCameras];
};
static_assert(sizeof(tag_STRU_NAS_CAMERA_SEARCH_RESULT_LIST) == 6532);

// One place of an alarm zone.
struct tagSTRU_WVR_ALARM_DEVICE_CODE_STATUS {
  int32_t alarmCam;
  int32_t alarmKey;
  int32_t alarmPtz;
  char alias[32];
  int32_t link_channel;
  int32_t alarm_bound;
};
static_assert(sizeof(tagSTRU_WVR_ALARM_DEVICE_CODE_STATUS) == 52);
static_assert(offsetof(tagSTRU_WVR_ALARM_DEVICE_CODE_STATUS, link_channel) == 44);

constexpr int kNasAlarmZones = 8;
constexpr int kNasAlarmPlaces = 16;

// Alarm accessories by zone and place (get_alarmpnp_cam.cgi).
struct tagSTRU_WVR_ALARM_DEVICE_LIST {
  tagSTRU_WVR_ALARM_DEVICE_CODE_STATUS list[kNasAlarmZones][kNasAlarmPlaces];
  int32_t alarm_audio[kNasAlarmZones];
  int32_t zone_arming;
};
static_assert(sizeof(tagSTRU_WVR_ALARM_DEVICE_LIST) == 6692);
static_assert(offsetof(tagSTRU_WVR_ALARM_DEVICE_LIST, alarm_audio) == 6656);

constexpr int kNasMaxAlarmKeys = 16;

// Remote keys found (get_alarm_list.cgi).
struct tagSTRU_NAS_ALARM_DEVICE_LIST {
  int32_t KeyValue[kNasMaxAlarmKeys];
  int32_t count;
  char reserve[32];  // never filled
};
static_assert(sizeof(tagSTRU_NAS_ALARM_DEVICE_LIST) == 100);
static_assert(offsetof(tagSTRU_NAS_ALARM_DEVICE_LIST, count) == 64);

// One scene of a channel as it is listed.
struct tagSTRU_WVR_CHANNEL_SCENE_ITEM {
  int32_t used;
  int32_t bound;
  int32_t alertor_type;
  int32_t alertor_sit;
  char name[32];
  int32_t scene_type;
};
static_assert(sizeof(tagSTRU_WVR_CHANNEL_SCENE_ITEM) == 52);

constexpr int kNasMaxScenes = 32;

// Scenes of one channel (get_channel_scene.cgi).
struct tagSTRU_WVR_CHANNEL_SCENE_LIST {
  tagSTRU_WVR_CHANNEL_SCENE_ITEM items[kNasMaxScenes];
};
static_assert(sizeof(tagSTRU_WVR_CHANNEL_SCENE_LIST) == 1664);

// Record search request (get_record_file.cgi); times in seconds since 1970.
struct _Nas_Search_File_t {
  int32_t partition;
  int32_t mode;
  int32_t alarmtype;
  int32_t channel;
  uint32_t startdate;
  uint32_t enddate;
};
static_assert(sizeof(_Nas_Search_File_t) == 24);

// One record file found, handed to the record-search callback.
struct tag_STRU_NAS_RECORD_FILE {
  int32_t total;   // files in this list
  int32_t number;  // 1-based position
  char name[256];
  int32_t channel;
  int32_t size;
  int32_t alarmtype;
  int32_t starttime;
  int32_t endtime;
  int32_t partition;
};
static_assert(sizeof(tag_STRU_NAS_RECORD_FILE) == 288);
static_assert(offsetof(tag_STRU_NAS_RECORD_FILE, channel) == 264);

// Playback mode that stops a playback.
constexpr int32_t kNasPlaybackStop = 10;

// Playback request (nas_recordplay.cgi).
struct tagNasRecordFilePlay {
  int32_t partition;
  char szFilename[128];
  int32_t filesize;
  int32_t pos;   // byte position, sent as fileoffset
  int32_t mode;  // kNasPlaybackStop ends the playback
};
static_assert(sizeof(tagNasRecordFilePlay) == 144);
static_assert(offsetof(tagNasRecordFilePlay, filesize) == 132);
