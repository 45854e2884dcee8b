// The app's folders and small file helpers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace qvt {

// Where the app keeps its files:
//  - Documents(): the user's data (store, per-device media folders);
//  - Private(): the app's own folder (user defaults, keychain, caches).
// Both default to folders under $QVT_HOME, or under $XDG_DATA_HOME/qvt or
// ~/.local/share/qvt when it is not set. Tests point them anywhere.
class AppPaths {
 public:
  static std::filesystem::path Documents();
  static std::filesystem::path Private();
  static std::filesystem::path Caches();  // Private()/Caches

  // Documents = root/Documents, Private = root/Library; also moves the
  // standard user defaults and the keychain to the new private folder.
  static void SetHome(const std::filesystem::path& root);
  static void SetDocuments(const std::filesystem::path& dir);
};

// Writes `data` to a temporary file next to `path`, flushes it to disk and
// renames it over `path`, so readers see the old or the new content, never
// a part. `mode` is the new file's permission bits.
bool WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> data,
                         std::error_code* error = nullptr, unsigned mode = 0644);
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view text,
                         std::error_code* error = nullptr, unsigned mode = 0644);

// The whole file, or nothing when it cannot be read.
std::optional<std::vector<uint8_t>> ReadFile(const std::filesystem::path& path);
std::optional<std::string> ReadTextFile(const std::filesystem::path& path);

// The size of a regular file in bytes; 0 when it does not exist.
uint64_t FileSize(const std::filesystem::path& path);

// Total size of the regular files below a folder; 0 when it is missing.
uint64_t FolderSize(const std::filesystem::path& dir);

// Removes a file or a folder with everything in it. True when nothing is
// left at `path` (also when there was nothing).
bool RemoveItem(const std::filesystem::path& path, std::error_code* error = nullptr);

// Creates the folder with its missing parents. True when it exists after.
bool CreateFolder(const std::filesystem::path& dir, std::error_code* error = nullptr);

// Marks an existing file or folder as excluded from backup, as the extended
// attribute "user.qvt.exclude_from_backup". On a file system without user
// attributes the mark is recorded in this process only. False, with the
// reason, when the item is missing or the mark cannot be set.
bool SetExcludedFromBackup(const std::filesystem::path& path, std::error_code* error = nullptr);
bool IsExcludedFromBackup(const std::filesystem::path& path);

}  // namespace qvt
