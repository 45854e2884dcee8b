// A documents folder of its own for each test, a local time zone chosen by
// the test, and raw access to the store's file through the sqlite3 tool.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "device/db_helper.h"
#include "platform/core/files.h"
#include "tests/platform/core/temp_dir.h"

namespace qvt_test {

// Sets TZ (a POSIX zone text, e.g. "QVT-14" for UTC+14) for its lifetime.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    if (previous_) {
      ::setenv("TZ", previous_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> previous_;
};

// strftime of the local time `days` days from now. Read off the precise
// clock SQLite's 'now' uses: time() reads the coarse one, which can lag it
// by a tick and so name the second before.
inline std::string LocalTime(const char* format, int days = 0) {
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) +
                        static_cast<std::time_t>(days) * 86400;
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char text[64];
  std::strftime(text, sizeof(text), format, &tm);
  return text;
}
inline std::string LocalDay(int days = 0) { return LocalTime("%Y-%m-%d", days); }

// Output of `sqlite3 <file> <command>`, run in a shell.
inline std::string Sqlite3Cli(const std::filesystem::path& file, const std::string& command) {
  const std::string cmd = "sqlite3 '" + file.string() + "' \"" + command + "\" 2>&1";
  std::string out;
  if (FILE* pipe = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0) out.append(buf, n);
    ::pclose(pipe);
  }
  return out;
}

inline unsigned FileMode(const std::filesystem::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    documents_ = dir_.path() / "Documents";
    previous_documents_ = qvt::AppPaths::Documents();
    qvt::AppPaths::SetDocuments(documents_);
  }
  void TearDown() override {
    store_.Close();
    qvt::AppPaths::SetDocuments(previous_documents_);
  }

  std::filesystem::path DatabaseFile() const {
    return documents_ / qvt::QVTDBHelper::kDatabaseFileName;
  }
  std::string Cli(const std::string& command) const { return Sqlite3Cli(DatabaseFile(), command); }

  TempDir dir_;
  std::filesystem::path documents_;
  std::filesystem::path previous_documents_;
  qvt::QVTDBHelper store_;
};

}  // namespace qvt_test
