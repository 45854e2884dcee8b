// libFuzzer target for the local store opened on a hostile file: the input
// is the whole SQLite file. The store opens it as the app does at start,
// every reader walks its rows, then a device, a message, an alarm and a
// Wi-Fi network are written and read back, ids are drawn, old messages are
// removed, and the store closes. A store that opened must hand out rising
// ids, and a device it says it stored must read back as written.
// Built and run by tools/fuzz/run-all; the tests replay it on its seeds.
#include <cstdint>
#include <filesystem>
#include <string>

#include "device/db_helper.h"
#include "device/store_row.h"
#include "platform/core/files.h"
#include "tools/fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;
using qvt::QVTDBHelper;
using qvt::StoreRows;
namespace Key = qvt::StoreKey;

void Check(bool ok, const char* what) { qvt::fuzz::Require(ok, "store", what); }

void CheckRows(const StoreRows& rows, size_t columns) {
  for (const auto& row : rows) Check(row.size() == columns, "every row has its columns");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool placed = [] {
    qvt::AppPaths::SetDocuments(qvt::fuzz::ScratchFolder() / "Documents");
    return true;
  }();
  (void)placed;
  const fs::path file = QVTDBHelper::DatabaseFilePath(QVTDBHelper::kDatabaseFileName);
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  for (const char* suffix : {"-journal", "-wal", "-shm"}) fs::remove(file.string() + suffix, ec);
  qvt::fuzz::WriteWhole(file, data, size);

  QVTDBHelper db;
  if (!db.Open()) {
    Check(!db.IsOpen(), "a failed open leaves the store closed");
    return 0;
  }
  StoreRows rows;
  db.GetAllDevices(rows);
  CheckRows(rows, 10);
  rows.clear();
  db.GetAllDelDevice(rows);
  CheckRows(rows, 10);
  rows.clear();
  db.GetMsg(1, rows);
  CheckRows(rows, 11);
  rows.clear();
  db.GetAllMessage(1, rows);
  CheckRows(rows, 10);
  rows.clear();
  db.GetMessage(1, "2024-05-01", rows);
  db.GetMessageByMsgType(1, 1, rows);
  db.GetDeviceMessageByMsgTypeDate(1, 1, "2024-05-01 10:00:00", rows);
  rows.clear();
  db.GetDeviceDayGroupMessage(1, 1, rows);
  CheckRows(rows, 2);
  rows.clear();
  db.GetWiFi(rows);
  CheckRows(rows, 2);
  db.GetDeviceMessageCount(1);
  db.GetDeviceMessageCountByMsgType(1, 1);

  const int32_t first = db.GetDeviceId();
  const int32_t second = db.GetDeviceId();
  Check(first == -1 || second == -1 || second == first + 1, "device ids rise one by one");
  const int32_t id = db.InsertDevice(0, "garden", "ABCD-123456-EFGHI", "127.0.0.1", 81, "admin",
                                     "secret", 1, 2);
  if (id != -1) {
    Check(second == -1 || id > second, "a device id is not handed out twice");
    rows.clear();
    db.GetAllDevices(rows);
    int found = 0;
    for (const auto& row : rows) {
      if (row.Int(Key::kID) != id) continue;
      ++found;
      Check(row.Text(Key::kDid) == "ABCD-123456-EFGHI" && row.Text(Key::kPwd) == "secret" &&
                row.Int(Key::kPort) == 81 && row.Int(Key::kDeviceType) == 2,
            "a stored device reads back as written");
    }
    Check(found <= 1, "one row per device id");
    db.ModifyDeviceByID(0, "garden 2", "ABCD-123456-EFGHI", "127.0.0.2", 82, "admin", "other", 1, 2, id);
    db.RemoveDeviceByID(id);
  }
  db.AddDelDevice("old", "WXYZ-000001-ABCDE", "127.0.0.1", 80, "admin", "pw", 1, 1);
  const int32_t message = db.InsertMessage(1, 1, 0, "/pictures/a.jpg", "2024-05-01 10:00:00",
                                           "2024-05-01 10:00:05", 100, "note", 0, "garden");
  const int32_t alarm = db.InsertAlarmMessage(1, 1, 2, "", "motion", "garden");
  Check(message == -1 || alarm == -1 || alarm > message, "message ids rise");
  if (message != -1) db.ModifyMessageImagePath(message, "/pictures/b.jpg");
  db.SaveWiFi("home", "pw");
  db.ModifyWiFiBy("home", "pw2");
  db.RemoveMessageByDay(7);
  db.RemoveDeviceMessage(1, 1);
  db.Close();
  return 0;
}
