/*
 * Formats log lines and routes them to one process-wide sink. Emit checks the level with a relaxed
 * atomic read before formatting. It formats into a 512-byte stack buffer, and only a longer line
 * is formatted again into a heap string. The sink, or standard output when none is set, is called
 * under the log's mutex, so lines never interleave.
 */
#include "base/log.h"

#include <atomic>
#include <cstdarg>
#include <mutex>
#include <string>

namespace qvt {

namespace {

struct Log {
  std::mutex mutex;  // the sink and every write through it
  LogSink sink = nullptr;
  void* context = nullptr;
  std::atomic<int> lowest{static_cast<int>(LogLevel::kDebug)};
};

// Lives for the whole run: threads may log while the program exits.
Log& TheLog() {
  // Never deleted, so no destructor at exit can pull the log away from a thread still writing.
  static Log* log = new Log;
  return *log;
}

void Emit(LogLevel level, const char* format, va_list args) {
  Log& log = TheLog();
  // A dropped line costs no formatting.
  if (static_cast<int>(level) < log.lowest.load(std::memory_order_relaxed)) return;
  char stack[512];
  va_list again;
  // The first vsnprintf may use up args; the copy serves the second pass for long lines.
  va_copy(again, args);
  const int n = vsnprintf(stack, sizeof(stack), format, args);
  // A formatting error drops the line.
  if (n < 0) {
    va_end(again);
    return;
  }
  std::string longer;
  const char* text = stack;
  // vsnprintf returns the full length: a 600-character line gives n = 600, which is at least 512,
  // so a 601-byte string holds it and its terminator.
  if (static_cast<size_t>(n) >= sizeof(stack)) {
    longer.resize(static_cast<size_t>(n) + 1);
    vsnprintf(longer.data(), longer.size(), format, again);
    text = longer.data();
  }
  va_end(again);
  std::lock_guard<std::mutex> lock(log.mutex);
  if (log.sink) {
    log.sink(level, text, static_cast<size_t>(n), log.context);
  } else {
    WriteLogLineToStream(level, text, static_cast<size_t>(n), stdout);
  }
}

}  // namespace

void SetLogSink(LogSink sink, void* context) {
  Log& log = TheLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  log.sink = sink;
  // A null sink keeps no context behind.
  log.context = sink ? context : nullptr;
}

void SetLogLevel(LogLevel lowest) { TheLog().lowest.store(static_cast<int>(lowest)); }

LogLevel CurrentLogLevel() { return static_cast<LogLevel>(TheLog().lowest.load()); }

void WriteLogLineToStream(LogLevel, const char* line, size_t length, void* stream) {
  auto* out = static_cast<FILE*>(stream);
  if (!out) return;
  // Line and newline in one write: other writers of the stream cannot split them.
  std::string whole(line, length);
  whole.push_back('\n');
  fwrite(whole.data(), 1, whole.size(), out);
  fflush(out);
}

void LogLine(LogLevel level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Emit(level, format, args);
  va_end(args);
}

}  // namespace qvt

void DebugPrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  qvt::Emit(qvt::LogLevel::kDebug, format, args);
  va_end(args);
}
