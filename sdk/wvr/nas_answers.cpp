// Answer parsers of the recorder's queries. Each record is described as a
// list of items (key, kind, place in the record); the rules differ only in
// what a missing item does:
//   all or nothing      - the first missing item drops the record;
//   all tried, required - every item is read, the record needs all of them;
//   always reported     - missing items leave their fields zero;
//   counted lists       - a count item says how many entries follow; the
//                         stored count and the loop are held to the
//                         record's capacity.
// Texts are cut to their field and always end in a NUL.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "base/log.h"
#include "sdk/common/answer_table.h"
#include "sdk/wvr/nas_packet.h"

namespace {

// Builds the item for one int32_t field: the key, the int kind, the field's byte offset in R and a
// fixed size of four bytes. The other AnswerItem members keep their defaults.
#define NAS_INT(R, key, field) \
  AnswerItem { key, AnswerKind::kInt, offsetof(R, field), sizeof(int32_t) }
// The size is the whole field, which is the bound the text is cut to; a char[32] field gives the
// reader 32 bytes.
#define NAS_TEXT(R, key, field) \
  AnswerItem { key, AnswerKind::kText, offsetof(R, field), sizeof(R::field) }
// Item for one field of a repeated entry. The kind is chosen per item, and the offset is taken
// within the entry type rather than the list that holds it. The kEntry index mode goes with the
// loops below, which pass each entry's number to Read.
#define NAS_ENTRY(R, key, kind, field) \
  AnswerItem { key, AnswerKind::kind, offsetof(R, field), sizeof(R::field), AnswerIndex::kEntry }
// Reads a whole int32_t array as one item. The last member is the element count, sizeof(field) /
// sizeof(int32_t), so an int32_t[16] field gives 16. The index mode decides how each element's key
// is formed.
#define NAS_ARRAY(R, key, field, index)                                                   \
  AnswerItem {                                                                            \
    key, AnswerKind::kInt, offsetof(R, field), sizeof(int32_t), AnswerIndex::index,        \
        static_cast<uint32_t>(sizeof(R::field) / sizeof(int32_t))                         \
  }

// The record is zeroed before the answer is checked. A null answer and a refused record both leave
// r all zero and return 0, while a null r returns 0 with nothing written. Read runs in its default
// mode here, not kReadAll as in the parsers further down.
template <typename R>
int AllOrNothing(const char* answer, R* r, std::span<const AnswerItem> items) {
  if (!r) return 0;
  memset(r, 0, sizeof(R));
  if (!answer) return 0;
  return AnswerReader(answer).Read(items, r) ? 1 : 0;
}

// Reads `count` entries of type E from `first` on.
template <typename E>
void ReadEntries(const AnswerReader& text, E* first, int count, std::span<const AnswerItem> items) {
  // Read's result is ignored, so an entry with missing items is still kept. count must not go past
  // the entries behind first; callers get it from ReadCount or pass a fixed capacity.
  for (int i = 0; i < count; ++i) text.Read(items, &first[i], AnswerRead::kReadAll, i);
}

// The count item of a counted list: absent, zero or negative refuses the
// list; more than the record holds is cut to its capacity.
int ReadCount(const AnswerReader& text, const char* key, int capacity) {
  int32_t count = 0;
  // Zero or a negative count returns 0 without a log line; only a cut is logged.
  if (!text.GetIntValue(key, &count) || count <= 0) return 0;
  // Example: with a capacity of 32 and an answer holding ap_number=100, the log shows
  // ap_number=100 and 32 is returned, so only 32 entries are read and stored.
  if (count > capacity) {
    DebugPrint("CAPNasPacket: %s%d exceeds the %d entries of the record; cut", key, count,
               capacity);
    return capacity;
  }
  return count;
}

using Login = NasLoginParam;
// Three keys, so under the all-or-nothing rule a login answer lacking any one of user=, pwd= or
// pri= leaves the whole record zero.
constexpr AnswerItem kLoginItems[] = {
    NAS_TEXT(Login, "user=", user),
    NAS_TEXT(Login, "pwd=", pwd),
    NAS_INT(Login, "pri=", pri),
};

using Status = tag_STRU_NAS_STATUS_PARAM;
// The last three items are whole arrays read per element (kElement), and each one's element count
// comes from its array's size. hdpartitionnum= is read as a plain int and does not limit how many
// Partition%dsize= elements are tried.
constexpr AnswerItem kStatusItems[] = {
    NAS_TEXT(Status, "sys_ver=", sys_ver),
    NAS_TEXT(Status, "deviceid=", deviceid),
    NAS_TEXT(Status, "alias=", alias),
    NAS_TEXT(Status, "apssid=", apssid),
    NAS_INT(Status, "apencrypt=", apencrypt),
    NAS_TEXT(Status, "externssid=", externssid),
    NAS_INT(Status, "externsignale=", externsignale),
    NAS_INT(Status, "externstatus=", externstatus),
    NAS_INT(Status, "internet=", internet),
    NAS_TEXT(Status, "mac=", mac),
    NAS_TEXT(Status, "wifimac=", wifimac),
    NAS_INT(Status, "alarm_status=", alarm_status),
    NAS_INT(Status, "p2pstatus=", p2pstatus),
    NAS_INT(Status, "dns_status=", dns_status),
    NAS_INT(Status, "upnp_status=", upnp_status),
    NAS_INT(Status, "externwifi=", externwifi),
    NAS_INT(Status, "record_sd_status=", record_sd_status),
    NAS_INT(Status, "sdtotal=", sdtotal),
    NAS_INT(Status, "sdfree=", sdfree),
    NAS_INT(Status, "sdlevel=", sdlevel),
    NAS_INT(Status, "harddiskstatus=", harddiskstatus),
    NAS_INT(Status, "hdpartitionnum=", hdpartitionnum),
    NAS_ARRAY(Status, "harddisk%dstatus=", harddiskstatus_n, kElement),
    NAS_ARRAY(Status, "Partition%dsize=", partition_size, kElement),
    NAS_ARRAY(Status, "cam%dstatus=", cam_status, kElement),
};

using Datetime = tag_STRU_NAS_DATETIME_PARAM;
// Keys and field names are spelled differently (ntpenable= fills ntp_enable). The key text is what
// gets matched against the answer.
constexpr AnswerItem kDatetimeItems[] = {
    NAS_INT(Datetime, "now=", now),
    NAS_INT(Datetime, "tz=", tz),
    NAS_INT(Datetime, "ntpenable=", ntp_enable),
    NAS_TEXT(Datetime, "ntpsvr=", ntp_svr),
    NAS_INT(Datetime, "ntpinterval=", ntp_interval),
};

using Pppoe = NasPppoeParam;
// Three items; a PPPoE answer must carry the enable flag, the user and the password for the record
// to be kept.
constexpr AnswerItem kPppoeItems[] = {
    NAS_INT(Pppoe, "pppoeenable=", pppoeenable),
    NAS_TEXT(Pppoe, "pppoeuser=", pppoeuser),
    NAS_TEXT(Pppoe, "pppoepwd=", pppoepwd),
};

using Ddns = NasDdnsParam;
// Six items: four texts and two ints. The server kind and the port are read as numbers.
constexpr AnswerItem kDdnsItems[] = {
    NAS_INT(Ddns, "ddnsservice=", ddnsservice), NAS_TEXT(Ddns, "hostname=", hostname),
    NAS_TEXT(Ddns, "ddnsuser=", ddnsuser),      NAS_TEXT(Ddns, "ddnspwd=", ddnspwd),
    NAS_TEXT(Ddns, "ddnssvr=", ddnssvr),        NAS_INT(Ddns, "ddnsport=", ddnsport),
};

using Alarm = tag_STRU_NAS_ALARM_PARAM;
// Two items here are arrays. cameraenable%d= is read per element, while alarm_schedule_%s= uses
// kSchedule, whose key takes a text where %s stands instead of a number. The first key fills
// record_cover_enable.
constexpr AnswerItem kAlarmItems[] = {
    NAS_INT(Alarm, "alarm_schedule_enable=", record_cover_enable),
    NAS_ARRAY(Alarm, "cameraenable%d=", cameraenable, kElement),
    NAS_INT(Alarm, "smoke=", smoke),
    NAS_INT(Alarm, "pir=", pir),
    NAS_INT(Alarm, "irc=", irc),
    NAS_INT(Alarm, "doorsensor=", doorsensor),
    NAS_INT(Alarm, "gas=", gas),
    NAS_INT(Alarm, "alarm_input_armed=", input_armed),
    NAS_INT(Alarm, "alarm_preset_sit=", preset_sit),
    NAS_INT(Alarm, "alarm_input_level=", input_level),
    NAS_INT(Alarm, "alarm_linkage_enable=", linkage_enable),
    NAS_INT(Alarm, "alarm_output_level=", output_level),
    NAS_INT(Alarm, "alarm_mail=", mail_enable),
    NAS_INT(Alarm, "upload_interval=", upload_interval),
    NAS_ARRAY(Alarm, "alarm_schedule_%s=", schedule, kSchedule),
};

using Mail = tag_STRU_NAS_MAIL_PARAM;
// Each of the four receivers is its own text item with its own key, not an array.
constexpr AnswerItem kMailItems[] = {
    NAS_TEXT(Mail, "mail_svr=", server),
    NAS_INT(Mail, "mail_port=", port),
    NAS_TEXT(Mail, "mail_user=", username),
    NAS_TEXT(Mail, "mail_pwd=", password),
    NAS_INT(Mail, "mailssl=", ssl),
    NAS_TEXT(Mail, "mail_sender=", sender),
    NAS_TEXT(Mail, "mail_receiver1=", receiver1),
    NAS_TEXT(Mail, "mail_receiver2=", receiver2),
    NAS_TEXT(Mail, "mail_receiver3=", receiver3),
    NAS_TEXT(Mail, "mail_receiver4=", receiver4),
};

using Ftp = NasFtpParam;
// Server, user, password and directory are texts; the port and mode are ints.
constexpr AnswerItem kFtpItems[] = {
    NAS_TEXT(Ftp, "ftp_svr=", ftpsvr),   NAS_INT(Ftp, "ftp_port=", port),
    NAS_TEXT(Ftp, "ftp_user=", ftpuser), NAS_TEXT(Ftp, "ftp_pwd=", ftppwd),
    NAS_TEXT(Ftp, "ftp_dir=", ftpdir),   NAS_INT(Ftp, "ftp_mode=", ftpmode),
};

using Network = NasNetworkParam;
// Addresses are kept as texts, not converted to numbers. dhcpen= fills dhcp.
constexpr AnswerItem kNetworkItems[] = {
    NAS_TEXT(Network, "ipaddr=", ipaddr),   NAS_TEXT(Network, "mask=", mask),
    NAS_TEXT(Network, "gateway=", gateway), NAS_TEXT(Network, "dns1=", dns1),
    NAS_TEXT(Network, "dns2=", dns2),       NAS_INT(Network, "dhcpen=", dhcp),
    NAS_INT(Network, "port=", port),        NAS_INT(Network, "rtspport=", rtspport),
};

using ApWifi = tag_STRU_NAS_APWIFI_PARAM;
// apssid= and apencrypt= also appear in kStatusItems. Each table is applied to its own record, so
// the same key lands in a different struct depending on the parser called.
constexpr AnswerItem kApWifiItems[] = {
    NAS_INT(ApWifi, "apenable=", enable),    NAS_INT(ApWifi, "apencrypt=", encrypt),
    NAS_TEXT(ApWifi, "apssid=", ssid),       NAS_TEXT(ApWifi, "appsk=", psk),
    NAS_INT(ApWifi, "apchannel=", channel),  NAS_TEXT(ApWifi, "apipaddr=", ipaddr),
    NAS_TEXT(ApWifi, "apmask=", mask),       NAS_INT(ApWifi, "apmode=", mode),
    NAS_TEXT(ApWifi, "apstartip=", startip), NAS_TEXT(ApWifi, "apendip=", endip),
};

using Wifi = tag_STRU_NAS_WIFI_PARAM;
// wifi_psk= and wifi_ssid= are texts cut to their fields; the other four items are ints.
constexpr AnswerItem kWifiItems[] = {
    NAS_INT(Wifi, "wifi_enable=", enable),   NAS_TEXT(Wifi, "wifi_ssid=", ssid),
    NAS_INT(Wifi, "wifi_channel=", channel), NAS_INT(Wifi, "wifi_mode=", mode),
    NAS_INT(Wifi, "wifi_encrypt=", encrypt), NAS_TEXT(Wifi, "wifi_psk=", psk),
};

using Factory = NasFactoryParam;
// Eight items, so a factory answer is refused if any one of them is missing, heartbeat included
// (keyed factory_heatbeat=).
constexpr AnswerItem kFactoryItems[] = {
    NAS_TEXT(Factory, "factory_user=", factory_user),
    NAS_INT(Factory, "factory_status=", factory_status),
    NAS_TEXT(Factory, "factory_server=", factory_server),
    NAS_INT(Factory, "factory_port=", factory_port),
    NAS_TEXT(Factory, "factory_passwd=", factory_passwd),
    NAS_INT(Factory, "factory_mode=", factory_mode),
    NAS_INT(Factory, "factory_index=", factory_index),
    NAS_INT(Factory, "factory_heatbeat=", factory_heatbeat),
};

using Pnp = NasPnpServerParam;
// Server, user and password are texts; the port is an int.
constexpr AnswerItem kPnpItems[] = {
    NAS_TEXT(Pnp, "pnpserver=", pnpserver),
    NAS_INT(Pnp, "pnpport=", pnpport),
    NAS_TEXT(Pnp, "pnpuser=", pnpuser),
    NAS_TEXT(Pnp, "pnppwd=", pnppwd),
};

using Users = tag_STRU_NAS_USER_INFO;
// Three fixed name and password pairs, each with its own text key; all six must be present for the
// record to be kept.
constexpr AnswerItem kUserItems[] = {
    NAS_TEXT(Users, "user1_name=", user1), NAS_TEXT(Users, "user1_pwd=", pwd1),
    NAS_TEXT(Users, "user2_name=", user2), NAS_TEXT(Users, "user2_pwd=", pwd2),
    NAS_TEXT(Users, "user3_name=", user3), NAS_TEXT(Users, "user3_pwd=", pwd3),
};

// Each of these single-item records is either filled from its one key or refused and left zero.
constexpr AnswerItem kRelayItems[] = {NAS_INT(tagSmartPlugRelay, "status=", status)};
constexpr AnswerItem kDelayItems[] = {NAS_INT(NasSmartPlugDelayParam, "minute=", minute)};
constexpr AnswerItem kKeyItems[] = {NAS_TEXT(tagSmartPlugKey, "key=", key)};
constexpr AnswerItem kDirectSsidItems[] = {NAS_TEXT(NasDirectSsidParam, "direct_ssid=", direct_ssid)};
constexpr AnswerItem kAppVersionItems[] = {NAS_TEXT(NasAppVersionParam, "app_version=", app_version)};
constexpr AnswerItem kConfigResultItems[] = {NAS_INT(NasConfigResultParam, "Isconfig=", Isconfig)};

// Nine items per camera, read by UnPacketCameraParam with the channel number 0 up to
// kNasChannelCount as the entry index. The alias key is matched as cameraalia%d=.
constexpr AnswerItem kCameraItems[] = {
    NAS_ENTRY(__NasCamera, "cameraalia%d=", kText, alias),
    NAS_ENTRY(__NasCamera, "cameradeviceid%d=", kText, deviceid),
    NAS_ENTRY(__NasCamera, "cameramac%d=", kText, MacAddr),
    NAS_ENTRY(__NasCamera, "camerauser%d=", kText, username),
    NAS_ENTRY(__NasCamera, "camerapwd%d=", kText, password),
    NAS_ENTRY(__NasCamera, "camerahost%d=", kText, host),
    NAS_ENTRY(__NasCamera, "cameraport%d=", kInt, port),
    NAS_ENTRY(__NasCamera, "cameradhcp%d=", kInt, dhcp_enable),
    NAS_ENTRY(__NasCamera, "camerastreamid%d=", kInt, streamid),
};

using Schedule = tag_STRU_NAS_RECORDSCH_PARAM;
// record_schedule_%s= takes the same kSchedule form as the alarm table. recordcamera%d= fills
// camera_record_enable one element at a time, up to the array's size.
constexpr AnswerItem kRecordScheduleItems[] = {
    NAS_INT(Schedule, "record_cover_enable=", cover_enable),
    NAS_INT(Schedule, "record_time_enable=", time_record_enable),
    NAS_INT(Schedule, "record_audio_enable=", audio_record_enable),
    NAS_ARRAY(Schedule, "recordcamera%d=", camera_record_enable, kElement),
    NAS_INT(Schedule, "recorcameramotion=", motion_record_enable),
    NAS_INT(Schedule, "recorcameragpio=", gpio_record_enable),
    NAS_ARRAY(Schedule, "record_schedule_%s=", schedule, kSchedule),
};

using Scene = tagSTRU_WVR_CHANNEL_SCENE_ITEM;
// No count item belongs to this list: all kNasMaxScenes entries are read whatever the answer
// holds.
constexpr AnswerItem kSceneItems[] = {
    NAS_ENTRY(Scene, "using[%d]=", kInt, used),
    NAS_ENTRY(Scene, "bound[%d]=", kInt, bound),
    NAS_ENTRY(Scene, "type[%d]=", kInt, alertor_type),
    NAS_ENTRY(Scene, "sit[%d]=", kInt, alertor_sit),
    NAS_ENTRY(Scene, "name[%d]=", kText, name),
    NAS_ENTRY(Scene, "scenetype[%d]=", kInt, scene_type),
};

using Ap = tag_STRU_NAS_SEARCH_AP_PARAM;
// kMac and kQuotedInt appear in this table only. Entries are read only up to the clipped value of
// ap_number=.
constexpr AnswerItem kApItems[] = {
    NAS_ENTRY(Ap, "ap_ssid[%d]=", kText, ssid),
    NAS_ENTRY(Ap, "ap_mac[%d]=", kMac, mac),
    NAS_ENTRY(Ap, "ap_security[%d]=", kInt, security),
    NAS_ENTRY(Ap, "ap_dbm0[%d]=", kQuotedInt, dbm0),
    NAS_ENTRY(Ap, "ap_dbm1[%d]=", kQuotedInt, dbm1),
    NAS_ENTRY(Ap, "ap_channel[%d]=", kInt, channel),
    NAS_ENTRY(Ap, "ap_mode[%d]=", kInt, mode),
};

using Found = tag_STRU_NAS_SEARCH_CAMERA_ITEM;
// Entries are read up to the clipped value of searchcamertotal=.
constexpr AnswerItem kFoundCameraItems[] = {
    NAS_ENTRY(Found, "recordcameraalias[%d]=", kText, alias),
    NAS_ENTRY(Found, "recorddeviceid[%d]=", kText, deviceid),
    NAS_ENTRY(Found, "recordmac[%d]=", kText, mac),
    NAS_ENTRY(Found, "recordipaddr[%d]=", kText, ipaddr),
    NAS_ENTRY(Found, "recordport[%d]=", kInt, port),
    NAS_ENTRY(Found, "recorduser[%d]=", kText, username),
    NAS_ENTRY(Found, "recordpwd[%d]=", kText, password),
    NAS_ENTRY(Found, "recorddhcp[%d]=", kInt, dhcp_enable),
    NAS_ENTRY(Found, "recordstreamid[%d]=", kInt, streamid),
};

using Task = NasSmartPlugTaskEntry;
// Eleven int items per task, read up to the clipped value of count=.
constexpr AnswerItem kTaskItems[] = {
    NAS_ENTRY(Task, "used%d=", kInt, used),
    NAS_ENTRY(Task, "enable%d=", kInt, enable),
    NAS_ENTRY(Task, "starttime%d=", kInt, starttime),
    NAS_ENTRY(Task, "endtime%d=", kInt, endtime),
    NAS_ENTRY(Task, "mon%d=", kInt, mon),
    NAS_ENTRY(Task, "tue%d=", kInt, tue),
    NAS_ENTRY(Task, "wed%d=", kInt, wed),
    NAS_ENTRY(Task, "thu%d=", kInt, thu),
    NAS_ENTRY(Task, "fri%d=", kInt, fri),
    NAS_ENTRY(Task, "sat%d=", kInt, sat),
    NAS_ENTRY(Task, "sun%d=", kInt, sun),
};

using RecordFile = tag_STRU_NAS_RECORD_FILE;
// UnPacketRecordFileListV2 reads these one item at a time, so a single present item is enough to
// mark its entry as listed.
constexpr AnswerItem kRecordFileItems[] = {
    NAS_ENTRY(RecordFile, "record_name0[%d]=", kText, name),
    NAS_ENTRY(RecordFile, "record_channel0[%d]=", kInt, channel),
    NAS_ENTRY(RecordFile, "record_size0[%d]=", kInt, size),
    NAS_ENTRY(RecordFile, "record_alarmtype0[%d]=", kInt, alarmtype),
    NAS_ENTRY(RecordFile, "record_starttime0[%d]=", kInt, starttime),
    NAS_ENTRY(RecordFile, "record_endtime0[%d]=", kInt, endtime),
    NAS_ENTRY(RecordFile, "record_partition0[%d]=", kInt, partition),
};

using AlarmCode = tagSTRU_WVR_ALARM_DEVICE_CODE_STATUS;
// One zone's row of places, "key[zone][place]=".
#define NAS_PLACE(key, kind, field)                                                             \
  AnswerItem {                                                                                  \
    key, AnswerKind::kind, offsetof(AlarmCode, field), sizeof(AlarmCode::field), AnswerIndex::kGrid, \
        kNasAlarmPlaces, false, sizeof(AlarmCode)                                               \
  }
// The row pointer handed to Read is list[zone]. Each item carries kNasAlarmPlaces and the size of
// one AlarmCode, so it reaches that many records placed one after another from the row's start.
constexpr AnswerItem kAlarmPlaceItems[] = {
    NAS_PLACE("alarmcam[%d][%d]=", kInt, alarmCam),
    NAS_PLACE("alarmkey[%d][%d]=", kInt, alarmKey),
    NAS_PLACE("alarmptz[%d][%d]=", kInt, alarmPtz),
    NAS_PLACE("alarmlinkchnl[%d][%d]=", kInt, link_channel),
    NAS_PLACE("alarmalias[%d][%d]=", kText, alias),
    NAS_PLACE("alarmbound[%d][%d]=", kInt, alarm_bound),
};
#undef NAS_PLACE
// Offsets here are taken in the whole device list, not in a row. alarm_audio is an array of
// kNasAlarmZones elements, and zone_arming is a single int (kNone, count 1).
constexpr AnswerItem kAlarmZoneItems[] = {
    AnswerItem{"alarmaudio[%d]=", AnswerKind::kInt, offsetof(tagSTRU_WVR_ALARM_DEVICE_LIST, alarm_audio),
               sizeof(int32_t), AnswerIndex::kElement, kNasAlarmZones, false},
    AnswerItem{"zonestatus=", AnswerKind::kInt, offsetof(tagSTRU_WVR_ALARM_DEVICE_LIST, zone_arming),
               sizeof(int32_t), AnswerIndex::kNone, 1, false},
};

// A key entry is a bare int32_t, so the offset is 0 and the target is the array element itself.
constexpr AnswerItem kKeyValueItems[] = {
    AnswerItem{"keyvalue[%d]=", AnswerKind::kInt, 0, sizeof(int32_t), AnswerIndex::kEntry},
};

}  // namespace

