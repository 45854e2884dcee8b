/*
 * Builds media paths relative to the documents folder from a device ID and a local-time Stamp,
 * joins them to the current documents folder, and creates day folders on demand. One Stamp passed
 * to both DayFolder and a file builder keeps the folder and the file name on the same day.
 */
#include "device/media_layout.h"

#include <ctime>
#include <system_error>

#include "base/log.h"
#include "platform/core/files.h"

namespace qvt {

bool addSkipBackupAttributeToItemAtURL(const std::filesystem::path& item) {
  std::error_code error;
  if (SetExcludedFromBackup(item, &error)) return true;
  DebugPrint("Error excluding %s from backup %s", item.filename().c_str(),
             error.message().c_str());
  return false;
}

namespace DeviceMediaLayout {

namespace {
std::string Format(const std::tm& tm, const char* format) {
  // The longest format yields 14 characters. If the text did not fit, strftime would return 0 and
  // give an empty string.
  char text[32];
  const size_t n = std::strftime(text, sizeof(text), format, &tm);
  return std::string(text, n);
}
}  // namespace

Stamp StampAt(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  // localtime_r fills the caller's tm, so concurrent calls do not share a static buffer.
  std::tm tm{};
  ::localtime_r(&t, &tm);
  return {Format(tm, "%Y-%m-%d"), Format(tm, "%Y%m%d%H%M%S")};
}

std::string DayFolder(int32_t deviceId, const Stamp& stamp) {
  return std::to_string(deviceId) + "/" + stamp.day;
}

std::string AlarmPicture(int32_t deviceId, const Stamp& stamp) {
  return DayFolder(deviceId, stamp) + "/Alarm-" + stamp.time + ".jpg";
}

std::string Snapshot(int32_t deviceId, const Stamp& stamp) {
  return DayFolder(deviceId, stamp) + "/Snapshot-" + stamp.time + ".jpg";
}

std::string LocalRecord(int32_t deviceId, const Stamp& stamp) {
  return DayFolder(deviceId, stamp) + "/LocalRecord-" + stamp.time + ".mp4";
}

std::optional<std::string> DownloadedFile(int32_t deviceId, const Stamp& stamp,
                                          std::string_view cardFileName,
                                          std::string_view extension) {
  std::string_view base = cardFileName;
  // Only the last extension is cut: "a.b.264" becomes "a.b", and a name without a dot is kept
  // whole.
  const size_t dot = base.rfind('.');
  if (dot != std::string_view::npos) base = base.substr(0, dot);
  // "..." loses its last dot and becomes "..", so it is rejected too. An embedded NUL is refused
  // because it would cut the path short at the file system.
  if (base.empty() || base == "." || base == ".." ||
      base.find_first_of("/\\") != std::string_view::npos ||
      base.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  return DayFolder(deviceId, stamp) + "/" + std::string(base) + "." + std::string(extension);
}

std::filesystem::path FullPath(std::string_view relative) {
  return AppPaths::Documents() / std::filesystem::path(relative);
}

void EnsureDayFolder(int32_t deviceId, const Stamp& stamp) {
  const std::filesystem::path folder = FullPath(DayFolder(deviceId, stamp));
  std::error_code ec;
  // If the check itself fails, exists reports false and creation is still attempted.
  if (std::filesystem::exists(folder, ec)) return;
  // The backup mark is set only on a folder created here; an existing folder keeps whatever mark
  // it has.
  if (CreateFolder(folder)) addSkipBackupAttributeToItemAtURL(folder);
}

}  // namespace DeviceMediaLayout
}  // namespace qvt
