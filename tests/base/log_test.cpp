/*
 * Tests the logging functions. Lines go to standard output until a sink is set, and then to the
 * sink together with their level. Lines below the set level are dropped, and lines from several
 * threads arrive whole. The fixture restores no sink and debug level after each test, so settings
 * do not leak into later tests.
 */
#include "base/log.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct Lines {
  std::vector<std::pair<qvt::LogLevel, std::string>> got;
  // The line arrives as a pointer and a length; it is copied into a string and stored with its
  // level in the object passed as self.
  static void Sink(qvt::LogLevel level, const char* line, size_t length, void* self) {
    static_cast<Lines*>(self)->got.emplace_back(level, std::string(line, length));
  }
};

class LogTest : public ::testing::Test {
 protected:
  void TearDown() override {
    qvt::SetLogSink(nullptr, nullptr);
    qvt::SetLogLevel(qvt::LogLevel::kDebug);
  }
};

TEST_F(LogTest, LinesGoToStandardOutputUntilAProgramRedirectsThem) {
  ::testing::internal::CaptureStdout();
  DebugPrint("sCmd_data === %s", "GET x.cgi");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "sCmd_data === GET x.cgi\n");

  Lines lines;
  qvt::SetLogSink(&Lines::Sink, &lines);
  ::testing::internal::CaptureStdout();
  DebugPrint("alarm type=%d", 5);
  qvt::LogLine(qvt::LogLevel::kError, "%s", std::string(3000, 'x').c_str());  // longer than the stack buffer
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  ASSERT_EQ(lines.got.size(), 2u);
  EXPECT_EQ(lines.got[0], std::make_pair(qvt::LogLevel::kDebug, std::string("alarm type=5")));
  EXPECT_EQ(lines.got[1].first, qvt::LogLevel::kError);
  // The sink receives all 3000 characters, not a prefix cut at some buffer size.
  EXPECT_EQ(lines.got[1].second, std::string(3000, 'x'));
}

TEST_F(LogTest, LinesBelowTheLevelAreDropped) {
  Lines lines;
  qvt::SetLogSink(&Lines::Sink, &lines);
  // With the level at warning, the debug and info lines are dropped and the warning and error
  // lines pass, so two lines reach the sink.
  qvt::SetLogLevel(qvt::LogLevel::kWarning);
  DebugPrint("debug");
  qvt::LogLine(qvt::LogLevel::kInfo, "info");
  qvt::LogLine(qvt::LogLevel::kWarning, "warning");
  qvt::LogLine(qvt::LogLevel::kError, "error");
  ASSERT_EQ(lines.got.size(), 2u);
  EXPECT_EQ(lines.got[0].second, "warning");
  EXPECT_EQ(lines.got[1].second, "error");
}

// Lines from many threads reach the sink whole, one at a time (the sink
// itself keeps no lock).
TEST_F(LogTest, LinesFromManyThreadsStayWhole) {
  Lines lines;
  qvt::SetLogSink(&Lines::Sink, &lines);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) DebugPrint("thread %d line %d %s", t, i, std::string(600, 'a' + t).c_str());
    });
  }
  for (auto& t : threads) t.join();
  ASSERT_EQ(lines.got.size(), 800u);
  // Each thread ends its lines with 600 copies of its own letter, 'a' to 'd'. If a line's last 600
  // characters are not all its final letter, it was mixed with another thread's line.
  for (const auto& [level, line] : lines.got) {
    const char c = line[line.size() - 1];
    EXPECT_EQ(line.find_first_not_of(c, line.size() - 600), std::string::npos) << line;
  }
}

}  // namespace