// This wrapper and those down to UnPacketConfigResult differ only in record type and item table;
// each returns AllOrNothing's 1 or 0.
int CAPNasPacket::UnPacketLoginParam(const char* a, NasLoginParam* r) {
  return AllOrNothing(a, r, kLoginItems);
}
int CAPNasPacket::UnPacketStatusParam(const char* a, tag_STRU_NAS_STATUS_PARAM* r) {
  return AllOrNothing(a, r, kStatusItems);
}
// ntp_sync has no answer item and stays 0.
int CAPNasPacket::UnPacketDatetimeParam(const char* a, tag_STRU_NAS_DATETIME_PARAM* r) {
  return AllOrNothing(a, r, kDatetimeItems);
}
int CAPNasPacket::UnPacketPppoeParam(const char* a, NasPppoeParam* r) {
  return AllOrNothing(a, r, kPppoeItems);
}
int CAPNasPacket::UnPacketDdnsParam(const char* a, NasDdnsParam* r) {
  return AllOrNothing(a, r, kDdnsItems);
}
int CAPNasPacket::UnPacketAlarmParam(const char* a, tag_STRU_NAS_ALARM_PARAM* r) {
  return AllOrNothing(a, r, kAlarmItems);
}
int CAPNasPacket::UnPacketMailParam(const char* a, tag_STRU_NAS_MAIL_PARAM* r) {
  return AllOrNothing(a, r, kMailItems);
}
int CAPNasPacket::UnPacketFtpParam(const char* a, NasFtpParam* r) {
  return AllOrNothing(a, r, kFtpItems);
}
int CAPNasPacket::UnPacketNetworkParam(const char* a, NasNetworkParam* r) {
  return AllOrNothing(a, r, kNetworkItems);
}
int CAPNasPacket::UnPacketApWifiParam(const char* a, tag_STRU_NAS_APWIFI_PARAM* r) {
  return AllOrNothing(a, r, kApWifiItems);
}
int CAPNasPacket::UnPacketWifiParam(const char* a, tag_STRU_NAS_WIFI_PARAM* r) {
  return AllOrNothing(a, r, kWifiItems);
}
int CAPNasPacket::UnPacketFactoryParam(const char* a, NasFactoryParam* r) {
  return AllOrNothing(a, r, kFactoryItems);
}
int CAPNasPacket::UnPacketPnpServerParam(const char* a, NasPnpServerParam* r) {
  return AllOrNothing(a, r, kPnpItems);
}
int CAPNasPacket::UnPacketUserInfo(const char* a, tag_STRU_NAS_USER_INFO* r) {
  return AllOrNothing(a, r, kUserItems);
}
int CAPNasPacket::UnPacketSmartPlugRelay(const char* a, tagSmartPlugRelay* r) {
  return AllOrNothing(a, r, kRelayItems);
}
// enable has no answer item and stays 0.
int CAPNasPacket::UnPacketSmartPlugDelay(const char* a, NasSmartPlugDelayParam* r) {
  return AllOrNothing(a, r, kDelayItems);
}
int CAPNasPacket::UnPacketSmartPlugKey(const char* a, tagSmartPlugKey* r) {
  return AllOrNothing(a, r, kKeyItems);
}
int CAPNasPacket::UnPacketDirectSsid(const char* a, NasDirectSsidParam* r) {
  return AllOrNothing(a, r, kDirectSsidItems);
}
int CAPNasPacket::UnPacketAppVersion(const char* a, NasAppVersionParam* r) {
  return AllOrNothing(a, r, kAppVersionItems);
}
int CAPNasPacket::UnPacketConfigResult(const char* a, NasConfigResultParam* r) {
  return AllOrNothing(a, r, kConfigResultItems);
}

