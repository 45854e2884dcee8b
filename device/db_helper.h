// The local store: one SQLite file in the documents folder with the device
// list, pending deletions, messages, remembered Wi-Fi networks and the id
// generator.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "device/store_row.h"

struct sqlite3;

namespace qvt {

// Each operation builds one statement from a fixed template (the table name
// is the only text put in, and only from the store's own constants), binds
// its arguments, steps it and finalizes it.
//
// Not safe for concurrent use by itself: only GetDeviceId and GetAlarmId
// take the store's own lock. The device manager calls it under its lock.
// While closed, every operation returns its failure value without touching
// SQLite: false, -1 for ids and inserts, 0 for counts, no rows for readers.
class QVTDBHelper {
 public:
  static constexpr std::string_view kDatabaseFileName = "qvt_camera_database.sqlite";
  static constexpr std::string_view kIdGeneratorTable = "tblIdGenerator";
  static constexpr std::string_view kDeviceTable = "tblDevice";
  static constexpr std::string_view kLocalRecordTable = "tblRecord";  // never created
  static constexpr std::string_view kSnapshotTable = "tblSnapshot";   // never created
  static constexpr std::string_view kMessageTable = "tblMessage";
  static constexpr std::string_view kDelDeviceTable = "tblDelDevice";
  static constexpr std::string_view kWiFiTable = "tblWifi";

  QVTDBHelper() = default;
  // Closes the connection if the owner has not.
  ~QVTDBHelper();
  QVTDBHelper(const QVTDBHelper&) = delete;
  QVTDBHelper& operator=(const QVTDBHelper&) = delete;

  // Opens (creating it when missing) the file in the documents folder and
  // makes the schema. The file holds device passwords, so it is created with
  // mode 0600 and its folder is kept private to the user. False when a step
  // failed; the store is then closed. Opening an open store reopens it.
  bool Open();
  void Close();
  bool IsOpen() const { return db_ != nullptr; }

  // The documents folder joined with `fileName`.
  static std::filesystem::path DatabaseFilePath(std::string_view fileName);

  // Id generator: the next device id / message id, or -1 when the generator
  // row could not be written. Ids are never handed out twice.
  int32_t GetDeviceId();
  int32_t GetAlarmId();
  int32_t CurrentDeviceId() const;
  int32_t CurrentAlarmId() const;

  // ---- devices ("tblDevice")
  // The new row id, or -1.
  int32_t InsertDevice(int32_t parentId, std::string_view name, std::string_view deviceId,
                       std::string_view ip, int32_t port, std::string_view user,
                       std::string_view pwd, int32_t linkMode, int32_t deviceType);
  // True also when no row has the id.
  bool ModifyDeviceByID(int32_t parentId, std::string_view name, std::string_view deviceId,
                        std::string_view ip, int32_t port, std::string_view user,
                        std::string_view pwd, int32_t linkMode, int32_t deviceType, int32_t id);
  bool RemoveDeviceByID(int32_t id);
  // Appends "ID", "PARENT_ID", "NAME", "DID", "IP", "PORT", "USER", "PWD",
  // "LINKMODE", "DEVICE_TYPE" per row, in id order.
  void GetAllDevices(StoreRows& rows);

  // ---- pending deletions ("tblDelDevice")
  bool AddDelDevice(std::string_view name, std::string_view deviceId, std::string_view ip,
                    int32_t port, std::string_view user, std::string_view pwd, int32_t linkMode,
                    int32_t deviceType);
  // Appends "ID", "NAME", "DID", "IP", "PORT", "USER", "PWD", "LINKMODE",
  // "DEVICE_TYPE", "Count" per row.
  void GetAllDelDevice(StoreRows& rows);
  bool RemoveDelDevice(int32_t id);
  bool ModifyDelDevice(std::string_view name, std::string_view deviceId, std::string_view ip,
                       int32_t port, std::string_view user, std::string_view pwd,
                       int32_t linkMode, int32_t deviceType, int32_t id);
  bool ModifyCount(int32_t count, int32_t id);

