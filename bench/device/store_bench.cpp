// Insert and query rates of the local store at 100,000 messages, next to
// raw sqlite3 doing the same statements with one reused prepared statement
// (each insert committed on its own, as the store does, and all inserts in
// one transaction).
//
//   bench_store [--messages N] [--dir FOLDER]
//
// The files go to a fresh folder below FOLDER (default /dev/shm when it is
// writable, so the figures show the code and not the disk's sync time; pass
// a disk folder to see that instead) and are removed afterwards.
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "device/db_helper.h"
#include "device/msg.h"
#include "platform/core/files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs fn once on the calling thread and returns the time it took in seconds, read on the steady
// clock so that clock adjustments cannot bend the figure.
double Seconds(const std::function<void()>& fn) {
  const auto start = Clock::now();
  fn();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One generated message. The strings live in the vector for the whole run, so the raw inserts can
// bind them with SQLITE_STATIC and never copy them.
struct Message {
  int32_t device;
  int32_t type;
  std::string path;
  std::string happen;
  std::string end;
};

// Two devices, three kinds of message, spread over 30 days in time order.
std::vector<Message> MakeMessages(int count) {
  std::vector<Message> out;
  out.reserve(static_cast<size_t>(count));
  // per_day is at least 1, so a count below 30 does not divide by zero. With 100,000 messages
  // per_day is 3333. Messages 99990 to 99999 would fall on day 30, and the min on the next line
  // keeps them on day 29.
  const int per_day = std::max(1, count / 30);
  for (int i = 0; i < count; ++i) {
    const int day = std::min(29, i / per_day);
    // Spreads the messages of one day over seconds 0 to 86399 in order. With 3333 per day, the
    // second message of a day gets 1 * 86399 / 3333 = 25 s.
    const int second = (i % per_day) * 86399 / per_day;
    char happen[32];
    char end[32];
    std::snprintf(happen, sizeof(happen), "2024-06-%02d %02d:%02d:%02d", day + 1, second / 3600,
                  second / 60 % 60, second % 60);
    // The end time is one second after the happen time, capped at 59 so the minute field stays
    // valid. At second 59 the end time equals the happen time.
    std::snprintf(end, sizeof(end), "2024-06-%02d %02d:%02d:%02d", day + 1, second / 3600,
                  second / 60 % 60, std::min(59, second % 60 + 1));
    // The device alternates 1, 2 with i, and the type steps 0, 1, 2 every two messages. Device 1
    // (even i) therefore gets every type in turn.
    const int32_t device = 1 + i % 2;
    const int32_t type = (i / 2) % 3;
    out.push_back({device, type,
                   std::to_string(device) + "/2024-06-" + std::to_string(day + 1) +
                       "/LocalRecord-" + std::to_string(i) + ".mp4",
                   happen, end});
  }
  return out;
}

// The table that the raw files get. kInsert binds ten of its eleven columns and leaves bak1 NULL.
// Its column order puts msg before record_size, which the bind indexes follow.
constexpr const char kSchema[] =
    "CREATE TABLE tblMessage(ID INTEGER PRIMARY KEY, device_id int, msg_type int, sub_type int, "
    "picpath text, happen_time TimeStamp DEFAULT (datetime('now','localtime')), end_time "
    "TimeStamp DEFAULT (datetime('now','localtime')), record_size int, msg text ,channel int, "
    "bak1 text)";
constexpr const char kInsert[] =
    "INSERT INTO tblMessage(ID, device_id,msg_type,sub_type,picpath, happen_time, end_time, msg, "
    "record_size, channel) VALUES(?,?,?,?,?,?,?,?,?,?)";

// Raw inserts through one prepared statement.
double RawInsert(const fs::path& file, const std::vector<Message>& messages, bool one_transaction) {
  // Opening, creating the table and preparing happen outside Seconds. Only the insert loop is
  // timed.
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, kInsert, -1, &stmt, nullptr);
  const double seconds = Seconds([&] {
    // With one_transaction every row commits once, at COMMIT. Otherwise each step runs as its own
    // autocommit transaction, as the store's inserts do.
    if (one_transaction) sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    int id = 1;
    for (const Message& m : messages) {
      // IDs are given explicitly from 1 upward, which works because every call gets a fresh file.
      sqlite3_bind_int(stmt, 1, id++);
      sqlite3_bind_int(stmt, 2, m.device);
      sqlite3_bind_int(stmt, 3, m.type);
      // sub_type -1, the same value the store call passes as its third argument.
      sqlite3_bind_int(stmt, 4, -1);
      // SQLITE_STATIC requires the bytes to stay unchanged until the next bind or reset. The
      // messages vector outlives the whole loop.
      sqlite3_bind_text(stmt, 5, m.path.data(), static_cast<int>(m.path.size()), SQLITE_STATIC);
      sqlite3_bind_text(stmt, 6, m.happen.data(), static_cast<int>(m.happen.size()), SQLITE_STATIC);
      sqlite3_bind_text(stmt, 7, m.end.data(), static_cast<int>(m.end.size()), SQLITE_STATIC);
      // Index 8 is msg, bound NULL. Indexes 9 and 10 are record_size and channel, both 0.
      sqlite3_bind_null(stmt, 8);
      sqlite3_bind_int(stmt, 9, 0);
      sqlite3_bind_int(stmt, 10, 0);
      if (sqlite3_step(stmt) != SQLITE_DONE) std::fprintf(stderr, "raw insert failed\n");
      // Reset lets the same statement step again. Every pass rebinds all ten parameters.
      sqlite3_reset(stmt);
    }
    if (one_transaction) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  });
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return seconds;
}

