/*
 * Works out the app's folders and reads and writes files in them. The Documents and Library paths
 * are computed once from the environment and kept in a static guarded by a mutex, which SetHome
 * and SetDocuments replace. Writes go through a temporary file that is synced and then renamed
 * over the target, so readers see either the old or the new contents in full. Backup exclusion is
 * kept in an extended attribute, with an in-memory set of paths used instead on file systems that
 * refuse user attributes.
 */
#include "platform/core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>

#include "platform/core/keychain.h"
#include "platform/core/user_defaults.h"

namespace fs = std::filesystem;

namespace qvt {

namespace {

struct Paths {
  std::mutex mutex;
  fs::path documents;
  fs::path private_dir;
};

fs::path DefaultRoot() {
  // QVT_HOME is used as the root itself, while XDG_DATA_HOME and HOME get a qvt subfolder; the
  // temp folder comes last. Empty values are skipped.
  if (const char* home = std::getenv("QVT_HOME"); home && *home) return home;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) return fs::path(data) / "qvt";
  if (const char* home = std::getenv("HOME"); home && *home) {
    return fs::path(home) / ".local" / "share" / "qvt";
  }
  return fs::temp_directory_path() / "qvt";
}

Paths& GetPaths() {
  // Computed once on first use, so a later change to the environment needs SetHome to take effect.
  static Paths paths{{}, DefaultRoot() / "Documents", DefaultRoot() / "Library"};
  return paths;
}

void SetError(std::error_code* error, int err) {
  if (error) *error = std::error_code(err, std::generic_category());
}

// Linux lets unprivileged processes set extended attributes only in the "user." namespace.
constexpr const char kBackupAttribute[] = "user.qvt.exclude_from_backup";

// Items marked where the file system keeps no user attributes.
struct RecordedMarks {
  std::mutex mutex;
  std::set<fs::path> paths;
};
// These marks live only in this process's memory and are gone when it exits.
RecordedMarks& Marks() {
  static RecordedMarks marks;
  return marks;
}

// weakly_canonical also handles paths whose tail does not exist. On error the path is used as
// given, so two spellings of it may then fail to match.
fs::path Canonical(const fs::path& path) {
  std::error_code ec;
  fs::path c = fs::weakly_canonical(path, ec);
  return ec ? path : c;
}

}  // namespace

// ---------------------------------------------------------------- AppPaths

fs::path AppPaths::Documents() {
  Paths& p = GetPaths();
  std::lock_guard<std::mutex> lock(p.mutex);
  return p.documents;
}

fs::path AppPaths::Private() {
  Paths& p = GetPaths();
  std::lock_guard<std::mutex> lock(p.mutex);
  return p.private_dir;
}

fs::path AppPaths::Caches() { return Private() / "Caches"; }

// The paths are swapped under the lock, and the user defaults and keychain are reopened only after
// it is released, so they are opened under the new root.
void AppPaths::SetHome(const fs::path& root) {
  {
    Paths& p = GetPaths();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.documents = root / "Documents";
    p.private_dir = root / "Library";
  }
  UserDefaults::Standard().Open(UserDefaults::StandardFile());
  Keychain::Default().Open(Keychain::DefaultFile());
}

// Moves only Documents; Library, Caches and the stores opened from them stay where they are.
void AppPaths::SetDocuments(const fs::path& dir) {
  Paths& p = GetPaths();
  std::lock_guard<std::mutex> lock(p.mutex);
  p.documents = dir;
}

// ---------------------------------------------------------------- files