  // ---- messages ("tblMessage")
  // Empty texts are stored as empty (NULL) values; the device name is not
  // stored. The new message id, or -1.
  int32_t InsertMessage(int32_t msgType, int32_t deviceId, int32_t subType,
                        std::string_view imagePath, std::string_view happenTime,
                        std::string_view endTime, int32_t recordSize, std::string_view remark,
                        int32_t channel, std::string_view deviceName);
  // Times take the local time of the insert; empty texts are stored as
  // empty strings; the name is not stored. The new message id, or -1.
  int32_t InsertAlarmMessage(int32_t msgType, int32_t deviceId, int32_t subType,
                             std::string_view imagePath, std::string_view remark,
                             std::string_view name);
  bool RemoveMessageByID(int32_t id);
  bool RemoveDeviceMessage(int32_t deviceId);
  bool ModifyMessageImagePath(int32_t id, std::string_view path);
  bool ModifyMessageEndTime(int32_t id, std::string_view endTime);
  bool RemoveDeviceMessage(int32_t deviceId, int32_t msgType);
  bool RemoveMessageByMsgType(int32_t msgType);
  // Removes every message whose day lies before the day `days` days before
  // today (local time).
  bool RemoveMessageByDay(int32_t days);
  // 0 also on failure.
  int32_t GetDeviceMessageCount(int32_t deviceId);
  int32_t GetDeviceMessageCountByMsgType(int32_t deviceId, int32_t msgType);

  // Message readers append "ID", "PARENT_ID" (device id), "MSG_TYPE",
  // "SUB_TYPE", "IMAGE_PATH", "HAPPEN_TIME", "END_TIME", "RECORD_SIZE",
  // "CUSTOMER_MESSAGE" and, where noted, "CHANNEL". A day is "YYYY-MM-DD"
  // or any time stamp of that day.
  // That day's messages, oldest first; with "CHANNEL".
  void GetMessage(int32_t deviceId, std::string_view day, StoreRows& rows);
  // All the device's messages, newest first; with "CHANNEL".
  void GetAllMessage(int32_t deviceId, StoreRows& rows);
  // Newest first; without "CHANNEL".
  void GetMessageByMsgType(int32_t deviceId, int32_t msgType, StoreRows& rows);
  // Oldest first; without "CHANNEL".
  void GetDeviceMessageByMsgTypeDate(int32_t deviceId, int32_t msgType, std::string_view day,
                                     StoreRows& rows);
  // One row per day, days ascending: "HAPPEN_TIME" (the day) and "COUNT".
  void GetDeviceDayGroupMessage(int32_t deviceId, int32_t msgType, StoreRows& rows);
  // Every device's messages of a type, newest first; with "CHANNEL" and
  // "DEVICENAME".
  void GetMsg(int32_t msgType, StoreRows& rows);
  // Pretty-printed JSON object {"Path", "HappenTime", "EndTime",
  // "RecordSize", "Channel"}.
  static std::string ChangeToJsonPath(std::string_view path, std::string_view happenTime,
                                      std::string_view endTime, int32_t recordSize,
                                      int32_t channel);

  // ---- Wi-Fi networks ("tblWifi")
  // Adds a row, also for a name already stored.
  bool SaveWiFi(std::string_view name, std::string_view pwd);
  // Appends "SSID", "PWD" per row.
  void GetWiFi(StoreRows& rows);
  // Sets the password of every row of that name; true also when none has it.
  bool ModifyWiFiBy(std::string_view name, std::string_view pwd);

 private:
  bool OpenDatabase(std::string_view fileName);
  bool CreateIdGeneratorTable(std::string_view table);
  bool CreateDeviceTable(std::string_view table);
  bool CreateLocalRecordTable(std::string_view table);
  bool CreateSnapshotTable(std::string_view table);
  bool CreateMessageTable(std::string_view table);
  bool CreateDelDeviceTable(std::string_view table);
  bool CreateWiFiTable(std::string_view table);
  bool InitIdGenerator();
  int32_t NextId(const char* statement, int32_t& counter, const char* prepareFailure);

  int32_t current_device_id_ = 0;
  int32_t current_alarm_id_ = 0;
  sqlite3* db_ = nullptr;
  mutable std::mutex data_lock_;  // the id hand-out only
};

}  // namespace qvt
