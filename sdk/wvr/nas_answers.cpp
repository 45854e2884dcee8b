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

#include "sdk/common/util.h"
#include "sdk/wvr/nas_packet.h"

namespace {

enum class Kind : uint8_t {
  kInt,        // number up to ';'
  kText,       // text in double quotes
  kQuotedInt,  // number in double quotes
  kMac,        // "xx:xx:xx:xx:xx:xx" in double quotes into six bytes
};

// How the key text of an item is completed.
enum class Index : uint8_t {
  kNone,      // the key as it stands
  kElement,   // "%d": element 0..count-1 of an array field
  kSchedule,  // "%s": schedule word sun_0 .. sat_2 of a 21-word field
  kEntry,     // "%d": the entry of a list the caller walks
};

struct Item {
  const char* key;
  Kind kind;
  uint32_t offset;  // of the field (of the first element for arrays)
  uint32_t size;    // bytes of the field (of one element for arrays)
  Index index = Index::kNone;
  uint32_t count = 1;  // elements of an array field
};

constexpr const char* kScheduleWords[kNasScheduleWords] = {
    "sun_0", "sun_1", "sun_2", "mon_0", "mon_1", "mon_2", "tue_0",
    "tue_1", "tue_2", "wed_0", "wed_1", "wed_2", "thu_0", "thu_1",
    "thu_2", "fri_0", "fri_1", "fri_2", "sat_0", "sat_1", "sat_2"};

#define NAS_INT(R, key, field) \
  Item { key, Kind::kInt, offsetof(R, field), sizeof(int32_t) }
#define NAS_TEXT(R, key, field) \
  Item { key, Kind::kText, offsetof(R, field), sizeof(R::field) }
#define NAS_ENTRY(R, key, kind, field) \
  Item { key, kind, offsetof(R, field), sizeof(R::field), Index::kEntry }
#define NAS_ARRAY(R, key, field, index)                           \
  Item {                                                          \
    key, Kind::kInt, offsetof(R, field), sizeof(int32_t), index,  \
        static_cast<uint32_t>(sizeof(R::field) / sizeof(int32_t)) \
  }

// Reads one value of an item into `field`; true when it is present.
bool ReadValue(const char* answer, const char* key, Kind kind, uint8_t* field, size_t size) {
  switch (kind) {
    case Kind::kInt: {
      int32_t value = 0;
      if (!CAPPacket::GetIntValue(answer, key, &value)) return false;
      memcpy(field, &value, sizeof(value));
      return true;
    }
    case Kind::kText:
      return CAPPacket::GetQuotedValue(answer, key, reinterpret_cast<char*>(field), size) != 0;
    case Kind::kQuotedInt: {
      char text[32] = {};
      if (!CAPPacket::GetQuotedValue(answer, key, text)) return false;
      const int32_t value = static_cast<int32_t>(strtol(text, nullptr, 10));
      memcpy(field, &value, sizeof(value));
      return true;
    }
    case Kind::kMac: {
      char text[32] = {};
      if (!CAPPacket::GetQuotedValue(answer, key, text)) return false;
      unsigned b[6] = {};
      sscanf(text, "%02x:%02x:%02x:%02x:%02x:%02x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
      for (size_t i = 0; i < 6 && i < size; ++i) field[i] = static_cast<uint8_t>(b[i]);
      return true;
    }
  }
  return false;
}

// Reads the items into the record (or entry) at `base`. With `stop_at_missing`
// the first missing item ends the walk. True when every item was present.
bool ReadItems(const char* answer, std::span<const Item> items, void* base, bool stop_at_missing,
               int entry = 0) {
  auto* bytes = static_cast<uint8_t*>(base);
  bool all = true;
  for (const Item& item : items) {
    for (uint32_t e = 0; e < item.count; ++e) {
      char key[64];
      switch (item.index) {
        case Index::kNone:
          snprintf(key, sizeof(key), "%s", item.key);
          break;
        case Index::kElement:
          snprintf(key, sizeof(key), item.key, static_cast<int>(e));
          break;
        case Index::kSchedule:
          snprintf(key, sizeof(key), item.key, kScheduleWords[e]);
          break;
        case Index::kEntry:
          snprintf(key, sizeof(key), item.key, entry);
          break;
      }
      if (!ReadValue(answer, key, item.kind, bytes + item.offset + e * item.size, item.size)) {
        all = false;
        if (stop_at_missing) return false;
      }
    }
  }
  return all;
}

template <typename R>
int AllOrNothing(const char* answer, R* r, std::span<const Item> items) {
  if (!r) return 0;
  memset(r, 0, sizeof(R));
  if (!answer) return 0;
  return ReadItems(answer, items, r, true) ? 1 : 0;
}

// The count item of a counted list: absent, zero or negative refuses the
// list; more than the record holds is cut to its capacity.
int ReadCount(const char* answer, const char* key, int capacity) {
  int32_t count = 0;
  if (!CAPPacket::GetIntValue(answer, key, &count) || count <= 0) return 0;
  if (count > capacity) {
    DebugPrint("CAPNasPacket: %s%d exceeds the %d entries of the record; cut", key, count,
               capacity);
    return capacity;
  }
  return count;
}

using Login = NasLoginParam;
constexpr Item kLoginItems[] = {
    NAS_TEXT(Login, "user=", user),
    NAS_TEXT(Login, "pwd=", pwd),
    NAS_INT(Login, "pri=", pri),
};

using Status = tag_STRU_NAS_STATUS_PARAM;
constexpr Item kStatusItems[] = {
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
    NAS_ARRAY(Status, "harddisk%dstatus=", harddiskstatus_n, Index::kElement),
    NAS_ARRAY(Status, "Partition%dsize=", partition_size, Index::kElement),
    NAS_ARRAY(Status, "cam%dstatus=", cam_status, Index::kElement),
};

using Datetime = tag_STRU_NAS_DATETIME_PARAM;
constexpr Item kDatetimeItems[] = {
    NAS_INT(Datetime, "now=", now),
    NAS_INT(Datetime, "tz=", tz),
    NAS_INT(Datetime, "ntpenable=", ntp_enable),
    NAS_TEXT(Datetime, "ntpsvr=", ntp_svr),
    NAS_INT(Datetime, "ntpinterval=", ntp_interval),
};

using Pppoe = NasPppoeParam;
constexpr Item kPppoeItems[] = {
    NAS_INT(Pppoe, "pppoeenable=", pppoeenable),
    NAS_TEXT(Pppoe, "pppoeuser=", pppoeuser),
    NAS_TEXT(Pppoe, "pppoepwd=", pppoepwd),
};

using Ddns = NasDdnsParam;
constexpr Item kDdnsItems[] = {
    NAS_INT(Ddns, "ddnsservice=", ddnsservice), NAS_TEXT(Ddns, "hostname=", hostname),
    NAS_TEXT(Ddns, "ddnsuser=", ddnsuser),      NAS_TEXT(Ddns, "ddnspwd=", ddnspwd),
    NAS_TEXT(Ddns, "ddnssvr=", ddnssvr),        NAS_INT(Ddns, "ddnsport=", ddnsport),
};

using Alarm = tag_STRU_NAS_ALARM_PARAM;
constexpr Item kAlarmItems[] = {
    NAS_INT(Alarm, "alarm_schedule_enable=", record_cover_enable),
    NAS_ARRAY(Alarm, "cameraenable%d=", cameraenable, Index::kElement),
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
    NAS_ARRAY(Alarm, "alarm_schedule_%s=", schedule, Index::kSchedule),
};

using Mail = tag_STRU_NAS_MAIL_PARAM;
constexpr Item kMailItems[] = {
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
constexpr Item kFtpItems[] = {
    NAS_TEXT(Ftp, "ftp_svr=", ftpsvr),   NAS_INT(Ftp, "ftp_port=", port),
    NAS_TEXT(Ftp, "ftp_user=", ftpuser), NAS_TEXT(Ftp, "ftp_pwd=", ftppwd),
    NAS_TEXT(Ftp, "ftp_dir=", ftpdir),   NAS_INT(Ftp, "ftp_mode=", ftpmode),
};

using Network = NasNetworkParam;
constexpr Item kNetworkItems[] = {
    NAS_TEXT(Network, "ipaddr=", ipaddr),   NAS_TEXT(Network, "mask=", mask),
    NAS_TEXT(Network, "gateway=", gateway), NAS_TEXT(Network, "dns1=", dns1),
    NAS_TEXT(Network, "dns2=", dns2),       NAS_INT(Network, "dhcpen=", dhcp),
    NAS_INT(Network, "port=", port),        NAS_INT(Network, "rtspport=", rtspport),
};

using ApWifi = tag_STRU_NAS_APWIFI_PARAM;
constexpr Item kApWifiItems[] = {
    NAS_INT(ApWifi, "apenable=", enable),    NAS_INT(ApWifi, "apencrypt=", encrypt),
    NAS_TEXT(ApWifi, "apssid=", ssid),       NAS_TEXT(ApWifi, "appsk=", psk),
    NAS_INT(ApWifi, "apchannel=", channel),  NAS_TEXT(ApWifi, "apipaddr=", ipaddr),
    NAS_TEXT(ApWifi, "apmask=", mask),       NAS_INT(ApWifi, "apmode=", mode),
    NAS_TEXT(ApWifi, "apstartip=", startip), NAS_TEXT(ApWifi, "apendip=", endip),
};

using Wifi = tag_STRU_NAS_WIFI_PARAM;
constexpr Item kWifiItems[] = {
    NAS_INT(Wifi, "wifi_enable=", enable),   NAS_TEXT(Wifi, "wifi_ssid=", ssid),
    NAS_INT(Wifi, "wifi_channel=", channel), NAS_INT(Wifi, "wifi_mode=", mode),
    NAS_INT(Wifi, "wifi_encrypt=", encrypt), NAS_TEXT(Wifi, "wifi_psk=", psk),
};

using Factory = NasFactoryParam;
constexpr Item kFactoryItems[] = {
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
constexpr Item kPnpItems[] = {
    NAS_TEXT(Pnp, "pnpserver=", pnpserver),
    NAS_INT(Pnp, "pnpport=", pnpport),
    NAS_TEXT(Pnp, "pnpuser=", pnpuser),
    NAS_TEXT(Pnp, "pnppwd=", pnppwd),
};

using Users = tag_STRU_NAS_USER_INFO;
constexpr Item kUserItems[] = {
    NAS_TEXT(Users, "user1_name=", user1), NAS_TEXT(Users, "user1_pwd=", pwd1),
    NAS_TEXT(Users, "user2_name=", user2), NAS_TEXT(Users, "user2_pwd=", pwd2),
    NAS_TEXT(Users, "user3_name=", user3), NAS_TEXT(Users, "user3_pwd=", pwd3),
};

constexpr Item kRelayItems[] = {NAS_INT(tagSmartPlugRelay, "status=", status)};
constexpr Item kDelayItems[] = {NAS_INT(NasSmartPlugDelayParam, "minute=", minute)};
constexpr Item kKeyItems[] = {NAS_TEXT(tagSmartPlugKey, "key=", key)};
constexpr Item kDirectSsidItems[] = {NAS_TEXT(NasDirectSsidParam, "direct_ssid=", direct_ssid)};
constexpr Item kAppVersionItems[] = {NAS_TEXT(NasAppVersionParam, "app_version=", app_version)};
constexpr Item kConfigResultItems[] = {NAS_INT(NasConfigResultParam, "Isconfig=", Isconfig)};

constexpr Item kCameraItems[] = {
    NAS_ENTRY(__NasCamera, "cameraalia%d=", Kind::kText, alias),
    NAS_ENTRY(__NasCamera, "cameradeviceid%d=", Kind::kText, deviceid),
    NAS_ENTRY(__NasCamera, "cameramac%d=", Kind::kText, MacAddr),
    NAS_ENTRY(__NasCamera, "camerauser%d=", Kind::kText, username),
    NAS_ENTRY(__NasCamera, "camerapwd%d=", Kind::kText, password),
    NAS_ENTRY(__NasCamera, "camerahost%d=", Kind::kText, host),
    NAS_ENTRY(__NasCamera, "cameraport%d=", Kind::kInt, port),
    NAS_ENTRY(__NasCamera, "cameradhcp%d=", Kind::kInt, dhcp_enable),
    NAS_ENTRY(__NasCamera, "camerastreamid%d=", Kind::kInt, streamid),
};

using Schedule = tag_STRU_NAS_RECORDSCH_PARAM;
constexpr Item kRecordScheduleItems[] = {
    NAS_INT(Schedule, "record_cover_enable=", cover_enable),
    NAS_INT(Schedule, "record_time_enable=", time_record_enable),
    NAS_INT(Schedule, "record_audio_enable=", audio_record_enable),
    NAS_ARRAY(Schedule, "recordcamera%d=", camera_record_enable, Index::kElement),
    NAS_INT(Schedule, "recorcameramotion=", motion_record_enable),
    NAS_INT(Schedule, "recorcameragpio=", gpio_record_enable),
    NAS_ARRAY(Schedule, "record_schedule_%s=", schedule, Index::kSchedule),
};

using Scene = tagSTRU_WVR_CHANNEL_SCENE_ITEM;
constexpr Item kSceneItems[] = {
    NAS_ENTRY(Scene, "using[%d]=", Kind::kInt, used),
    NAS_ENTRY(Scene, "bound[%d]=", Kind::kInt, bound),
    NAS_ENTRY(Scene, "type[%d]=", Kind::kInt, alertor_type),
    NAS_ENTRY(Scene, "sit[%d]=", Kind::kInt, alertor_sit),
    NAS_ENTRY(Scene, "name[%d]=", Kind::kText, name),
    NAS_ENTRY(Scene, "scenetype[%d]=", Kind::kInt, scene_type),
};

using Ap = tag_STRU_NAS_SEARCH_AP_PARAM;
constexpr Item kApItems[] = {
    NAS_ENTRY(Ap, "ap_ssid[%d]=", Kind::kText, ssid),
    NAS_ENTRY(Ap, "ap_mac[%d]=", Kind::kMac, mac),
    NAS_ENTRY(Ap, "ap_security[%d]=", Kind::kInt, security),
    NAS_ENTRY(Ap, "ap_dbm0[%d]=", Kind::kQuotedInt, dbm0),
    NAS_ENTRY(Ap, "ap_dbm1[%d]=", Kind::kQuotedInt, dbm1),
    NAS_ENTRY(Ap, "ap_channel[%d]=", Kind::kInt, channel),
    NAS_ENTRY(Ap, "ap_mode[%d]=", Kind::kInt, mode),
};

using Found = tag_STRU_NAS_SEARCH_CAMERA_ITEM;
constexpr Item kFoundCameraItems[] = {
    NAS_ENTRY(Found, "recordcameraalias[%d]=", Kind::kText, alias),
    NAS_ENTRY(Found, "recorddeviceid[%d]=", Kind::kText, deviceid),
    NAS_ENTRY(Found, "recordmac[%d]=", Kind::kText, mac),
    NAS_ENTRY(Found, "recordipaddr[%d]=", Kind::kText, ipaddr),
    NAS_ENTRY(Found, "recordport[%d]=", Kind::kInt, port),
    NAS_ENTRY(Found, "recorduser[%d]=", Kind::kText, username),
    NAS_ENTRY(Found, "recordpwd[%d]=", Kind::kText, password),
    NAS_ENTRY(Found, "recorddhcp[%d]=", Kind::kInt, dhcp_enable),
    NAS_ENTRY(Found, "recordstreamid[%d]=", Kind::kInt, streamid),
};

using Task = NasSmartPlugTaskEntry;
constexpr Item kTaskItems[] = {
    NAS_ENTRY(Task, "used%d=", Kind::kInt, used),
    NAS_ENTRY(Task, "enable%d=", Kind::kInt, enable),
    NAS_ENTRY(Task, "starttime%d=", Kind::kInt, starttime),
    NAS_ENTRY(Task, "endtime%d=", Kind::kInt, endtime),
    NAS_ENTRY(Task, "mon%d=", Kind::kInt, mon),
    NAS_ENTRY(Task, "tue%d=", Kind::kInt, tue),
    NAS_ENTRY(Task, "wed%d=", Kind::kInt, wed),
    NAS_ENTRY(Task, "thu%d=", Kind::kInt, thu),
    NAS_ENTRY(Task, "fri%d=", Kind::kInt, fri),
    NAS_ENTRY(Task, "sat%d=", Kind::kInt, sat),
    NAS_ENTRY(Task, "sun%d=", Kind::kInt, sun),
};

// CAPPacket::IsKeyChar as a table, for scans over whole answers.
class KeyChars {
 public:
  KeyChars() {
    for (int c = 0; c < 256; ++c) is_key_[c] = CAPPacket::IsKeyChar(static_cast<char>(c));
  }
  bool operator[](char c) const { return is_key_[static_cast<unsigned char>(c)]; }

 private:
  bool is_key_[256];
};

// The seven items of one record file, in answer order.
enum RecordFileItem {
  kFileName,
  kFileChannel,
  kFileSize,
  kFileAlarm,
  kFileStart,
  kFileEnd,
  kFilePartition,
  kFileItems
};
constexpr const char* kRecordFileKeys[kFileItems] = {
    "record_name0[",      "record_channel0[", "record_size0[",     "record_alarmtype0[",
    "record_starttime0[", "record_endtime0[", "record_partition0["};

// The index of a key "<prefix><digits>]" when it names one of the record
// file items, written as the recorder writes an index (no sign, no leading
// zero); -1 otherwise.
int RecordFileIndex(const char* key, size_t length, int* item) {
  for (int k = 0; k < kFileItems; ++k) {
    const size_t n = strlen(kRecordFileKeys[k]);
    if (length < n + 2 || memcmp(key, kRecordFileKeys[k], n) != 0 || key[length - 1] != ']') {
      continue;
    }
    const char* digits = key + n;
    const size_t count = length - n - 1;
    if (count > 9 || (count > 1 && digits[0] == '0')) return -1;
    int index = 0;
    for (size_t i = 0; i < count; ++i) {
      if (digits[i] < '0' || digits[i] > '9') return -1;
      index = index * 10 + (digits[i] - '0');
    }
    *item = k;
    return index;
  }
  return -1;
}

}  // namespace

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
  if (!r) return 0;
  memset(r, 0, sizeof(*r));
  if (!a) return 0;
  bool all = true;
  for (int i = 0; i < kNasChannelCount; ++i) {
    all = ReadItems(a, kCameraItems, &r->cameras[i], false, i) && all;
  }
  return all ? 1 : 0;
}

// time_schedule_enable has no answer item and stays 0.
int CAPNasPacket::UnPacketRecordSchedule(const char* a, tag_STRU_NAS_RECORDSCH_PARAM* r) {
  if (!r) return 0;
  memset(r, 0, sizeof(*r));
  if (a) ReadItems(a, kRecordScheduleItems, r, false);
  return 1;
}

int CAPNasPacket::UnPacketAlarmDeviceList(const char* a, tagSTRU_WVR_ALARM_DEVICE_LIST* r) {
  if (!r) return 0;
  memset(r, 0, sizeof(*r));
  if (!a) return 1;
  char key[64];
  for (int zone = 0; zone < kNasAlarmZones; ++zone) {
    for (int place = 0; place < kNasAlarmPlaces; ++place) {
      tagSTRU_WVR_ALARM_DEVICE_CODE_STATUS& s = r->list[zone][place];
      snprintf(key, sizeof(key), "alarmcam[%d][%d]=", zone, place);
      GetIntValue(a, key, &s.alarmCam);
      snprintf(key, sizeof(key), "alarmkey[%d][%d]=", zone, place);
      GetIntValue(a, key, &s.alarmKey);
      snprintf(key, sizeof(key), "alarmptz[%d][%d]=", zone, place);
      GetIntValue(a, key, &s.alarmPtz);
      snprintf(key, sizeof(key), "alarmlinkchnl[%d][%d]=", zone, place);
      GetIntValue(a, key, &s.link_channel);
      snprintf(key, sizeof(key), "alarmalias[%d][%d]=", zone, place);
      GetQuotedValue(a, key, s.alias);
      snprintf(key, sizeof(key), "alarmbound[%d][%d]=", zone, place);
      GetIntValue(a, key, &s.alarm_bound);
    }
    snprintf(key, sizeof(key), "alarmaudio[%d]=", zone);
    GetIntValue(a, key, &r->alarm_audio[zone]);
  }
  GetIntValue(a, "zonestatus=", &r->zone_arming);
  return 1;
}

int CAPNasPacket::UnPacketChannelSceneList(const char* a, tagSTRU_WVR_CHANNEL_SCENE_LIST* r) {
  if (!r) return 0;
  memset(r, 0, sizeof(*r));
  if (!a) return 1;
  for (int i = 0; i < kNasMaxScenes; ++i) ReadItems(a, kSceneItems, &r->items[i], false, i);
  return 1;
}

int CAPNasPacket::UnPacketSearchApResult(const char* a, tag_STRU_NAS_SEARCH_AP_RESULT* r) {
  if (!r) return 0;
  memset(r, 0, sizeof(*r));
  if (!a) return 0;
  r->ap_number = ReadCount(a, "ap_number=", kNasMaxAccessPoints);
  if (r->ap_number == 0) return 0;
  for (int i = 0; i < r->ap_number; ++i) ReadItems(a, kApItems, &r->apList[i], false, i);
  return 1;
}

int CAPNasPacket::UnPacketCameraSearchResult(const char* a,
                                             tag_STRU_NAS_CAMERA_SEARCH_RESULT_LIST* r) {
  if (!r) return 0;
  memset(r, 0, sizeof(*r));
  if (!a) return 0;
  r->CameraCount = ReadCount(a, "searchcamertotal=", kNasMaxFoundCameras);
  if (r->CameraCount == 0) return 0;
  for (int i = 0; i < r->CameraCount; ++i) {
    ReadItems(a, kFoundCameraItems, &r->cameras[i], false, i);
  }
  return 1;
}

int CAPNasPacket::UnPacketAlarmKeyList(const char* a, tagSTRU_NAS_ALARM_DEVICE_LIST* r) {
  if (!r) return 0;
  memset(r, 0, sizeof(*r));
  if (!a) return 0;
  r->count = ReadCount(a, "searchalarmtotal=", kNasMaxAlarmKeys);
  if (r->count == 0) return 0;
  char key[32];
  for (int i = 0; i < r->count; ++i) {
    snprintf(key, sizeof(key), "keyvalue[%d]=", i);
    GetIntValue(a, key, &r->KeyValue[i]);
  }
  return 1;
}

int CAPNasPacket::UnPacketSmartPlugTaskList(const char* a, NasSmartPlugTaskList* r) {
  if (!r) return 0;
  memset(r, 0, sizeof(*r));
  if (!a) return 0;
  r->count = ReadCount(a, "count=", kNasMaxSmartPlugTasks);
  if (r->count == 0) return 0;
  for (int i = 0; i < r->count; ++i) ReadItems(a, kTaskItems, &r->tasks[i], false, i);
  return 1;
}

// One pass over the answer finds where each file's items begin (the first
// place a key stands, as the extractors would find it), so a long list is
// read in time linear in the answer rather than one answer scan per item.
void CAPNasPacket::UnPacketRecordFileListV2(const char* answer, NasSearchRecordCallback callback,
                                            void* context) {
  if (!answer || !callback) return;
  int32_t announced = 0;
  if (!GetIntValue(answer, "record_num0=", &announced) || announced <= 0) {
    DebugPrint("%s: line:%d record count is zero.", "UnPacketRecordFileListV2", 915);
    return;
  }
  const int limit = std::min<int>(announced, kNasMaxRecordFiles);

  // equals[i * kFileItems + k]: the '=' after the first key of item k of
  // file i, or null.
  static const KeyChars kKey;
  std::vector<const char*> equals;
  for (const char* p = answer; *p;) {
    if (!kKey[*p]) {
      ++p;
      continue;
    }
    const char* key = p;
    while (kKey[*p]) ++p;
    if (*p != '=') continue;
    int item = 0;
    const int index = RecordFileIndex(key, static_cast<size_t>(p - key), &item);
    if (index < 0 || index >= limit) continue;
    const size_t slot = static_cast<size_t>(index) * kFileItems + static_cast<size_t>(item);
    if (slot >= equals.size())
      equals.resize((static_cast<size_t>(index) + 1) * kFileItems, nullptr);
    if (!equals[slot]) equals[slot] = p;
  }
  const int files = static_cast<int>(equals.size() / kFileItems);
  if (files < announced) {
    DebugPrint("UnPacketRecordFileListV2: %d files announced, %d listed", announced, files);
  }

  for (int i = 0; i < files; ++i) {
    tag_STRU_NAS_RECORD_FILE file = {};
    file.total = files;
    file.number = i + 1;
    const char* const* at = &equals[static_cast<size_t>(i) * kFileItems];
    int32_t* numbers[kFileItems] = {nullptr,         &file.channel, &file.size,     &file.alarmtype,
                                    &file.starttime, &file.endtime, &file.partition};
    // The extractors read the value after the first "=" they meet, and the
    // key's own '=' stands right at `at[k]`.
    for (int k = 0; k < kFileItems; ++k) {
      if (!at[k]) continue;
      if (k == kFileName) {
        GetQuotedValue(at[k], "=", file.name);
      } else {
        GetIntValue(at[k], "=", numbers[k]);
      }
    }
    callback(&file, context);
  }
}
