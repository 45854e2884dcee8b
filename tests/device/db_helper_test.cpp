// The local store: schema, id generator, every table's statements, day
// matching under different time zones and the closed-store results.
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "device/db_helper.h"
#include "device/msg.h"
#include "platform/core/files.h"
#include "store_fixture.h"

namespace {

namespace fs = std::filesystem;
using qvt::QVTDBHelper;
using qvt::StoreRow;
using qvt::StoreRows;
namespace Key = qvt::StoreKey;
using qvt_test::LocalDay;
using qvt_test::LocalTime;
using qvt_test::ScopedTimeZone;
using qvt_test::StoreTest;

std::vector<std::string_view> Keys(const StoreRow& row) {
  std::vector<std::string_view> keys;
  for (const auto& e : row.entries()) keys.push_back(e.first);
  return keys;
}

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

TEST_F(StoreTest, NewFileHasTheGoldenSchemaAndOneSeededGeneratorRow) {
  {
    // Even with nothing masked, the file and its folder stay private.
    ScopedUmask open_umask(0);
    ASSERT_TRUE(store_.Open());
  }
  // The golden file is found through QVT_SOURCE_DIR, so the comparison does not depend on the
  // folder the test runs from.
  const auto golden =
      qvt::ReadTextFile(fs::path(QVT_SOURCE_DIR) / "tests/device/store_schema.golden");
  ASSERT_TRUE(golden.has_value());
  EXPECT_EQ(Cli(".schema"), *golden);
  // Cli prints one line per row, with columns split by '|'. Here that is a single generator row
  // whose eight columns all hold 1.
  EXPECT_EQ(Cli("SELECT * FROM tblIdGenerator"), "1|1|1|1|1|1|1|1\n");
  EXPECT_EQ(store_.CurrentDeviceId(), 1);
  EXPECT_EQ(store_.CurrentAlarmId(), 1);
  // With a zero mask a new file gets whatever mode its creator asks for, so 0600 and 0700 show
  // that the store sets these modes itself.
  EXPECT_EQ(qvt_test::FileMode(DatabaseFile()), 0600u);
  EXPECT_EQ(qvt_test::FileMode(documents_), 0700u);

  // A second open loads the counters and writes nothing.
  EXPECT_EQ(store_.InsertDevice(0, "a", "ABC-000001-XYZ", "", 0, "admin", "", 1, 0), 1);
  // Alarm ids come from a counter of their own, so the first alarm is also 1 although a device has
  // already taken device id 1.
  EXPECT_EQ(store_.InsertAlarmMessage(0, 1, 32, "", "", "a"), 1);
  store_.Close();
  // A default-constructed helper opens the same file as store_. After one device and one alarm,
  // both counters read back as the next id to hand out, 2.
  QVTDBHelper again;
  ASSERT_TRUE(again.Open());
  EXPECT_EQ(again.CurrentDeviceId(), 2);
  EXPECT_EQ(again.CurrentAlarmId(), 2);
  // There is still only one generator row: the reopen read the counters and seeded nothing.
  EXPECT_EQ(Cli("SELECT count(*) FROM tblIdGenerator"), "1\n");
  EXPECT_EQ(Cli(".schema"), *golden);
  again.Close();
}

// The folder is left at 0755 and the database is pre-created as a zero-length file at 0644. Open
// must tighten both, not only set modes on files it creates.
TEST_F(StoreTest, AnExistingLooseFileAndFolderAreMadePrivate) {
  ASSERT_TRUE(qvt::CreateFolder(documents_));
  ASSERT_EQ(::chmod(documents_.c_str(), 0755), 0);
  ASSERT_TRUE(qvt::WriteFileAtomically(DatabaseFile(), std::string_view(), nullptr, 0644));
  ASSERT_TRUE(store_.Open());
  EXPECT_EQ(qvt_test::FileMode(DatabaseFile()), 0600u);
  EXPECT_EQ(qvt_test::FileMode(documents_), 0700u);
}

// Ids are handed out from the stored counters, not taken from the tables, so a removed id leaves a
// gap that is never filled.
TEST_F(StoreTest, IdsComeFromTheGeneratorAndAreNeverReused) {
  ASSERT_TRUE(store_.Open());
  EXPECT_EQ(store_.InsertDevice(0, "one", "A-000001-B", "", 0, "", "", 1, 0), 1);
  EXPECT_EQ(store_.InsertDevice(0, "two", "A-000002-B", "", 0, "", "", 1, 0), 2);
  EXPECT_EQ(store_.InsertDevice(0, "three", "A-000003-B", "", 0, "", "", 1, 0), 3);
  EXPECT_TRUE(store_.RemoveDeviceByID(2));
  // Device 2 was removed, yet the next device gets 4, not 2.
  EXPECT_EQ(store_.InsertDevice(0, "four", "A-000004-B", "", 0, "", "", 1, 0), 4);

  // Every kind of message shares one sequence, apart from the devices'.
  EXPECT_EQ(store_.InsertAlarmMessage(qvt::kMsgAlarm, 1, 32, "", "", "one"), 1);
  // The snapshot takes 2 after the alarm's 1, so alarms and other messages draw from the same
  // counter.
  EXPECT_EQ(store_.InsertMessage(qvt::kMsgSnapshot, 1, -1, "1/d/Snapshot-x.jpg", "", "", 0, "", 0,
                                 "one"),
            2);
  // The generator holds the next id of each sequence. Devices 1 to 4 were handed out, so it holds
  // 5; messages 1 and 2 were handed out, so it holds 3.
  EXPECT_EQ(Cli("SELECT device_id, alarm_id FROM tblIdGenerator"), "5|3\n");

  store_.Close();
  // After reopening, the counters come from the table. Device ids carry on at 5 and GetDeviceId
  // then reports 6, while GetAlarmId stays at 3 because no message was added.
  ASSERT_TRUE(store_.Open());
  EXPECT_EQ(store_.InsertDevice(0, "five", "A-000005-B", "", 0, "", "", 1, 0), 5);
  EXPECT_EQ(store_.GetAlarmId(), 3);
  EXPECT_EQ(store_.GetDeviceId(), 6);
}

// With the generator table dropped no id can be taken. Every insert returns -1, and neither the
// in-memory counters nor the device and message tables change.
TEST_F(StoreTest, AFailedIdHandOutWritesNoRow) {
  ASSERT_TRUE(store_.Open());
  EXPECT_EQ(Cli("DROP TABLE tblIdGenerator"), "");
  EXPECT_EQ(store_.InsertDevice(0, "x", "A-000001-B", "", 0, "", "", 1, 0), -1);
  EXPECT_EQ(store_.InsertAlarmMessage(0, 1, 32, "", "", ""), -1);
  EXPECT_EQ(store_.InsertMessage(1, 1, -1, "p", "", "", 0, "", 0, ""), -1);
  EXPECT_EQ(store_.CurrentDeviceId(), 1);
  EXPECT_EQ(store_.CurrentAlarmId(), 1);
  EXPECT_EQ(Cli("SELECT (SELECT count(*) FROM tblDevice) + (SELECT count(*) FROM tblMessage)"),
            "0\n");
}

TEST_F(StoreTest, AClosedStoreReturnsTheFailureValues) {
  // A store that was never opened, and one whose open failed: the documents
  // "folder" is a file.
  QVTDBHelper failed;
  ASSERT_TRUE(qvt::WriteFileAtomically(documents_, std::string_view("not a folder")));
  EXPECT_FALSE(failed.Open());
  EXPECT_FALSE(failed.IsOpen());

  // Both stores must give failure values without touching a file: -1 for ids and inserts, 0 for
  // counts, false for changes, and no rows from readers.
  for (QVTDBHelper* store : {&store_, &failed}) {
    EXPECT_EQ(store->GetDeviceId(), -1);
    EXPECT_EQ(store->GetAlarmId(), -1);
    EXPECT_EQ(store->InsertDevice(0, "n", "d", "i", 1, "u", "p", 1, 0), -1);
    EXPECT_EQ(store->InsertMessage(0, 1, 1, "p", "h", "e", 0, "r", 0, "n"), -1);
    EXPECT_EQ(store->InsertAlarmMessage(0, 1, 1, "p", "r", "n"), -1);
    EXPECT_EQ(store->GetDeviceMessageCount(1), 0);
    EXPECT_EQ(store->GetDeviceMessageCountByMsgType(1, 0), 0);
    const std::vector<std::function<bool()>> flags = {
        [&] { return store->ModifyDeviceByID(0, "n", "d", "i", 1, "u", "p", 1, 0, 1); },
        [&] { return store->RemoveDeviceByID(1); },
        [&] { return store->AddDelDevice("n", "d", "i", 1, "u", "p", 1, 0); },
        [&] { return store->RemoveDelDevice(1); },
        [&] { return store->ModifyDelDevice("n", "d", "i", 1, "u", "p", 1, 0, 1); },
        [&] { return store->ModifyCount(1, 1); },
        [&] { return store->RemoveMessageByID(1); },
        [&] { return store->RemoveDeviceMessage(1); },
        [&] { return store->ModifyMessageImagePath(1, "p"); },
        [&] { return store->RemoveDeviceMessage(1, 0); },
        [&] { return store->RemoveMessageByMsgType(0); },
        [&] { return store->RemoveMessageByDay(1); },
        [&] { return store->SaveWiFi("n", "p"); },
        [&] { return store->ModifyWiFiBy("n", "p"); },
    };
    // The index in the message names which entry of flags did not return false.
    for (size_t i = 0; i < flags.size(); ++i) EXPECT_FALSE(flags[i]()) << "operation " << i;
    // Every reader appends into the one vector, so an empty vector afterwards shows that none of
    // them added a row.
    StoreRows rows;
    store->GetAllDevices(rows);
    store->GetAllDelDevice(rows);
    store->GetMessage(1, "2024-01-01", rows);
    store->GetAllMessage(1, rows);
    store->GetMessageByMsgType(1, 0, rows);
    store->GetDeviceMessageByMsgTypeDate(1, 0, "2024-01-01", rows);
    store->GetDeviceDayGroupMessage(1, 0, rows);
    store->GetMsg(0, rows);
    store->GetWiFi(rows);
    EXPECT_TRUE(rows.empty());
  }

  // Closing an open store brings the same results.
  ASSERT_TRUE(fs::remove(documents_));
  ASSERT_TRUE(store_.Open());
  store_.Close();
  // After Close, the insert and the WiFi save fail the same way as on a store that was never
  // opened.
  EXPECT_EQ(store_.InsertDevice(0, "n", "d", "i", 1, "u", "p", 1, 0), -1);
  EXPECT_FALSE(store_.SaveWiFi("n", "p"));
}

TEST_F(StoreTest, DeviceRowsRoundTripWithBoundTexts) {
  ASSERT_TRUE(store_.Open());
  // Quotes and statement text in values are stored as they are.
  const std::string name = "Hall'); DROP TABLE tblDevice;--";
  ASSERT_EQ(store_.InsertDevice(0, name, "ABCD-123456-WXYZ", "127.0.0.1", 81, "admin", "p'w\"d", 1,
                                21),
            1);
  // A device whose texts are all empty still gets the next id, 2.
  ASSERT_EQ(store_.InsertDevice(0, "", "", "", 0, "", "", 0, 7), 2);

  StoreRows rows;
  store_.GetAllDevices(rows);
  ASSERT_EQ(rows.size(), 2u);
  // Ten keys in this fixed order. The key order of each reader is part of what callers receive, so
  // it is checked exactly.
  EXPECT_EQ(Keys(rows[0]), (std::vector<std::string_view>{"ID", "PARENT_ID", "NAME", "DID", "IP",
                                                          "PORT", "USER", "PWD", "LINKMODE",
                                                          "DEVICE_TYPE"}));
  EXPECT_EQ(rows[0].Int(Key::kID), 1);
  // The name comes back exactly, quote and statement text included, and the read itself shows
  // tblDevice still exists.
  EXPECT_EQ(rows[0].Text(Key::kName), name);
  EXPECT_EQ(rows[0].Text(Key::kDid), "ABCD-123456-WXYZ");
  EXPECT_EQ(rows[0].Text(Key::kIp), "127.0.0.1");
  EXPECT_EQ(rows[0].Int(Key::kPort), 81);
  EXPECT_EQ(rows[0].Text(Key::kUser), "admin");
  EXPECT_EQ(rows[0].Text(Key::kPwd), "p'w\"d");
  EXPECT_EQ(rows[0].Int(Key::kLinkMode), 1);
  EXPECT_EQ(rows[0].Int(Key::kDeviceType), 21);
  // Empty texts are strings, never missing entries; a type without a device
  // object stays stored.
  ASSERT_NE(rows[1].Find(Key::kName), nullptr);
  EXPECT_TRUE(std::holds_alternative<std::string>(*rows[1].Find(Key::kName)));
  EXPECT_EQ(rows[1].Int(Key::kDeviceType), 7);

  // The parent id comes first in the arguments and lands in its column.
  EXPECT_TRUE(store_.ModifyDeviceByID(5, "Yard", "ABCD-123456-WXYZ", "127.0.0.2", 82, "u", "p", 0,
                                      9, 1));
  // The last argument is the id to change. No device has id 99, yet the call reports success, and
  // the size check below shows it added no row.
  EXPECT_TRUE(store_.ModifyDeviceByID(0, "none", "", "", 0, "", "", 0, 0, 99));
  rows.clear();
  store_.GetAllDevices(rows);
  // Device 1 was changed: its parent id is now 5, taken from the first argument.
  EXPECT_EQ(rows[0].Int(Key::kParentId), 5);
  EXPECT_EQ(rows[0].Text(Key::kName), "Yard");
  EXPECT_EQ(rows[0].Text(Key::kIp), "127.0.0.2");
  EXPECT_EQ(rows[0].Int(Key::kPort), 82);
  EXPECT_EQ(rows[0].Int(Key::kLinkMode), 0);
  EXPECT_EQ(rows[0].Int(Key::kDeviceType), 9);
  EXPECT_EQ(rows.size(), 2u);

  // Removing id 1 leaves only the all-empty device, id 2.
  EXPECT_TRUE(store_.RemoveDeviceByID(1));
  rows.clear();
  store_.GetAllDevices(rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Int(Key::kID), 2);
}

TEST_F(StoreTest, RowsReadByColumnNameWhateverTheFilesColumnOrder) {
  // A file made by another version: tblDevice with one more column and its
  // columns in another order, tblMessage with a column of its own in front
  // and none for bak1 (which only the reader over all devices reads).
  ASSERT_TRUE(qvt::CreateFolder(documents_));
  ASSERT_EQ(Cli("CREATE TABLE tblDevice(note text, pwd text, ID INTEGER PRIMARY KEY, user text, name text, "
                "device_type int, deviceid text, ip text, port int, link_mode int, parentid int);"
                "INSERT INTO tblDevice(note, pwd, ID, user, name, device_type, deviceid, ip, port, link_mode, "
                "parentid) VALUES('left by an older app', 's3cret', 7, 'admin', 'Porch', 1, 'ABCD-000007-WXYZ', "
                "'127.0.0.7', 81, 1, 0);"
                "CREATE TABLE tblMessage(flags int, ID INTEGER PRIMARY KEY, msg text, channel int, device_id int, "
                "msg_type int, sub_type int, picpath text, happen_time TimeStamp, end_time TimeStamp, "
                "record_size int);"
                "CREATE TABLE tblDelDevice(count int, ID INTEGER PRIMARY KEY AUTOINCREMENT, pwd text, user text, "
                "name text, deviceid text, ip text, port int, link_mode int, device_type int);"
                "CREATE TABLE tblWifi(password text, extra int, name text, ID INTEGER PRIMARY KEY AUTOINCREMENT);"),
            "");
  // Open keeps these pre-built tables as they are, and the first new device still gets id 1 from
  // the generator.
  ASSERT_TRUE(store_.Open());
  // This version's writes name their columns too.
  ASSERT_EQ(store_.InsertDevice(0, "Yard", "ABCD-000008-WXYZ", "127.0.0.8", 82, "boss", "pw 8", 0, 21), 1);
  ASSERT_GT(store_.InsertMessage(qvt::kMsgLocalRecord, 1, -1, "1/2024-03-05/LocalRecord-a.mp4",
                                 "2024-03-05 12:00:00", "2024-03-05 12:05:00", 0, "remark", 3, "cam"),
            0);
  ASSERT_TRUE(store_.AddDelDevice("gone", "ABCD-000009-WXYZ", "", 0, "u9", "p9", 1, 0));
  ASSERT_TRUE(store_.SaveWiFi("LoopNet", "wifi pw"));

  StoreRows rows;
  store_.GetAllDevices(rows);
  ASSERT_EQ(rows.size(), 2u);
  // The expected values cover the row written through the store and the row already in the file
  // under its own id, 7.
  struct Expected {
    int id;
    std::string name, did, ip, user, pwd;
    int port, link_mode, type;
  };
  const Expected expected[] = {{1, "Yard", "ABCD-000008-WXYZ", "127.0.0.8", "boss", "pw 8", 82, 0, 21},
                               {7, "Porch", "ABCD-000007-WXYZ", "127.0.0.7", "admin", "s3cret", 81, 1, 1}};
  for (const Expected& e : expected) {
    // Rows are matched by id rather than by position, so the test makes no assumption about the
    // order GetAllDevices returns.
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const StoreRow& r) { return r.Int(Key::kID) == e.id; });
    ASSERT_NE(row, rows.end()) << e.id;
    // Both rows give the same ten keys in the same order although the file's columns are arranged
    // differently, which shows values are read by column name.
    EXPECT_EQ(Keys(*row), (std::vector<std::string_view>{"ID", "PARENT_ID", "NAME", "DID", "IP", "PORT", "USER",
                                                         "PWD", "LINKMODE", "DEVICE_TYPE"}));
    EXPECT_EQ(row->Text(Key::kName), e.name);
    EXPECT_EQ(row->Text(Key::kDid), e.did);
    EXPECT_EQ(row->Text(Key::kIp), e.ip);
    EXPECT_EQ(row->Text(Key::kUser), e.user);
    EXPECT_EQ(row->Text(Key::kPwd), e.pwd);
    EXPECT_EQ(row->Int(Key::kPort), e.port);
    EXPECT_EQ(row->Int(Key::kLinkMode), e.link_mode);
    EXPECT_EQ(row->Int(Key::kDeviceType), e.type);
  }

  rows.clear();
  store_.GetAllMessage(1, rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Int(Key::kMsgType), qvt::kMsgLocalRecord);
  EXPECT_EQ(rows[0].Text(Key::kImagePath), "1/2024-03-05/LocalRecord-a.mp4");
  EXPECT_EQ(rows[0].Text(Key::kHappenTime), "2024-03-05 12:00:00");
  EXPECT_EQ(rows[0].Text(Key::kEndTime), "2024-03-05 12:05:00");
  EXPECT_EQ(rows[0].Text(Key::kCustomerMessage), "remark");
  EXPECT_EQ(rows[0].Int(Key::kChannel), 3);
  rows.clear();
  store_.GetMsg(qvt::kMsgLocalRecord, rows);
  ASSERT_EQ(rows.size(), 1u);
  // GetMsg still yields eleven entries even though the file lacks one of the columns it reads.
  EXPECT_EQ(rows[0].size(), 11u);
  EXPECT_EQ(rows[0].Text(Key::kDeviceName), "") << "a column the file lacks reads empty";
  EXPECT_EQ(rows[0].Text(Key::kImagePath), "1/2024-03-05/LocalRecord-a.mp4");

  rows.clear();
  // The pending-deletion table was also built with reordered columns and count first, yet each
  // value lands under the right key.
  store_.GetAllDelDevice(rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Text(Key::kName), "gone");
  EXPECT_EQ(rows[0].Text(Key::kUser), "u9");
  EXPECT_EQ(rows[0].Text(Key::kPwd), "p9");
  EXPECT_EQ(rows[0].Int(Key::kLinkMode), 1);

  rows.clear();
  // The WiFi row is read by name as well, so the file's extra column is skipped.
  store_.GetWiFi(rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Text(Key::kSsid), "LoopNet");
  EXPECT_EQ(rows[0].Text(Key::kPwd), "wifi pw");
}

