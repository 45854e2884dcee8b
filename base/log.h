// Log lines of every library. DebugPrint is the front the libraries use;
// a line carries a level, and a program decides where lines go (standard
// output by default) and from which level on they are kept.
#pragma once

#include <cstddef>
#include <cstdio>

namespace qvt {

enum class LogLevel : int {
  kDebug = 0,    // the libraries' running commentary (DebugPrint)
  kInfo = 1,
  kWarning = 2,
  kError = 3,
};

// Receives each kept line without its newline. Called under the log's own
// lock, so lines never interleave and a sink needs no lock of its own; it
// must not log itself.
using LogSink = void (*)(LogLevel level, const char* line, size_t length, void* context);

// Where lines go from now on; a null sink means standard output again. The
// previous sink is no longer called once this returns.
void SetLogSink(LogSink sink, void* context);
// Lines below `lowest` are dropped (default: every line is kept).
void SetLogLevel(LogLevel lowest);
LogLevel CurrentLogLevel();

// A sink that appends each line and a newline to an open stream (the
// context is the FILE*) and flushes it.
void WriteLogLineToStream(LogLevel level, const char* line, size_t length, void* stream);

// One formatted line at `level`.
void LogLine(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace qvt

// One formatted line at the debug level (the SDK's console lines).
void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
