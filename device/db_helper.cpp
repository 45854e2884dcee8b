/*
 * Keeps the device store in one SQLite file: id counters, devices, devices awaiting deletion,
 * messages and saved Wi-Fi networks, each table named into a printf-style template by Sql. Open
 * must run first: it opens the file with owner-only modes, creates the tables and loads or seeds
 * the id counters. While db_ is null, the reads and writes return false, -1, 0 or no rows. Each
 * call prepares one Statement, binds it through a lambda given to Write, Read, ReadNamed or Count,
 * steps it and finalizes it on scope exit. GetDeviceId and GetAlarmId hand out ids under
 * data_lock_, storing the next value first.
 */
#include "device/db_helper.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "platform/core/files.h"

namespace fs = std::filesystem;

namespace qvt {

namespace {

// ---------------------------------------------------------------- statements
// printf-style templates: "%s" is the table name, "%%" one per cent sign.

constexpr const char kCreateIdGenerator[] =
    "CREATE TABLE IF NOT EXISTS %s(group_id int, device_id int, record_id int, pic_id int, "
    "alarm_id int, bak_id1 int, bak_id2 int, bak_id3 int)";
// ID has no AUTOINCREMENT here: InsertDevice binds it from the device id counter.
constexpr const char kCreateDevice[] =
    "CREATE TABLE IF NOT EXISTS %s(ID INTEGER PRIMARY KEY, parentid int, name text, deviceid "
    "text, ip text, port int, user text, pwd text, link_mode int, device_type int)";
// happen_time and end_time take the local time only when an insert leaves them out, as
// InsertAlarmMessage does; InsertMessage always lists them.
constexpr const char kCreateMessage[] =
    "CREATE TABLE IF NOT EXISTS %s(ID INTEGER PRIMARY KEY, device_id int, msg_type int, "
    "sub_type int, picpath text, happen_time TimeStamp DEFAULT (datetime('now','localtime')), "
    "end_time TimeStamp DEFAULT (datetime('now','localtime')), record_size int, msg text "
    ",channel int, bak1 text)";
// AddDelDevice leaves ID unbound, so SQLite picks it, and AUTOINCREMENT keeps it from reusing the
// id of a deleted row.
constexpr const char kCreateDelDevice[] =
    "CREATE TABLE IF NOT EXISTS %s(ID INTEGER PRIMARY KEY AUTOINCREMENT, name text, deviceid "
    "text, ip text, port int, user text, pwd text, link_mode int, device_type int, count int)";
// name has no unique constraint, so saving one name twice makes two rows.
constexpr const char kCreateWiFi[] =
    "CREATE TABLE IF NOT EXISTS %s(ID INTEGER PRIMARY KEY AUTOINCREMENT, name text, password "
    "text)";

constexpr const char kCountRows[] = "SELECT count(*) as TotalRow from %s";
// InitIdGenerator keeps the values of the last row this returns.
constexpr const char kReadIdCounters[] = "SELECT device_id, alarm_id from %s";
// All eight columns are seeded with 1, the first id each counter hands out.
constexpr const char kSeedIdGenerator[] =
    "INSERT INTO %s(group_id, device_id, record_id,pic_id, alarm_id, bak_id1,bak_id2,bak_id3) "
    "VALUES(?,?,?,?,?,?,?,?)";
// No WHERE: every row of the id table is updated, which InitIdGenerator seeds with a single row.
constexpr const char kUpdateDeviceId[] = "UPDATE %s SET device_id=?";
constexpr const char kUpdateAlarmId[] = "UPDATE %s SET alarm_id=?";

constexpr const char kInsertDevice[] =
    "INSERT INTO %s(ID, parentid,name,deviceid,ip,port,user,pwd,link_mode, device_type) "
    "VALUES(?,?,?,?,?,?,?,?,?,?)";
constexpr const char kModifyDevice[] =
    "UPDATE %s SET name=? , deviceid=? , ip=?, port=?, user=? , pwd=?,link_mode=?, parentid=?, "
    "device_type=?  WHERE ID=?";
// Shared by the device, pending deletion and message tables.
constexpr const char kDeleteById[] = "DELETE FROM %s WHERE ID=?";

constexpr const char kAddDelDevice[] =
    "INSERT INTO %s(ID,name,deviceid,ip,port,user,pwd,link_mode, device_type) "
    "VALUES(?,?,?,?,?,?,?,?,?)";
constexpr const char kModifyDelDevice[] =
    "UPDATE %s SET name=? , deviceid=? , ip=?, port=?, user=? , pwd=?,link_mode=?, "
    "device_type=?  WHERE ID=?";
constexpr const char kModifyCount[] = "UPDATE %s SET count=?  WHERE ID=?";

// The ten parameters follow this column order, not the table's: msg is 8, record_size 9, channel
// 10.
constexpr const char kInsertMessage[] =
    "INSERT INTO %s(ID, device_id,msg_type,sub_type,picpath, happen_time, end_time, msg, "
    "record_size, channel) VALUES(?,?,?,?,?,?,?,?,?,?)";
constexpr const char kInsertAlarmMessage[] =
    "INSERT INTO %s(ID, device_id,msg_type,sub_type,picpath,msg) VALUES(?,?,?,?,?,?)";
constexpr const char kDeleteDeviceMessages[] = "DELETE FROM %s WHERE device_id=?";
constexpr const char kModifyImagePath[] = "UPDATE %s SET picpath=? WHERE ID=?";
constexpr const char kModifyEndTime[] = "UPDATE %s SET end_time=? WHERE ID=?";
constexpr const char kDeleteDeviceMessagesOfType[] =
    "DELETE FROM %s WHERE device_id=? and msg_type=?";
constexpr const char kDeleteMessagesOfType[] = "DELETE FROM %s WHERE msg_type=?";
// The day count is bound; the times are local, so "today" is too.
constexpr const char kDeleteMessagesBeforeDay[] =
    "DELETE FROM %s WHERE date(happen_time) < date('now', 'localtime', printf('%%+d days', -?))";
constexpr const char kCountDeviceMessages[] =
    "SELECT count(*) as MessageCount from %s where device_id=?";
constexpr const char kCountDeviceMessagesOfType[] =
    "SELECT count(*) as MessageCount from %s where device_id=? and msg_type=?";
// Row reads name their columns (ReadNamed); these are what follows the
// table's name.
constexpr const char kEveryRow[] = "";
// strftime reduces the bound day to its date part, so a full time text matches by its date; a text
// SQLite cannot parse gives NULL and matches no row.
constexpr const char kDayMessages[] =
    " where device_id=? and date(happen_time) = strftime('%%Y-%%m-%%d', ?) order by happen_time ";
// Newest first, while the readers of one day list oldest first.
constexpr const char kDeviceMessages[] = " where device_id=? order by happen_time desc";
constexpr const char kDeviceMessagesOfType[] =
    " where device_id=? and msg_type=? order by happen_time desc";
constexpr const char kDayMessagesOfType[] =
    " where device_id=? and msg_type=? and date(happen_time) = strftime('%%Y-%%m-%%d', ?) "
    "order by happen_time";
// Its result columns are aliases, not table columns, so GetDeviceDayGroupMessage reads them by
// position through Read rather than ReadNamed.
constexpr const char kSelectDayGroups[] =
    "SELECT strftime('%%Y-%%m-%%d', happen_time) as occur_time, count(*) as Count from %s where "
    "device_id=? and msg_type=? group by strftime('%%Y-%%m-%%d', happen_time) order by "
    "happen_time";
// Not limited to one device.
constexpr const char kMessagesOfType[] = " where msg_type=? order by happen_time desc";

constexpr const char kSaveWiFi[] = "INSERT INTO %s(ID,name,password) VALUES(?,?,?)";
// Changes every row with that name.
constexpr const char kModifyWiFi[] = "UPDATE %s SET password=? WHERE name=?";

// A waiting writer of the other connection to the file (the relay client's)
// would otherwise make a write fail at once and lose it.
constexpr int kBusyTimeoutMs = 2000;

// Puts the table name into a template.
std::string Sql(const char* tmpl, std::string_view table) {
  // Example: Sql("DELETE FROM %s WHERE ID=?", "t") gives "DELETE FROM t WHERE ID=?", and "%%+d"
  // becomes "%+d" for SQLite's printf; a '%' before any other character, or last, is copied
  // unchanged.
  std::string out;
  const std::string_view t(tmpl);
  out.reserve(t.size() + table.size());
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '%' && i + 1 < t.size()) {
      if (t[i + 1] == 's') {
        out.append(table);
        ++i;
        continue;
      }
      if (t[i + 1] == '%') {
        out.push_back('%');
        ++i;
        continue;
      }
    }
    out.push_back(t[i]);
  }
  return out;
}