// Pending deletions have their own table and ids. Each row carries a Count entry kept apart from
// the device fields.
TEST_F(StoreTest, PendingDeletionsKeepTheirCountApart) {
  ASSERT_TRUE(store_.Open());
  ASSERT_TRUE(store_.AddDelDevice("cam", "A-000001-B", "127.0.0.1", 80, "admin", "pw", 1, 0));
  ASSERT_TRUE(store_.AddDelDevice("wvr", "A-000002-B", "", 0, "admin", "", 1, 1));
  StoreRows rows;
  store_.GetAllDelDevice(rows);
  ASSERT_EQ(rows.size(), 2u);
  // The keys are the device fields of GetAllDevices without PARENT_ID, with Count added last.
  EXPECT_EQ(Keys(rows[0]), (std::vector<std::string_view>{"ID", "NAME", "DID", "IP", "PORT", "USER",
                                                          "PWD", "LINKMODE", "DEVICE_TYPE",
                                                          "Count"}));
  EXPECT_EQ(rows[0].Int(Key::kID), 1);
  EXPECT_EQ(rows[1].Int(Key::kID), 2);
  // AddDelDevice leaves count unset. Int reads the null as 0, while the stored column stays null,
  // as the next line checks.
  EXPECT_EQ(rows[0].Int(Key::kCount), 0);
  EXPECT_EQ(Cli("SELECT typeof(count) FROM tblDelDevice WHERE ID=1"), "null\n");

  // ModifyCount takes the count first and the id second, so id 1 gets count 3.
  EXPECT_TRUE(store_.ModifyCount(3, 1));
  // As with devices, the last argument is the id, here 1.
  EXPECT_TRUE(store_.ModifyDelDevice("cam2", "A-000009-B", "127.0.0.9", 90, "u", "p", 0, 5, 1));
  rows.clear();
  store_.GetAllDelDevice(rows);
  EXPECT_EQ(rows[0].Int(Key::kCount), 3);
  EXPECT_EQ(rows[0].Text(Key::kName), "cam2");
  EXPECT_EQ(rows[0].Text(Key::kDid), "A-000009-B");
  EXPECT_EQ(rows[0].Int(Key::kPort), 90);
  EXPECT_EQ(rows[0].Int(Key::kDeviceType), 5);

  EXPECT_TRUE(store_.RemoveDelDevice(1));
  // AUTOINCREMENT: a removed pending id is not handed out again.
  ASSERT_TRUE(store_.AddDelDevice("again", "A-000003-B", "", 0, "", "", 1, 0));
  rows.clear();
  store_.GetAllDelDevice(rows);
  ASSERT_EQ(rows.size(), 2u);
  // After id 1 is removed the new row gets 3, and rows come back in id order: 2, then 3.
  EXPECT_EQ(rows[0].Int(Key::kID), 2);
  EXPECT_EQ(rows[1].Int(Key::kID), 3);
}