// Every one of the 36 items is read; the record needs all of them.
int CAPNasPacket::UnPacketCameraParam(const char* a, tagNasCameraParam* r) {
  // As in AllOrNothing: a null r gives 0, and r is zeroed before a null answer is refused.
  if (!r) return 0;
  memset(r, 0, sizeof(*r));
  if (!a) return 0;
  const AnswerReader text(a);
  bool all = true;
  for (int i = 0; i < kNasChannelCount; ++i) {
    // Read comes before && so every camera is still read after one has failed; with all on the
    // left, a failure would stop the reads of the cameras after it.
    all = text.Read(kCameraItems, &r->cameras[i], AnswerRead::kReadAll, i) && all;
  }
  return all ? 1 : 0;
}

// time_schedule_enable has no answer item and stays 0.
int CAPNasPacket::UnPacketRecordSchedule(const char* a, tag_STRU_NAS_RECORDSCH_PARAM* r) {
  // A null r is the only failure. Any answer, even a null one or one with missing items, returns 1
  // with the missing fields left zero.
  if (!r) return 0;
  memset(r, 0, sizeof(*r));
  if (a) AnswerReader(a).Read(kRecordScheduleItems, r, AnswerRead::kReadAll);
  return 1;
}

int CAPNasPacket::UnPacketAlarmDeviceList(const char* a, tagSTRU_WVR_ALARM_DEVICE_LIST* r) {
  if (!r) return 0;
  memset(r, 0, sizeof(*r));
  // A null answer still returns 1 with an all-zero list, unlike the counted lists, which return 0.
  if (!a) return 1;
  const AnswerReader text(a);
  for (int zone = 0; zone < kNasAlarmZones; ++zone) {
    // The zone number goes to Read as the index, and that zone's row is the base the place items'
    // offsets apply to.
    text.Read(kAlarmPlaceItems, r->list[zone], AnswerRead::kReadAll, zone);
  }
  // Read after the rows, against r itself, because these items' offsets are taken in the whole
  // list record.
  text.Read(kAlarmZoneItems, r, AnswerRead::kReadAll);
  return 1;
}