bool WriteFileAtomically(const fs::path& path, std::span<const uint8_t> data,
                         std::error_code* error, unsigned mode) {
  // The temp name, such as "/d/f.json.tmp.4242.0", joins the pid with a per-process counter to
  // keep concurrent writers apart. O_EXCL refuses an existing file rather than share it, and
  // keeping the temp beside the target keeps the rename within one file system.
  static std::atomic<unsigned> counter{0};
  const fs::path tmp = path.string() + ".tmp." + std::to_string(getpid()) + "." +
                       std::to_string(counter.fetch_add(1));
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    SetError(error, errno);
    return false;
  }
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    SetError(error, err);
    return false;
  };
  // The umask may have narrowed the bits; set exactly what was asked.
  if (::fchmod(fd, mode) != 0) return fail(errno);
  size_t done = 0;
  // write may store fewer bytes than asked, so the loop goes on from `done`, and it retries after
  // EINTR.
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<size_t>(n);
  }
  // Syncing before the rename means the name never points to data that is not yet on disk.
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    SetError(error, err);
    return false;
  }
  // rename replaces the target in one step; on failure the temp is removed and the target is left
  // as it was.
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    SetError(error, err);
    return false;
  }
  // Make the rename itself durable.
  const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
  // The directory sync is best effort: failing to open or sync it does not change the result.
  const int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

bool WriteFileAtomically(const fs::path& path, std::string_view text, std::error_code* error,
                         unsigned mode) {
  return WriteFileAtomically(
      path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
      error, mode);
}

std::optional<std::vector<uint8_t>> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // An empty file gives an empty vector, while a missing or unopenable file gives nothing. Only
  // bad(), a read error, fails; reaching end of file just ends the read.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

std::optional<std::string> ReadTextFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

uint64_t FileSize(const fs::path& path) {
  std::error_code ec;
  // Missing items, non-regular files and errors all give 0, the same as an empty file.
  if (!fs::is_regular_file(path, ec)) return 0;
  const auto size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

uint64_t FolderSize(const fs::path& dir) {
  std::error_code ec;
  uint64_t total = 0;
  // Folders denied by permissions are skipped. Any other iteration error ends the walk, and the
  // total so far is returned.
  for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::error_code size_ec;
    if (it->is_regular_file(size_ec)) {
      const auto size = it->file_size(size_ec);
      if (!size_ec) total += size;
    }
  }
  return total;
}

bool RemoveItem(const fs::path& path, std::error_code* error) {
  std::error_code ec;
  // remove_all on a path that does not exist reports no error, so a missing item returns true.
  fs::remove_all(path, ec);
  if (ec) {
    if (error) *error = ec;
    return false;
  }
  return true;
}

bool CreateFolder(const fs::path& dir, std::error_code* error) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  // Success is judged by the result: a folder that already exists returns true even if an error
  // was reported. A file in the way gives that error, or not_a_directory.
  if (fs::is_directory(dir)) return true;
  if (error) *error = ec ? ec : std::make_error_code(std::errc::not_a_directory);
  return false;
}

bool SetExcludedFromBackup(const fs::path& path, std::error_code* error) {
  const char value = '1';
  if (::setxattr(path.c_str(), kBackupAttribute, &value, 1, 0) == 0) return true;
  const int err = errno;
  // The fallback records only items that exist, stored under their canonical path so that other
  // spellings of the same path match later.
  if (err == ENOTSUP) {
    std::error_code ec;
    if (!fs::exists(path, ec)) {
      SetError(error, ENOENT);
      return false;
    }
    std::lock_guard<std::mutex> lock(Marks().mutex);
    Marks().paths.insert(Canonical(path));
    return true;
  }
  SetError(error, err);
  return false;
}

bool IsExcludedFromBackup(const fs::path& path) {
  char value = 0;
  const ssize_t n = ::getxattr(path.c_str(), kBackupAttribute, &value, 1);
  // One byte was read, and any value other than '1' counts as not excluded. A missing attribute or
  // file, or any other error, gives false.
  if (n == 1) return value == '1';
  if (n < 0 && errno == ENOTSUP) {
    std::lock_guard<std::mutex> lock(Marks().mutex);
    return Marks().paths.count(Canonical(path)) > 0;
  }
  return false;
}

}  // namespace qvt