// Each message reader has its own sort order and key set. Four messages on two devices, inserted
// out of time order, show the differences.
TEST_F(StoreTest, MessageReadersOrderAndKeys) {
  ASSERT_TRUE(store_.Open());
  const std::string day = "2024-03-05";
  // Inserted out of time order, on two devices.
  ASSERT_EQ(store_.InsertMessage(qvt::kMsgLocalRecord, 1, -1, "1/2024-03-05/LocalRecord-b.mp4",
                                 day + " 12:00:00", day + " 12:05:00", 0, "", 3, "cam"),
            1);
  ASSERT_EQ(store_.InsertMessage(qvt::kMsgRemoteRecord, 1, 7, "rec_0001.h264", day + " 08:00:00",
                                 day + " 08:10:00", 4096, "remark", 2, "cam"),
            2);
  // This recording starts on the 4th and ends on the 5th. The readers below place it by its start.
  ASSERT_EQ(store_.InsertMessage(qvt::kMsgLocalRecord, 1, -1, "1/2024-03-04/LocalRecord-a.mp4",
                                 "2024-03-04 23:59:59", "2024-03-05 00:00:10", 0, "", 0, "cam"),
            3);
  ASSERT_EQ(store_.InsertMessage(qvt::kMsgLocalRecord, 2, -1, "2/x.mp4", day + " 09:00:00",
                                 day + " 09:01:00", 0, "", 0, "other"),
            4);

  StoreRows rows;
  store_.GetAllMessage(1, rows);
  // Only device 1's three messages come back, whatever their type.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(Keys(rows[0]),
            (std::vector<std::string_view>{"ID", "PARENT_ID", "MSG_TYPE", "SUB_TYPE", "IMAGE_PATH",
                                           "HAPPEN_TIME", "END_TIME", "RECORD_SIZE",
                                           "CUSTOMER_MESSAGE", "CHANNEL"}));
  EXPECT_EQ(rows[0].Int(Key::kID), 1);  // newest first
  EXPECT_EQ(rows[1].Int(Key::kID), 2);
  // Id 3 started on the 4th at 23:59:59, so it comes last although it ended on the 5th.
  EXPECT_EQ(rows[2].Int(Key::kID), 3);
  EXPECT_EQ(rows[1].Int(Key::kParentId), 1);
  EXPECT_EQ(rows[1].Int(Key::kMsgType), qvt::kMsgRemoteRecord);
  EXPECT_EQ(rows[1].Int(Key::kSubType), 7);
  EXPECT_EQ(rows[1].Text(Key::kImagePath), "rec_0001.h264");
  EXPECT_EQ(rows[1].Text(Key::kHappenTime), day + " 08:00:00");
  EXPECT_EQ(rows[1].Text(Key::kEndTime), day + " 08:10:00");
  EXPECT_EQ(rows[1].Int(Key::kRecordSize), 4096);
  EXPECT_EQ(rows[1].Text(Key::kCustomerMessage), "remark");
  EXPECT_EQ(rows[1].Int(Key::kChannel), 2);
  // An empty remark is stored as an empty value and reads as "".
  EXPECT_EQ(Cli("SELECT typeof(msg) FROM tblMessage WHERE ID=1"), "null\n");
  EXPECT_EQ(rows[0].Text(Key::kCustomerMessage), "");

  // The day's messages, oldest first; a full time stamp names the same day.
  for (const std::string& asked : {day, day + " 17:30:00"}) {
    rows.clear();
    // Both forms select ids 1 and 2, which start on the 5th, with the 08:00 message first. Id 3 is
    // left out even though it ends on the 5th.
    store_.GetMessage(1, asked, rows);
    ASSERT_EQ(rows.size(), 2u) << asked;
    EXPECT_EQ(rows[0].Int(Key::kID), 2);
    EXPECT_EQ(rows[1].Int(Key::kID), 1);
  }

  rows.clear();
  // Of device 1's messages only ids 1 and 3 are local records, and id 1, the newer, comes first.
  store_.GetMessageByMsgType(1, qvt::kMsgLocalRecord, rows);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Int(Key::kID), 1);
  // This reader leaves CHANNEL out, giving nine entries instead of GetAllMessage's ten.
  EXPECT_FALSE(rows[0].Has(Key::kChannel));
  EXPECT_EQ(rows[0].size(), 9u);

  rows.clear();
  // Only the date part of the time stamp counts. It names the 4th, which holds id 3 alone.
  store_.GetDeviceMessageByMsgTypeDate(1, qvt::kMsgLocalRecord, "2024-03-04 10:00:00", rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Int(Key::kID), 3);
  EXPECT_FALSE(rows[0].Has(Key::kChannel));

  rows.clear();
  store_.GetMsg(qvt::kMsgLocalRecord, rows);  // every device, newest first
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].Int(Key::kID), 1);
  // Id 4 belongs to device 2 and started at 09:00 on the 5th, so it falls between device 1's two
  // local records.
  EXPECT_EQ(rows[1].Int(Key::kID), 4);
  EXPECT_EQ(rows[2].Int(Key::kID), 3);
  EXPECT_EQ(rows[1].Int(Key::kChannel), 0);
  EXPECT_EQ(rows[1].Text(Key::kDeviceName), "");  // the name is never stored
  // Eleven entries, one more than GetAllMessage gives.
  EXPECT_EQ(rows[1].size(), 11u);

  EXPECT_EQ(store_.GetDeviceMessageCount(1), 3);
  // A device with no messages counts 0, not -1.
  EXPECT_EQ(store_.GetDeviceMessageCount(3), 0);
  EXPECT_EQ(store_.GetDeviceMessageCountByMsgType(1, qvt::kMsgLocalRecord), 2);

  EXPECT_TRUE(store_.ModifyMessageImagePath(2, "renamed"));
  EXPECT_EQ(Cli("SELECT picpath FROM tblMessage WHERE ID=2"), "renamed\n");
  // Only device 1's remote record, id 2, is removed; its two local records remain.
  EXPECT_TRUE(store_.RemoveDeviceMessage(1, qvt::kMsgRemoteRecord));
  EXPECT_EQ(store_.GetDeviceMessageCount(1), 2);
  // Local records are removed on every device, ids 1, 3 and 4, which empties the table.
  EXPECT_TRUE(store_.RemoveMessageByMsgType(qvt::kMsgLocalRecord));
  EXPECT_EQ(Cli("SELECT count(*) FROM tblMessage"), "0\n");
}