// One prepared statement, finalized when it goes out of scope.
class Statement {
 public:
  Statement(sqlite3* db, const char* tmpl, std::string_view table) {
    const std::string sql = Sql(tmpl, table);
    // The length counts the terminating NUL, as SQLite allows for a terminated text; on any error
    // stmt_ ends null, which operator bool reports to callers.
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()) + 1, &stmt_, nullptr) !=
        SQLITE_OK) {
      sqlite3_finalize(stmt_);
      stmt_ = nullptr;
    }
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  explicit operator bool() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }

  // Bind results are not checked; callers test operator bool before binding. Indexes start at 1.
  Statement& Int(int index, int32_t value) {
    sqlite3_bind_int(stmt_, index, value);
    return *this;
  }
  Statement& Text(int index, std::string_view value) {
    // The text outlives the step, which happens before the caller returns.
    // An empty view may have no data pointer, which SQLite would take as NULL.
    const char* data = value.data() ? value.data() : "";
    sqlite3_bind_text(stmt_, index, data, static_cast<int>(value.size()), SQLITE_STATIC);
    return *this;
  }
  // An empty text as an empty (NULL) value.
  Statement& TextOrNull(int index, std::string_view value) {
    // A NULL stored this way reads back through ReadRows as the empty string, same as an empty
    // text.
    if (value.empty()) {
      sqlite3_bind_null(stmt_, index);
      return *this;
    }
    return Text(index, value);
  }
  // Only SQLITE_DONE counts: a statement that returns a row, a busy timeout or a constraint error
  // all give false.
  bool StepDone() { return sqlite3_step(stmt_) == SQLITE_DONE; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// How ReadRows fetches a value: sqlite3_column_int or sqlite3_column_text.
enum class Kind : uint8_t { kInt, kText };
struct Column {
  std::string_view name;  // the table's column
  std::string_view key;   // the reader's key
  Kind kind;
};

// The columns each reader names, with the reader's key of each. Rows are
// read by column name, so a store file whose table has more columns, or
// the same ones in another order, reads the same.
constexpr Column kDeviceColumns[] = {
    {"ID", StoreKey::kID, Kind::kInt},
    {"parentid", StoreKey::kParentId, Kind::kInt},
    {"name", StoreKey::kName, Kind::kText},
    {"deviceid", StoreKey::kDid, Kind::kText},
    {"ip", StoreKey::kIp, Kind::kText},
    {"port", StoreKey::kPort, Kind::kInt},
    {"user", StoreKey::kUser, Kind::kText},
    {"pwd", StoreKey::kPwd, Kind::kText},
    {"link_mode", StoreKey::kLinkMode, Kind::kInt},
    {"device_type", StoreKey::kDeviceType, Kind::kInt},
};
constexpr Column kDelDeviceColumns[] = {
    {"ID", StoreKey::kID, Kind::kInt},
    {"name", StoreKey::kName, Kind::kText},
    {"deviceid", StoreKey::kDid, Kind::kText},
    {"ip", StoreKey::kIp, Kind::kText},
    {"port", StoreKey::kPort, Kind::kInt},
    {"user", StoreKey::kUser, Kind::kText},
    {"pwd", StoreKey::kPwd, Kind::kText},
    {"link_mode", StoreKey::kLinkMode, Kind::kInt},
    {"device_type", StoreKey::kDeviceType, Kind::kInt},
    {"count", StoreKey::kCount, Kind::kInt},
};
// The message columns; readers by type stop before "CHANNEL", the reader
// over all devices goes on to "DEVICENAME" (bak1).
constexpr Column kMessageColumns[] = {
    {"ID", StoreKey::kID, Kind::kInt},
    {"device_id", StoreKey::kParentId, Kind::kInt},
    {"msg_type", StoreKey::kMsgType, Kind::kInt},
    {"sub_type", StoreKey::kSubType, Kind::kInt},
    {"picpath", StoreKey::kImagePath, Kind::kText},
    {"happen_time", StoreKey::kHappenTime, Kind::kText},
    {"end_time", StoreKey::kEndTime, Kind::kText},
    {"record_size", StoreKey::kRecordSize, Kind::kInt},
    {"msg", StoreKey::kCustomerMessage, Kind::kText},
    {"channel", StoreKey::kChannel, Kind::kInt},
    {"bak1", StoreKey::kDeviceName, Kind::kText},
};
// Prefix lengths of kMessageColumns: 9 ends at msg, 10 adds channel, 11 adds bak1.
constexpr size_t kMessageWithoutChannel = 9;
constexpr size_t kMessageWithChannel = 10;
constexpr size_t kMessageWithDeviceName = 11;
// The day groups' statement names its two results itself.
constexpr Column kDayGroupColumns[] = {
    {"occur_time", StoreKey::kHappenTime, Kind::kText},
    {"Count", StoreKey::kDayCount, Kind::kInt},
};
// Only name and password are read; the ID is not.
constexpr Column kWiFiColumns[] = {
    {"name", StoreKey::kSsid, Kind::kText},
    {"password", StoreKey::kPwd, Kind::kText},
};

// Walks every row, then the statement is finalized by its owner. Column i
// of `columns` is result column at[i] (none: the table lacks it, and it
// reads empty). An empty value reads 0 or the empty string.
void ReadRows(Statement& stmt, const Column* columns, const std::vector<std::optional<int>>& at,
              StoreRows& rows) {
  // Each row gets its keys in the order of `columns`; rows are appended, so what `rows` held
  // before stays. A stored NULL also reads 0 or empty, since sqlite3_column_int gives 0 and
  // sqlite3_column_text gives null for it.
  sqlite3_stmt* s = stmt.get();
  while (sqlite3_step(s) == SQLITE_ROW) {
    StoreRow row;
    row.Reserve(at.size());
    // Only the first at.size() entries of `columns` are used, which is how the message readers
    // take a prefix.
    for (size_t i = 0; i < at.size(); ++i) {
      const Column& c = columns[i];
      if (c.kind == Kind::kInt) {
        row.Add(c.key, at[i] ? static_cast<int32_t>(sqlite3_column_int(s, *at[i])) : 0);
      } else {
        const unsigned char* text = at[i] ? sqlite3_column_text(s, *at[i]) : nullptr;
        // The byte count is taken after the text, so it measures the text as converted.
        const int size = text ? sqlite3_column_bytes(s, *at[i]) : 0;
        row.Add(c.key, text ? std::string(reinterpret_cast<const char*>(text),
                                          static_cast<size_t>(size))
                            : std::string());
      }
    }
    rows.push_back(std::move(row));
  }
}

// The table's column names (lower case), as the file has them.
std::vector<std::string> TableColumns(sqlite3* db, std::string_view table) {
  std::vector<std::string> names;
  // Column 1 of each table_info row is the column name; an absent table gives no rows, so an empty
  // list.
  Statement info(db, "PRAGMA table_info(\"%s\")", table);
  if (!info) return names;
  while (sqlite3_step(info.get()) == SQLITE_ROW) {
    const unsigned char* name = sqlite3_column_text(info.get(), 1);
    if (!name) continue;
    std::string lower(reinterpret_cast<const char*>(name));
    // Lower-cased so the match in ReadNamed ignores case, as SQLite does for column names.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    names.push_back(std::move(lower));
  }
  return names;
}

// The first integer of the first row, or 0.
int32_t ReadCount(Statement& stmt) {
  // A failed step and a count of zero both give 0.
  if (sqlite3_step(stmt.get()) != SQLITE_ROW) return 0;
  return static_cast<int32_t>(sqlite3_column_int(stmt.get(), 0));
}

// The folder holds the store's passwords: keep it to its owner. Only a
// folder of ours is changed.
void MakeFolderPrivate(const fs::path& dir) {
  // Example: an existing folder of ours at 0755 becomes 0700, at 0550 becomes 0500; the mask keeps
  // only the owner's bits, so setgid and sticky bits go too. A folder of another owner is left as
  // it is.
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    // chmod reaches the last folder only, and only when create_directories made something; parents
    // it made keep the umask's mode.
    if (fs::create_directories(dir, ec)) ::chmod(dir.c_str(), 0700);
    return;
  }
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) {
    ::chmod(dir.c_str(), st.st_mode & 0700);
  }
}