int CAPNasPacket::UnPacketChannelSceneList(const char* a, tagSTRU_WVR_CHANNEL_SCENE_LIST* r) {
  if (!r) return 0;
  memset(r, 0, sizeof(*r));
  if (!a) return 1;
  // The temporary reader lives until ReadEntries returns. The result is 1 whatever the entries
  // hold.
  ReadEntries(AnswerReader(a), r->items, kNasMaxScenes, kSceneItems);
  return 1;
}

int CAPNasPacket::UnPacketSearchApResult(const char* a, tag_STRU_NAS_SEARCH_AP_RESULT* r) {
  if (!r) return 0;
  memset(r, 0, sizeof(*r));
  if (!a) return 0;
  const AnswerReader text(a);
  // The clipped count is stored before the entries are read, so with 40 announced and a capacity
  // of 32, ap_number holds 32.
  r->ap_number = ReadCount(text, "ap_number=", kNasMaxAccessPoints);
  // A refused count returns 0 and leaves the record all zero.
  if (r->ap_number == 0) return 0;
  ReadEntries(text, r->apList, r->ap_number, kApItems);
  return 1;
}

int CAPNasPacket::UnPacketCameraSearchResult(const char* a,
                                             tag_STRU_NAS_CAMERA_SEARCH_RESULT_LIST* r) {
  if (!r) return 0;
  memset(r, 0, sizeof(*r));
  if (!a) return 0;
  const AnswerReader text(a);
  // Same pattern as the access-point list: clip to kNasMaxFoundCameras, store, then read that many
  // entries.
  r->CameraCount = ReadCount(text, "searchcamertotal=", kNasMaxFoundCameras);
  if (r->CameraCount == 0) return 0;
  ReadEntries(text, r->cameras, r->CameraCount, kFoundCameraItems);
  return 1;
}

