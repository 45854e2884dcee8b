// The client libraries and the peers print their log lines on standard
// output. A program that prints a report of its own keeps the report on the
// original standard output and sends the rest elsewhere.
#pragma once

#include <cstdio>
#include <filesystem>

namespace qvt::demo {

// Sends standard output and standard error to `sink` (a file, appended to,
// created 0600; "/dev/null" to drop them) and returns a line-buffered stream
// on the original standard output; null when that cannot be arranged.
FILE* SeparateLibraryLog(const std::filesystem::path& sink);

}  // namespace qvt::demo