TEST_F(StoreTest, AnEmptyStartMatchesNoDayAndGroupsUnderAnEmptyDay) {
  ASSERT_TRUE(store_.Open());
  ASSERT_EQ(store_.InsertMessage(qvt::kMsgLocalRecord, 1, -1, "", "", "", 0, "", 0, ""), 1);
  // An empty start time and an empty path are stored as null, not as empty text.
  EXPECT_EQ(Cli("SELECT typeof(happen_time), typeof(picpath) FROM tblMessage"), "null|null\n");
  StoreRows rows;
  store_.GetMessage(1, LocalDay(), rows);
  // Neither today's date nor an empty day text matches a null start, so rows is still empty when
  // the group query runs.
  store_.GetMessage(1, "", rows);
  EXPECT_TRUE(rows.empty());
  store_.GetDeviceDayGroupMessage(1, qvt::kMsgLocalRecord, rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Text(Key::kHappenTime), "");
  // The null start forms its own group, read as "", holding one message.
  EXPECT_EQ(rows[0].Int(Key::kDayCount), 1);
  rows.clear();
  store_.GetAllMessage(1, rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Text(Key::kHappenTime), "");
  // GetAllMessage still lists the message, with its null texts read as "".
  EXPECT_EQ(rows[0].Text(Key::kImagePath), "");
}