// Creates the file with mode 0600 before SQLite opens it (SQLite would use
// 0644 less the umask), and narrows an existing file of ours to 0600. The
// journal files SQLite makes take the same mode.
void MakeFilePrivate(const fs::path& file) {
  // No O_EXCL: an existing file is opened, not replaced. Example: ours at 0644 becomes 0600; one
  // of another owner keeps its mode.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;  // the open below reports the failure
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 0777) != 0600) {
    ::fchmod(fd, 0600);
  }
  ::close(fd);
}

}  // namespace

// ---------------------------------------------------------------- lifecycle

QVTDBHelper::~QVTDBHelper() { Close(); }

// With std::filesystem's operator/, an absolute fileName replaces the Documents folder rather than
// joining it.
fs::path QVTDBHelper::DatabaseFilePath(std::string_view fileName) {
  return AppPaths::Documents() / fs::path(fileName);
}

bool QVTDBHelper::OpenDatabase(std::string_view fileName) {
  const fs::path path = DatabaseFilePath(fileName);
  // The folder must exist before MakeFilePrivate can create the file in it.
  MakeFolderPrivate(path.parent_path());
  MakeFilePrivate(path);
  sqlite3* db = nullptr;
  // SQLITE_OPEN_FULLMUTEX serializes use of the one handle across threads.
  const int rc = sqlite3_open_v2(path.c_str(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                                 nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close(db);  // a failed open still allocates a handle
    return false;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // db_ is set only after a successful open, so a failure leaves the helper closed.
  db_ = db;
  return true;
}

bool QVTDBHelper::Open() {
  // Reopening closes the current handle first.
  if (db_) Close();
  if (!OpenDatabase(kDatabaseFileName)) return false;
  // The id generator table must exist before InitIdGenerator reads it; && stops at the first
  // failure, and Close then leaves db_ null. The local record and snapshot steps create nothing
  // and pass.
  const bool ok = CreateIdGeneratorTable(kIdGeneratorTable) && CreateDeviceTable(kDeviceTable) &&
                  CreateLocalRecordTable(kLocalRecordTable) &&
                  CreateSnapshotTable(kSnapshotTable) && CreateMessageTable(kMessageTable) &&
                  InitIdGenerator() && CreateDelDeviceTable(kDelDeviceTable) &&
                  CreateWiFiTable(kWiFiTable);
  if (!ok) Close();
  return ok;
}

void QVTDBHelper::Close() {
  if (!db_) return;
  sqlite3_close(db_);
  db_ = nullptr;
}

// ---------------------------------------------------------------- schema

namespace {
// True when the statement was prepared, whatever its step reports.
bool CreateTable(sqlite3* db, const char* tmpl, std::string_view table) {
  // The step's result is ignored, so a table that exists already, or a step that fails, still
  // counts as created.
  if (!db) return false;
  Statement stmt(db, tmpl, table);
  if (!stmt) return false;
  sqlite3_step(stmt.get());
  return true;
}
}  // namespace

bool QVTDBHelper::CreateIdGeneratorTable(std::string_view table) {
  return CreateTable(db_, kCreateIdGenerator, table);
}
bool QVTDBHelper::CreateDeviceTable(std::string_view table) {
  return CreateTable(db_, kCreateDevice, table);
}
bool QVTDBHelper::CreateLocalRecordTable(std::string_view) { return true; }
bool QVTDBHelper::CreateSnapshotTable(std::string_view) { return true; }
bool QVTDBHelper::CreateMessageTable(std::string_view table) {
  return CreateTable(db_, kCreateMessage, table);
}
bool QVTDBHelper::CreateDelDeviceTable(std::string_view table) {
  return CreateTable(db_, kCreateDelDevice, table);
}
bool QVTDBHelper::CreateWiFiTable(std::string_view table) {
  return CreateTable(db_, kCreateWiFi, table);
}

// ---------------------------------------------------------------- id generator

bool QVTDBHelper::InitIdGenerator() {
  // A count statement that fails to prepare leaves seed true, so seeding is tried.
  if (!db_) return false;
  bool seed = true;
  {
    Statement count(db_, kCountRows, kIdGeneratorTable);
    if (!count) {
      DebugPrint("Failed from sqlite3_prepare_v2. Error is:  %s", sqlite3_errmsg(db_));
    } else if (sqlite3_step(count.get()) == SQLITE_ROW && sqlite3_column_int(count.get(), 0) != 0) {
      seed = false;
    }
  }
  // The counters change only under data_lock_, the lock NextId and the Current getters take.
  std::lock_guard<std::mutex> lock(data_lock_);
  if (!seed) {
    Statement all(db_, kReadIdCounters, kIdGeneratorTable);
    if (!all) return false;
    // With several rows, the last one read sets the counters.
    while (sqlite3_step(all.get()) == SQLITE_ROW) {
      current_device_id_ = sqlite3_column_int(all.get(), 0);
      current_alarm_id_ = sqlite3_column_int(all.get(), 1);
    }
    return true;
  }
  Statement insert(db_, kSeedIdGenerator, kIdGeneratorTable);
  if (!insert) {
    DebugPrint("prepare insert sql is failed");
    return false;
  }
  DebugPrint("prepare insert sql is  success!");
  // The counters are set before the insert; when called from Open, a failed insert makes Open
  // close the store.
  current_device_id_ = 1;
  current_alarm_id_ = 1;
  for (int i = 1; i <= 8; ++i) insert.Int(i, 1);
  return insert.StepDone();
}

// Stores counter + 1 first and advances the counter only once that write is done, so a failed
// write hands out nothing. Example: counter 5 writes 6 and returns 5; after a restart
// InitIdGenerator reads 6, so 5 is not handed out again. The lock is held across the write, so two
// threads cannot take one id.
int32_t QVTDBHelper::NextId(const char* statement, int32_t& counter, const char* prepareFailure) {
  std::lock_guard<std::mutex> lock(data_lock_);
  // The last 32-bit id is never handed out, so the counter cannot wrap.
  if (!db_ || counter == INT32_MAX) return -1;
  Statement update(db_, statement, kIdGeneratorTable);
  if (!update) {
    if (prepareFailure) DebugPrint("%s", prepareFailure);
    return -1;
  }
  update.Int(1, counter + 1);
  if (!update.StepDone()) return -1;
  return counter++;
}

int32_t QVTDBHelper::GetDeviceId() { return NextId(kUpdateDeviceId, current_device_id_, nullptr); }

int32_t QVTDBHelper::GetAlarmId() {
  return NextId(kUpdateAlarmId, current_alarm_id_, "prepare updata sql GetAlarmId failed!");
}

// The id the next GetDeviceId will hand out, not the last one handed out.
int32_t QVTDBHelper::CurrentDeviceId() const {
  std::lock_guard<std::mutex> lock(data_lock_);
  return current_device_id_;
}

// Likewise the next alarm id.
int32_t QVTDBHelper::CurrentAlarmId() const {
  std::lock_guard<std::mutex> lock(data_lock_);
  return current_alarm_id_;
}

// ---------------------------------------------------------------- helpers

namespace {

constexpr const char kInsertPrepareFailed[] = "prepare insert sql ipcamera is failed";

// Prepares a write, lets `bind` fill it, steps it: true when done.
template <class Bind>
bool Write(sqlite3* db, const char* tmpl, std::string_view table, Bind&& bind,
           const char* prepareFailure = nullptr) {
  // False when closed, when preparing fails or when the step ends other than SQLITE_DONE; the
  // lambda's bound texts must outlive the step, which they do as the caller's parameters.
  if (!db) return false;
  Statement stmt(db, tmpl, table);
  if (!stmt) {
    if (prepareFailure) DebugPrint("%s", prepareFailure);
    return false;
  }
  bind(stmt);
  return stmt.StepDone();
}

// Reads the rows of a statement that names its own result columns.
template <class Bind>
void Read(sqlite3* db, const char* tmpl, std::string_view table, Bind&& bind,
          const Column* columns, size_t count, StoreRows& rows) {
  // Result column i feeds columns[i], so the statement must list its results in the same order as
  // `columns`.
  if (!db) return;
  Statement stmt(db, tmpl, table);
  if (!stmt) return;
  bind(stmt);
  std::vector<std::optional<int>> at(count);
  for (size_t i = 0; i < count; ++i) at[i] = static_cast<int>(i);
  ReadRows(stmt, columns, at, rows);
}

// "SELECT <the columns> from <table><tail>", the columns by name: a column
// the table lacks (a file from an older version) reads empty.
template <class Bind>
void ReadNamed(sqlite3* db, std::string_view table, const char* tail, Bind&& bind,
               const Column* columns, size_t count, StoreRows& rows) {
  // Example: a message table without a channel column and count 10 selects the nine others, leaves
  // at[9] empty, and each row's channel reads 0.
  if (!db) return;
  const std::vector<std::string> present = TableColumns(db, table);
  std::string tmpl = "SELECT ";
  std::vector<std::optional<int>> at(count);
  int selected = 0;
  for (size_t i = 0; i < count; ++i) {
    std::string lower(columns[i].name);
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (std::find(present.begin(), present.end(), lower) == present.end()) continue;
    if (selected > 0) tmpl += ", ";
    // Names are quoted so a column name that is an SQL keyword still selects.
    tmpl += "\"" + std::string(columns[i].name) + "\"";
    at[i] = selected++;
  }
  // No matching column, which includes a missing table, runs nothing and adds no rows.
  if (selected == 0) return;
  tmpl += " from %s";
  // The tail goes through Sql with the rest, so its "%%" reach SQLite as single '%'.
  tmpl += tail;
  Statement stmt(db, tmpl.c_str(), table);
  if (!stmt) return;
  bind(stmt);
  ReadRows(stmt, columns, at, rows);
}

// Returns 0 when closed or on a prepare failure, the same as a true count of zero.
template <class Bind>
int32_t Count(sqlite3* db, const char* tmpl, std::string_view table, Bind&& bind) {
  if (!db) return 0;
  Statement stmt(db, tmpl, table);
  if (!stmt) return 0;
  bind(stmt);
  return ReadCount(stmt);
}

// For reads whose tail binds no parameter.
constexpr auto kNoBinding = [](Statement&) {};

}  // namespace

// ---------------------------------------------------------------- devices

int32_t QVTDBHelper::InsertDevice(int32_t parentId, std::string_view name,
                                  std::string_view deviceId, std::string_view ip, int32_t port,
                                  std::string_view user, std::string_view pwd, int32_t linkMode,
                                  int32_t deviceType) {
  if (!db_) return -1;
  // The id is taken before the insert, so a failed insert leaves a gap in device ids.
  const int32_t id = GetDeviceId();
  if (id == -1) return -1;
  const bool done = Write(
      db_, kInsertDevice, kDeviceTable,
      [&](Statement& s) {
        s.Int(1, id).Int(2, parentId).Text(3, name).Text(4, deviceId).Text(5, ip).Int(6, port);
        s.Text(7, user).Text(8, pwd).Int(9, linkMode).Int(10, deviceType);
      },
      kInsertPrepareFailed);
  // The caller gets the id that ModifyDeviceByID and RemoveDeviceByID take, or -1.
  return done ? id : -1;
}

bool QVTDBHelper::ModifyDeviceByID(int32_t parentId, std::string_view name,
                                   std::string_view deviceId, std::string_view ip, int32_t port,
                                   std::string_view user, std::string_view pwd, int32_t linkMode,
                                   int32_t deviceType, int32_t id) {
  // True also when no row has that ID: an UPDATE matching nothing still ends with SQLITE_DONE.
  return Write(db_, kModifyDevice, kDeviceTable, [&](Statement& s) {
    s.Text(1, name).Text(2, deviceId).Text(3, ip).Int(4, port).Text(5, user).Text(6, pwd);
    s.Int(7, linkMode).Int(8, parentId).Int(9, deviceType).Int(10, id);
  });
}

bool QVTDBHelper::RemoveDeviceByID(int32_t id) {
  // Likewise true when no row matched.
  return Write(db_, kDeleteById, kDeviceTable, [&](Statement& s) { s.Int(1, id); });
}

void QVTDBHelper::GetAllDevices(StoreRows& rows) {
  // kEveryRow adds no filter and no order, so rows come in whatever order SQLite returns them.
  ReadNamed(db_, kDeviceTable, kEveryRow, kNoBinding, kDeviceColumns, std::size(kDeviceColumns), rows);
}

// ---------------------------------------------------------------- pending deletions

bool QVTDBHelper::AddDelDevice(std::string_view name, std::string_view deviceId,
                               std::string_view ip, int32_t port, std::string_view user,
                               std::string_view pwd, int32_t linkMode, int32_t deviceType) {
  // Parameter 1 stays empty: SQLite assigns the id.
  return Write(
      db_, kAddDelDevice, kDelDeviceTable,
      [&](Statement& s) {
        // The count column is never set here, so it stays NULL until ModifyCount and reads 0.
        s.Text(2, name).Text(3, deviceId).Text(4, ip).Int(5, port).Text(6, user).Text(7, pwd);
        s.Int(8, linkMode).Int(9, deviceType);
      },
      kInsertPrepareFailed);
}

void QVTDBHelper::GetAllDelDevice(StoreRows& rows) {
  ReadNamed(db_, kDelDeviceTable, kEveryRow, kNoBinding, kDelDeviceColumns,
            std::size(kDelDeviceColumns), rows);
}

bool QVTDBHelper::RemoveDelDevice(int32_t id) {
  return Write(db_, kDeleteById, kDelDeviceTable, [&](Statement& s) { s.Int(1, id); });
}

bool QVTDBHelper::ModifyDelDevice(std::string_view name, std::string_view deviceId,
                                  std::string_view ip, int32_t port, std::string_view user,
                                  std::string_view pwd, int32_t linkMode, int32_t deviceType,
                                  int32_t id) {
  return Write(db_, kModifyDelDevice, kDelDeviceTable, [&](Statement& s) {
    s.Text(1, name).Text(2, deviceId).Text(3, ip).Int(4, port).Text(5, user).Text(6, pwd);
    s.Int(7, linkMode).Int(8, deviceType).Int(9, id);
  });
}

bool QVTDBHelper::ModifyCount(int32_t count, int32_t id) {
  return Write(db_, kModifyCount, kDelDeviceTable,
               [&](Statement& s) { s.Int(1, count).Int(2, id); });
}

// ---------------------------------------------------------------- messages

int32_t QVTDBHelper::InsertMessage(int32_t msgType, int32_t deviceId, int32_t subType,
                                   std::string_view imagePath, std::string_view happenTime,
                                   std::string_view endTime, int32_t recordSize,
                                   std::string_view remark, int32_t channel,
                                   std::string_view /*deviceName*/) {
  // deviceName is not stored. Empty texts become NULL, and an explicit NULL overrides the time
  // columns' default, so an empty happenTime leaves a row that no day reader matches.
  if (!db_) return -1;
  const int32_t id = GetAlarmId();
  if (id == -1) return -1;
  const bool done = Write(
      db_, kInsertMessage, kMessageTable,
      [&](Statement& s) {
        s.Int(1, id).Int(2, deviceId).Int(3, msgType).Int(4, subType).TextOrNull(5, imagePath);
        s.TextOrNull(6, happenTime).TextOrNull(7, endTime).TextOrNull(8, remark);
        s.Int(9, recordSize).Int(10, channel);
      },
      kInsertPrepareFailed);
  return done ? id : -1;
}

int32_t QVTDBHelper::InsertAlarmMessage(int32_t msgType, int32_t deviceId, int32_t subType,
                                        std::string_view imagePath, std::string_view remark,
                                        std::string_view /*name*/) {
  if (!db_) return -1;
  // happen_time and end_time are not listed, so both get the local insert time; empty texts stay
  // empty strings, not NULL.
  const int32_t id = GetAlarmId();
  if (id == -1) return -1;
  const bool done = Write(
      db_, kInsertAlarmMessage, kMessageTable,
      [&](Statement& s) {
        s.Int(1, id).Int(2, deviceId).Int(3, msgType).Int(4, subType).Text(5, imagePath);
        s.Text(6, remark);
      },
      kInsertPrepareFailed);
  return done ? id : -1;
}

bool QVTDBHelper::RemoveMessageByID(int32_t id) {
  return Write(db_, kDeleteById, kMessageTable, [&](Statement& s) { s.Int(1, id); });
}

// Every message of the device; the overload below keeps other types.
bool QVTDBHelper::RemoveDeviceMessage(int32_t deviceId) {
  return Write(db_, kDeleteDeviceMessages, kMessageTable,
               [&](Statement& s) { s.Int(1, deviceId); });
}

bool QVTDBHelper::ModifyMessageImagePath(int32_t id, std::string_view path) {
  return Write(db_, kModifyImagePath, kMessageTable,
               [&](Statement& s) { s.Text(1, path).Int(2, id); });
}

bool QVTDBHelper::ModifyMessageEndTime(int32_t id, std::string_view endTime) {
  return Write(db_, kModifyEndTime, kMessageTable,
               [&](Statement& s) { s.Text(1, endTime).Int(2, id); });
}

bool QVTDBHelper::RemoveDeviceMessage(int32_t deviceId, int32_t msgType) {
  return Write(db_, kDeleteDeviceMessagesOfType, kMessageTable,
               [&](Statement& s) { s.Int(1, deviceId).Int(2, msgType); });
}

bool QVTDBHelper::RemoveMessageByMsgType(int32_t msgType) {
  return Write(db_, kDeleteMessagesOfType, kMessageTable,
               [&](Statement& s) { s.Int(1, msgType); });
}

// Example: days 7 makes printf give '-7 days', deleting rows dated before today minus seven days;
// days 0 deletes everything before today. A NULL happen_time never compares, so such rows stay.
bool QVTDBHelper::RemoveMessageByDay(int32_t days) {
  return Write(db_, kDeleteMessagesBeforeDay, kMessageTable,
               [&](Statement& s) { s.Int(1, days); });
}

int32_t QVTDBHelper::GetDeviceMessageCount(int32_t deviceId) {
  return Count(db_, kCountDeviceMessages, kMessageTable,
               [&](Statement& s) { s.Int(1, deviceId); });
}

int32_t QVTDBHelper::GetDeviceMessageCountByMsgType(int32_t deviceId, int32_t msgType) {
  return Count(db_, kCountDeviceMessagesOfType, kMessageTable,
               [&](Statement& s) { s.Int(1, deviceId).Int(2, msgType); });
}

void QVTDBHelper::GetMessage(int32_t deviceId, std::string_view day, StoreRows& rows) {
  // One day of a device, oldest first, with the channel but without bak1.
  ReadNamed(db_, kMessageTable, kDayMessages,
            [&](Statement& s) { s.Int(1, deviceId).Text(2, day); }, kMessageColumns,
            kMessageWithChannel, rows);
}

void QVTDBHelper::GetAllMessage(int32_t deviceId, StoreRows& rows) {
  // Every message of a device, newest first, with the channel.
  ReadNamed(db_, kMessageTable, kDeviceMessages, [&](Statement& s) { s.Int(1, deviceId); },
            kMessageColumns, kMessageWithChannel, rows);
}

void QVTDBHelper::GetMessageByMsgType(int32_t deviceId, int32_t msgType, StoreRows& rows) {
  // Nine columns: rows have no channel key at all, not a 0.
  ReadNamed(db_, kMessageTable, kDeviceMessagesOfType,
            [&](Statement& s) { s.Int(1, deviceId).Int(2, msgType); }, kMessageColumns,
            kMessageWithoutChannel, rows);
}

void QVTDBHelper::GetDeviceMessageByMsgTypeDate(int32_t deviceId, int32_t msgType,
                                                std::string_view day, StoreRows& rows) {
  // Like GetMessage, restricted to one type and without the channel key.
  ReadNamed(db_, kMessageTable, kDayMessagesOfType,
            [&](Statement& s) { s.Int(1, deviceId).Int(2, msgType).Text(3, day); },
            kMessageColumns, kMessageWithoutChannel, rows);
}

void QVTDBHelper::GetDeviceDayGroupMessage(int32_t deviceId, int32_t msgType, StoreRows& rows) {
  // One row per day with messages: HappenTime holds the date text, DayCount the number that day,
  // oldest day first.
  Read(db_, kSelectDayGroups, kMessageTable,
       [&](Statement& s) { s.Int(1, deviceId).Int(2, msgType); }, kDayGroupColumns,
       std::size(kDayGroupColumns), rows);
}

void QVTDBHelper::GetMsg(int32_t msgType, StoreRows& rows) {
  // All devices, newest first, with bak1 as the device name; neither insert here writes bak1, so
  // for their rows it reads empty.
  ReadNamed(db_, kMessageTable, kMessagesOfType, [&](Statement& s) { s.Int(1, msgType); },
            kMessageColumns, kMessageWithDeviceName, rows);
}

std::string QVTDBHelper::ChangeToJsonPath(std::string_view path, std::string_view happenTime,
                                          std::string_view endTime, int32_t recordSize,
                                          int32_t channel) {
  // ordered_json keeps the keys in this order in the output.
  nlohmann::ordered_json object = {
      {"Path", path},           {"HappenTime", happenTime}, {"EndTime", endTime},
      {"RecordSize", recordSize}, {"Channel", channel},
  };
  // Texts that are not UTF-8 are written with replacement characters.
  return object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// ---------------------------------------------------------------- Wi-Fi networks

bool QVTDBHelper::SaveWiFi(std::string_view name, std::string_view pwd) {
  // Parameter 1 stays unbound, so SQLite assigns the ID.
  return Write(
      db_, kSaveWiFi, kWiFiTable, [&](Statement& s) { s.Text(2, name).Text(3, pwd); },
      kInsertPrepareFailed);
}

void QVTDBHelper::GetWiFi(StoreRows& rows) {
  // Each row carries the SSID and password only.
  ReadNamed(db_, kWiFiTable, kEveryRow, kNoBinding, kWiFiColumns, std::size(kWiFiColumns), rows);
}

bool QVTDBHelper::ModifyWiFiBy(std::string_view name, std::string_view pwd) {
  // True even when no network has that name, as the UPDATE still completes.
  return Write(db_, kModifyWiFi, kWiFiTable, [&](Statement& s) { s.Text(1, pwd).Text(2, name); });
}

}  // namespace qvt
