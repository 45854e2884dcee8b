// Where a device's media live on the phone. The documents folder holds one
// folder per device (its decimal store ID) and in it one folder per day
// ("yyyy-MM-dd"); files are named by kind and time ("yyyyMMddHHmmss").
// Message rows keep the path relative to the documents folder; readers join
// it to the current documents folder. Only the day folders are excluded
// from backup, each when it is created.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qvt {

// Sets the excluded-from-backup mark on an existing item. False, with the
// log line "Error excluding <name> from backup <error>", when the item is
// missing or the mark cannot be set.
bool addSkipBackupAttributeToItemAtURL(const std::filesystem::path& item);

namespace DeviceMediaLayout {

// The day and the time stamp of one clock reading, in the phone's zone.
struct Stamp {
  std::string day;   // "yyyy-MM-dd"
  std::string time;  // "yyyyMMddHHmmss"
};
Stamp StampAt(std::chrono::system_clock::time_point when);

// Paths relative to the documents folder, as message rows keep them.
std::string DayFolder(int32_t deviceId, const Stamp& stamp);        // "ID/day"
std::string AlarmPicture(int32_t deviceId, const Stamp& stamp);     // "ID/day/Alarm-stamp.jpg"
std::string Snapshot(int32_t deviceId, const Stamp& stamp);         // "ID/day/Snapshot-stamp.jpg"
std::string LocalRecord(int32_t deviceId, const Stamp& stamp);      // "ID/day/LocalRecord-stamp.mp4"
// A downloaded card file: "ID/day/<name without extension>.<extension>"
// ("mp4" or "jpg"). The name comes from the device, so nothing is returned
// for one that is empty or would leave the day folder ("/", "\", "..").
std::optional<std::string> DownloadedFile(int32_t deviceId, const Stamp& stamp,
                                          std::string_view cardFileName,
                                          std::string_view extension);

// The documents folder joined with a relative path.
std::filesystem::path FullPath(std::string_view relative);

// Creates the day folder (with its parents) when it is missing and then
// marks it excluded from backup; an existing folder is left as it is.
// Errors are not reported: a following write into it fails instead.
void EnsureDayFolder(int32_t deviceId, const Stamp& stamp);

}  // namespace DeviceMediaLayout
}  // namespace qvt