// Raw query: steps the statement and reads every column, building nothing.
int RawQuery(sqlite3* db, const char* sql, const std::function<void(sqlite3_stmt*)>& bind) {
  // The statement is prepared anew on every call, so each repeat of the raw side includes one
  // prepare.
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  bind(stmt);
  int rows = 0;
  size_t bytes = 0;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    const int columns = sqlite3_column_count(stmt);
    for (int c = 0; c < columns; ++c) {
      // Text columns add their byte length. Every other column is read as an int, so a NULL counts
      // as 0.
      if (sqlite3_column_type(stmt, c) == SQLITE_TEXT) {
        bytes += static_cast<size_t>(sqlite3_column_bytes(stmt, c));
      } else {
        bytes += static_cast<size_t>(sqlite3_column_int(stmt, c));
      }
    }
    ++rows;
  }
  sqlite3_finalize(stmt);
  // The byte sum feeds the return value, so the column reads have a visible use. The result is -1
  // only if the sum is exactly SIZE_MAX.
  return bytes == static_cast<size_t>(-1) ? -1 : rows;  // keeps the reads
}

void PrintRow(const char* what, long rows, double store_s, double raw_s, const char* raw_what) {
  // Both rates are rows per second. A ratio above 1 means the store was faster than raw sqlite3.
  const double store_rate = static_cast<double>(rows) / store_s;
  const double raw_rate = static_cast<double>(rows) / raw_s;
  std::printf("%-34s %8ld %14.0f %14.0f %8.2f  (%s)\n", what, rows, store_rate, raw_rate,
              store_rate / raw_rate, raw_what);
}

fs::path DefaultParent() {
  // Uses /dev/shm when this process may write there, and otherwise the system's temporary folder.
  if (::access("/dev/shm", W_OK) == 0) return "/dev/shm";
  return fs::temp_directory_path();
}

}  // namespace

