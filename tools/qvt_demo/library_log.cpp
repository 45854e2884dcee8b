/*
 * Sends standard output and standard error to a log file and returns a stream on the original
 * standard output, so a report stays apart from library log lines.
 */
#include "tools/qvt_demo/library_log.h"

#include <fcntl.h>
#include <unistd.h>

namespace qvt::demo {

FILE* SeparateLibraryLog(const std::filesystem::path& sink) {
  // Flushed first so anything already buffered reaches the old destinations before the descriptors
  // are swapped.
  fflush(stdout);
  fflush(stderr);
  const int own = dup(STDOUT_FILENO);
  const int log = open(sink.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (own < 0 || log < 0) {
    if (own >= 0) close(own);
    if (log >= 0) close(log);
    return nullptr;
  }
  dup2(log, STDOUT_FILENO);
  dup2(log, STDERR_FILENO);
  close(log);
  FILE* out = fdopen(own, "w");
  if (!out) {
    close(own);
    return nullptr;
  }
  setvbuf(out, nullptr, _IOLBF, 0);
  return out;
}

}  // namespace qvt::demo