// Days are the phone's local days, whatever its zone: UTC, a zone ahead of
// UTC by 14 hours and one behind by 11 (at any moment at least one of the
// two has another date than UTC).
class StoreDayTest : public StoreTest, public ::testing::WithParamInterface<const char*> {};

// The same checks run in each zone, so the day boundaries the store uses must match the local days
// the test computes.
TEST_P(StoreDayTest, DayQueriesGroupsAndRemovalFollowTheLocalDay) {
  ScopedTimeZone zone(GetParam());
  ASSERT_TRUE(store_.Open());

  // An alarm takes the local time of the insert.
  const std::string before = LocalTime("%Y-%m-%d %H:%M:%S");
  ASSERT_EQ(store_.InsertAlarmMessage(qvt::kMsgAlarm, 1, 32, "", "", "cam"), 1);
  const std::string after = LocalTime("%Y-%m-%d %H:%M:%S");
  StoreRows rows;
  store_.GetAllMessage(1, rows);
  ASSERT_EQ(rows.size(), 1u);
  const std::string happen = rows[0].Text(Key::kHappenTime);
  EXPECT_GE(happen, before);
  EXPECT_LE(happen, after);
  // An alarm's end time equals its start time.
  EXPECT_EQ(rows[0].Text(Key::kEndTime), happen);
  EXPECT_EQ(rows[0].Text(Key::kImagePath), "");
  // An empty path from InsertMessage is stored as null, but the alarm's empty path is stored as
  // empty text.
  EXPECT_EQ(Cli("SELECT typeof(picpath) FROM tblMessage WHERE ID=1"), "text\n");

  const std::string today = LocalDay();
  rows.clear();
  store_.GetMessage(1, today, rows);
  EXPECT_EQ(rows.size(), 1u);
  rows.clear();
  // A midnight time still names today, because only the date part selects.
  store_.GetDeviceMessageByMsgTypeDate(1, qvt::kMsgAlarm, today + " 00:00:00", rows);
  EXPECT_EQ(rows.size(), 1u);

  // Recordings on earlier local days, given as texts.
  const auto at = [](int days, const char* time) { return LocalDay(days) + " " + time; };
  // "a" starts a second before midnight yesterday and ends today, so it counts under yesterday.
  ASSERT_GT(store_.InsertMessage(2, 1, -1, "a", at(-1, "23:59:59"), at(0, "00:00:30"), 0, "", 0, ""), 0);
  ASSERT_GT(store_.InsertMessage(2, 1, -1, "b", at(-1, "00:00:00"), at(-1, "00:01:00"), 0, "", 0, ""), 0);
  ASSERT_GT(store_.InsertMessage(2, 1, -1, "c", at(-2, "00:00:00"), at(-2, "00:01:00"), 0, "", 0, ""), 0);
  // "d" runs from three days ago into two days ago and belongs to the earlier day.
  ASSERT_GT(store_.InsertMessage(2, 1, -1, "d", at(-3, "23:59:59"), at(-2, "00:00:10"), 0, "", 0, ""), 0);
  ASSERT_GT(store_.InsertMessage(2, 1, -1, "e", at(0, "00:00:00"), at(0, "00:00:10"), 0, "", 0, ""), 0);

  rows.clear();
  store_.GetDeviceDayGroupMessage(1, qvt::kMsgLocalRecord, rows);
  // Four days result: "d" alone, "c" alone, "a" and "b" together, "e" alone. The alarm has another
  // type and is not counted.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(Keys(rows[0]), (std::vector<std::string_view>{"HAPPEN_TIME", "COUNT"}));
  // Groups come oldest day first, each with that day's message count.
  const std::vector<std::pair<std::string, int>> expected = {
      {LocalDay(-3), 1}, {LocalDay(-2), 1}, {LocalDay(-1), 2}, {today, 1}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(rows[i].Text(Key::kHappenTime), expected[i].first) << i;
    EXPECT_EQ(rows[i].Int(Key::kDayCount), expected[i].second) << i;
  }
  rows.clear();
  // Yesterday's local records are "b" at 00:00:00 and "a" at 23:59:59, returned in that order.
  store_.GetDeviceMessageByMsgTypeDate(1, qvt::kMsgLocalRecord, LocalDay(-1), rows);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Text(Key::kImagePath), "b");  // oldest first
  EXPECT_EQ(rows[1].Text(Key::kImagePath), "a");

  // Everything before the day two days ago goes: "d" only.
  EXPECT_TRUE(store_.RemoveMessageByDay(2));
  // "c" starts exactly at midnight two days ago and is kept, so the cut falls at the start of that
  // local day; "d" started before it and is gone.
  EXPECT_EQ(Cli("SELECT group_concat(picpath, ',') FROM (SELECT picpath FROM tblMessage "
                "WHERE msg_type=2 ORDER BY picpath)"),
            "a,b,c,e\n");
  // Five messages remain for device 1: the alarm plus "a", "b", "c" and "e".
  EXPECT_EQ(store_.GetDeviceMessageCount(1), 5);
}