int main(int argc, char** argv) {
  int count = 100000;
  fs::path parent = DefaultParent();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--messages") == 0 && i + 1 < argc) {
      // atoi gives 0 for text that is not a number, and the max turns that into 1.
      count = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
      parent = argv[++i];
    } else {
      // An unknown flag, or a flag missing its value, ends the program with status 2.
      std::fprintf(stderr, "usage: %s [--messages N] [--dir FOLDER]\n", argv[0]);
      return 2;
    }
  }
  // mkdtemp rewrites the XXXXXX in place, so it needs the string's writable buffer, not a copy.
  std::string tmpl = (parent / "qvt-store-bench-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path dir = tmpl;
  // Set before store.Open, so the store's file lands below dir, where the remove_all at the end
  // deletes it.
  qvt::AppPaths::SetDocuments(dir / "Documents");
  const std::vector<Message> messages = MakeMessages(count);

  qvt::QVTDBHelper store;
  if (!store.Open()) {
    std::fprintf(stderr, "cannot open the store in %s\n", dir.c_str());
    return 1;
  }
  std::printf("store in %s, %d messages\n\n", dir.c_str(), count);
  std::printf("%-34s %8s %14s %14s %8s\n", "operation", "rows", "store rows/s", "raw rows/s",
              "ratio");

  // ---- inserts
  int failed = 0;
  const double store_insert = Seconds([&] {
    for (const Message& m : messages) {
      // Each insert that returns a negative value counts as failed. A failure does not stop the
      // loop or the timing.
      if (store.InsertMessage(m.type, m.device, -1, m.path, m.happen, m.end, 0, "", 0, "") < 0) {
        ++failed;
      }
    }
  });
  if (failed) std::fprintf(stderr, "%d store inserts failed\n", failed);
  // Each raw run gets its own file, so neither shares rows with the store or with the other run.
  const double raw_each = RawInsert(dir / "raw-each.sqlite", messages, false);
  const double raw_one = RawInsert(dir / "raw-one.sqlite", messages, true);
  PrintRow("InsertMessage", count, store_insert, raw_each, "prepared, one commit each");
  PrintRow("InsertMessage", count, store_insert, raw_one, "prepared, one transaction");

  // ---- queries, on the store's file
  sqlite3* raw = nullptr;
  // A second connection on the store's own file, so the raw queries read exactly the rows the
  // store inserted.
  sqlite3_open(qvt::QVTDBHelper::DatabaseFilePath(qvt::QVTDBHelper::kDatabaseFileName).c_str(),
               &raw);
  // One query row: a display name, how often both sides run it, the store call returning its row
  // count, and the matching SQL with its parameter binder.
  struct Query {
    const char* name;
    int repeat;
    std::function<size_t()> store;
    const char* sql;
    std::function<void(sqlite3_stmt*)> bind;
  };
  const std::string day = "2024-06-15";
  const std::vector<Query> queries = {
      {"GetAllMessage (one device)", 3,
       [&] {
         qvt::StoreRows rows;
         store.GetAllMessage(1, rows);
         return rows.size();
       },
       "SELECT * from tblMessage where device_id=? order by happen_time desc",
       [](sqlite3_stmt* s) { sqlite3_bind_int(s, 1, 1); }},
      {"GetMessageByMsgType", 5,
       [&] {
         qvt::StoreRows rows;
         store.GetMessageByMsgType(1, qvt::kMsgLocalRecord, rows);
         return rows.size();
       },
       "SELECT * from tblMessage where device_id=? and msg_type=? order by happen_time desc",
       [](sqlite3_stmt* s) {
         sqlite3_bind_int(s, 1, 1);
         // Binds 2 for the type where the store is given kMsgLocalRecord. The row comparison after
         // timing reports any difference in counts.
         sqlite3_bind_int(s, 2, 2);
       }},
      {"GetMessage (one day)", 20,
       [&] {
         qvt::StoreRows rows;
         store.GetMessage(1, day, rows);
         return rows.size();
       },
       "SELECT * from tblMessage where device_id=? and date(happen_time) = "
       "strftime('%Y-%m-%d', ?) order by happen_time ",
       [&](sqlite3_stmt* s) {
         sqlite3_bind_int(s, 1, 1);
         // day lives to the end of main, so binding it SQLITE_STATIC outlasts every step.
         sqlite3_bind_text(s, 2, day.c_str(), -1, SQLITE_STATIC);
       }},
      {"GetDeviceDayGroupMessage", 5,
       [&] {
         qvt::StoreRows rows;
         store.GetDeviceDayGroupMessage(1, qvt::kMsgLocalRecord, rows);
         return rows.size();
       },
       "SELECT strftime('%Y-%m-%d', happen_time) as occur_time, count(*) as Count from "
       "tblMessage where device_id=? and msg_type=? group by strftime('%Y-%m-%d', happen_time) "
       "order by happen_time",
       [](sqlite3_stmt* s) {
         sqlite3_bind_int(s, 1, 1);
         sqlite3_bind_int(s, 2, 2);
       }},
      {"GetDeviceMessageCount (calls)", 50,
       [&] { return static_cast<size_t>(store.GetDeviceMessageCount(1) > 0); },
       "SELECT count(*) as MessageCount from tblMessage where device_id=?",
       [](sqlite3_stmt* s) { sqlite3_bind_int(s, 1, 1); }},
  };
  for (const Query& q : queries) {
    long rows = 0;
    const double store_s = Seconds([&] {
      // rows sums every repeat, so the printed row count and rate cover all repeats together.
      for (int r = 0; r < q.repeat; ++r) rows += static_cast<long>(q.store());
    });
    long raw_rows = 0;
    const double raw_s = Seconds([&] {
      for (int r = 0; r < q.repeat; ++r) raw_rows += RawQuery(raw, q.sql, q.bind);
    });
    // A mismatch is only reported. The row is still printed.
    if (rows != raw_rows) std::fprintf(stderr, "%s: %ld rows vs %ld raw\n", q.name, rows, raw_rows);
    PrintRow(q.name, rows, store_s, raw_s, "raw steps, no row objects");
  }
  sqlite3_close(raw);
  store.Close();

  // The error_code overload keeps a failed removal from throwing. The exit status reflects only
  // failed store inserts.
  std::error_code ec;
  fs::remove_all(dir, ec);
  return failed ? 1 : 0;
}