int CAPNasPacket::UnPacketAlarmKeyList(const char* a, tagSTRU_NAS_ALARM_DEVICE_LIST* r) {
  if (!r) return 0;
  memset(r, 0, sizeof(*r));
  if (!a) return 0;
  const AnswerReader text(a);
  // count bounds both the stored total and the number of KeyValue slots written.
  r->count = ReadCount(text, "searchalarmtotal=", kNasMaxAlarmKeys);
  if (r->count == 0) return 0;
  ReadEntries(text, r->KeyValue, r->count, kKeyValueItems);
  return 1;
}

int CAPNasPacket::UnPacketSmartPlugTaskList(const char* a, NasSmartPlugTaskList* r) {
  if (!r) return 0;
  memset(r, 0, sizeof(*r));
  if (!a) return 0;
  const AnswerReader text(a);
  // A missing or non-positive count= gives 0 and no tasks are read.
  r->count = ReadCount(text, "count=", kNasMaxSmartPlugTasks);
  if (r->count == 0) return 0;
  ReadEntries(text, r->tasks, r->count, kTaskItems);
  return 1;
}

// The files are read entry by entry from one pass over the answer; the
// list holds as many files as the highest index any of their items has.
void CAPNasPacket::UnPacketRecordFileListV2(const char* answer, NasSearchRecordCallback callback,
                                            void* context) {
  // Without an answer or a callback nothing is read, and the callback is not called.
  if (!answer || !callback) return;
  const AnswerReader text(answer);
  int32_t announced = 0;
  // A missing or non-positive record_num0= logs and returns without any callback.
  if (!text.GetIntValue("record_num0=", &announced) || announced <= 0) {
    DebugPrint("%s: line:%d record count is zero.", "UnPacketRecordFileListV2", 915);
    return;
  }
  // Entries past kNasMaxRecordFiles are never read, even when more are announced.
  const int limit = std::min<int>(announced, kNasMaxRecordFiles);
  // The vector value-initializes its elements, so every file starts with all fields zero.
  std::vector<tag_STRU_NAS_RECORD_FILE> files(static_cast<size_t>(limit));
  int listed = 0;
  for (int i = 0; i < limit; ++i) {
    tag_STRU_NAS_RECORD_FILE& file = files[static_cast<size_t>(i)];
    for (const AnswerItem& item : kRecordFileItems) {
      // listed ends as one past the highest index with any item found. Example: with items present
      // for files 0, 1 and 3, listed is 4, and file 2 is reported with all fields zero.
      if (text.Read({&item, 1}, &file, AnswerRead::kReadAll, i)) listed = i + 1;
    }
  }
  // Fewer listed than announced also covers the cut to kNasMaxRecordFiles.
  if (listed < announced) {
    DebugPrint("UnPacketRecordFileListV2: %d files announced, %d listed", announced, listed);
  }
  // Files are numbered from 1 and all carry the same total. The pointer is only valid during the
  // callback, since the vector is destroyed when the function returns.
  for (int i = 0; i < listed; ++i) {
    tag_STRU_NAS_RECORD_FILE& file = files[static_cast<size_t>(i)];
    file.total = listed;
    file.number = i + 1;
    callback(&file, context);
  }
}