// POSIX TZ strings give the offset west of UTC, so "QVT-14" is 14 hours ahead of UTC and "QVT+11"
// is 11 hours behind, with QVT as the zone's abbreviation.
INSTANTIATE_TEST_SUITE_P(Zones, StoreDayTest, ::testing::Values("UTC0", "QVT-14", "QVT+11"));

// Saving the same name twice keeps both rows, and ModifyWiFiBy changes every row with that name.
TEST_F(StoreTest, WiFiNamesAreNotUnique) {
  ASSERT_TRUE(store_.Open());
  ASSERT_TRUE(store_.SaveWiFi("home", "one"));
  ASSERT_TRUE(store_.SaveWiFi("home", "two"));
  ASSERT_TRUE(store_.SaveWiFi("lab", "three"));
  // A name with no rows still returns true, and nothing changes.
  EXPECT_TRUE(store_.ModifyWiFiBy("absent", "x"));
  EXPECT_TRUE(store_.ModifyWiFiBy("home", "new"));
  StoreRows rows;
  store_.GetWiFi(rows);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(Keys(rows[0]), (std::vector<std::string_view>{"SSID", "PWD"}));
  // Rows come back in the order they were saved.
  EXPECT_EQ(rows[0].Text(Key::kSsid), "home");
  EXPECT_EQ(rows[0].Text(Key::kPwd), "new");
  EXPECT_EQ(rows[1].Text(Key::kPwd), "new");
  EXPECT_EQ(rows[2].Text(Key::kSsid), "lab");
  EXPECT_EQ(rows[2].Text(Key::kPwd), "three");
}

TEST_F(StoreTest, ASecondConnectionWaitsForTheFirstsWrite) {
  ASSERT_TRUE(store_.Open());
  ASSERT_EQ(store_.InsertDevice(0, "bat", "BATC-000001-XYZ", "127.0.0.1", 80, "admin", "pw", 1, 9),
            1);

  // Another connection holds the write lock for a moment; the store's write
  // waits for it instead of failing.
  sqlite3* other = nullptr;
  // A separate connection to the same file, opened directly with SQLite.
  ASSERT_EQ(sqlite3_open(DatabaseFile().c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once, so the store's next write finds the file locked.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::atomic<bool> committed{false};
  std::thread holder([&] {
    // The lock is held for about 100 ms. The flag is set before COMMIT, so the insert cannot
    // finish before the flag is true.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    committed = true;
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  });
  // The insert can complete only after the other connection commits; the EXPECT_GT fails if it
  // gives up on the locked file.
  EXPECT_GT(store_.InsertAlarmMessage(qvt::kMsgAlarm, 1, 40, "", "", "bat"), 0);
  EXPECT_TRUE(committed);
  // The thread is joined before other is closed, so it never uses a closed connection.
  holder.join();
  sqlite3_close(other);

  // The relay client's short-lived store updates the address.
  {
    // A second helper on the same file changes device 1's address while store_ is still open, and
    // store_ then reads the change.
    QVTDBHelper relay;
    ASSERT_TRUE(relay.Open());
    EXPECT_TRUE(relay.ModifyDeviceByID(0, "bat", "BATC-000001-XYZ", "127.0.0.5", 80, "admin", "pw",
                                       1, 9, 1));
    relay.Close();
  }
  StoreRows rows;
  store_.GetAllDevices(rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Text(Key::kIp), "127.0.0.5");
}

// ChangeToJsonPath is static and needs no open store. Its text must parse as one JSON object with
// exactly these five keys.
TEST(StoreJson, ChangeToJsonPathBuildsTheFiveKeys) {
  const std::string text =
      QVTDBHelper::ChangeToJsonPath("1/2024-01-02/a.mp4", "2024-01-02 10:00:00",
                                    "2024-01-02 10:01:00", 2048, 3);
  EXPECT_NE(text.find('\n'), std::string::npos);  // pretty-printed
  const auto json = nlohmann::json::parse(text);
  EXPECT_EQ(json.size(), 5u);
  EXPECT_EQ(json["Path"], "1/2024-01-02/a.mp4");
  EXPECT_EQ(json["HappenTime"], "2024-01-02 10:00:00");
  EXPECT_EQ(json["EndTime"], "2024-01-02 10:01:00");
  // Size and channel stay numbers in the JSON, not texts.
  EXPECT_EQ(json["RecordSize"], 2048);
  EXPECT_EQ(json["Channel"], 3);
}

}  // namespace
