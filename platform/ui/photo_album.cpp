/*
 * Saves pictures and videos as numbered files in one album folder. Each write checks authorization
 * and the input, reserves the next IMG_ name, then writes or copies the file. Each step runs only
 * while no error has been set, so the first failure is the one reported. The result is an error
 * string, empty on success, that is logged and passed to a completion run on the main loop. The
 * folder and authorization are guarded by mutex_.
 */
#include "platform/ui/photo_album.h"

#include <algorithm>
#include <cstdio>

#include "platform/core/files.h"
#include "platform/core/main_loop.h"
#include "platform/ui/media_file.h"

namespace qvt::ui {

namespace {

void Complete(PhotoAlbum::Completion completion, std::string error) {
  if (!error.empty()) std::fprintf(stderr, "photo album: %s\n", error.c_str());
  // The completion always runs on a later pass of the main loop, even on success, so a caller
  // never gets it while WriteImage or WriteVideo is still running.
  if (completion) MainLoop::Main().RunAsync([completion = std::move(completion), error] { completion(error); });
}

}  // namespace

PhotoAlbum& PhotoAlbum::Shared() {
  // Never freed, so it stays usable while statics are being destroyed.
  static PhotoAlbum* album = new PhotoAlbum;
  return *album;
}

std::filesystem::path PhotoAlbum::folder() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // With no folder set, it uses a folder named PhotoAlbum next to the Documents folder.
  return folder_.empty() ? AppPaths::Documents().parent_path() / "PhotoAlbum" : folder_;
}

void PhotoAlbum::SetFolder(std::filesystem::path folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  folder_ = std::move(folder);
}

PhotoAuthorization PhotoAlbum::authorization() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return authorization_;
}

void PhotoAlbum::SetAuthorization(PhotoAuthorization a) {
  std::lock_guard<std::mutex> lock(mutex_);
  authorization_ = a;
}

std::string PhotoAlbum::Refusal() const {
  const PhotoAuthorization a = authorization();
  // Returns an empty string unless access is denied or restricted, so any other state allows the
  // write.
  if (a == PhotoAuthorization::kDenied) return "the user denied access to the photo album";
  if (a == PhotoAuthorization::kRestricted) return "access to the photo album is restricted";
  return {};
}

std::filesystem::path PhotoAlbum::Reserve(const std::string& extension, std::string* error) {
  const std::filesystem::path dir = folder();
  std::error_code ec;
  if (!CreateFolder(dir, &ec)) {
    *error = "cannot make " + dir.string() + ": " + ec.message();
    return {};
  }
  // The next number is one past the highest IMG_ stem of any extension. For example, IMG_0007.JPG
  // and IMG_0012.MP4 give 13. A stem with no digits after IMG_ counts as 0.
  int last = 0;
  for (const auto& item : Items()) {
    const std::string name = item.stem().string();
    if (name.rfind("IMG_", 0) == 0) last = std::max(last, std::atoi(name.c_str() + 4));
  }
  char name[32];
  // %04d pads to four digits but does not cap, so 10000 gives IMG_10000.
  std::snprintf(name, sizeof name, "IMG_%04d.%s", last + 1, extension.c_str());
  return dir / name;
}

void PhotoAlbum::WriteImage(const Image& image, Completion completion) {
  std::string error = Refusal();
  if (error.empty() && (image.empty() || !image.pixels())) error = "no picture to save";
  std::vector<uint8_t> jpeg;
  if (error.empty()) {
    auto encoded = EncodeJpeg(*image.pixels(), 0.9);
    if (!encoded) error = "the picture cannot be encoded";
    if (encoded) jpeg = std::move(*encoded);
  }
  std::filesystem::path path;
  if (error.empty()) path = Reserve("JPG", &error);
  std::error_code ec;
  // A write that fails partway does not leave a partial file under the reserved name.
  if (error.empty() && !WriteFileAtomically(path, std::span<const uint8_t>(jpeg), &ec)) {
    error = "cannot write " + path.string() + ": " + ec.message();
  }
  Complete(std::move(completion), std::move(error));
}

bool PhotoAlbum::IsVideoCompatible(const std::filesystem::path& file) {
  auto media = MediaFile::Open(file);
  return media && media->has_video();
}

void PhotoAlbum::WriteVideo(const std::filesystem::path& file, Completion completion) {
  std::string error = Refusal();
  if (error.empty() && !IsVideoCompatible(file)) error = file.string() + " is not a video the album can take";
  std::filesystem::path path;
  if (error.empty()) path = Reserve("MP4", &error);
  std::error_code ec;
  // With copy_options::none, the copy fails if a file already has the reserved name.
  if (error.empty() && !std::filesystem::copy_file(file, path, std::filesystem::copy_options::none, ec)) {
    error = "cannot copy to " + path.string() + ": " + ec.message();
  }
  Complete(std::move(completion), std::move(error));
}

std::vector<std::filesystem::path> PhotoAlbum::Items() const {
  std::vector<std::filesystem::path> items;
  std::error_code ec;
  // A missing or unreadable folder gives an empty list through ec instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator(folder(), ec)) {
    if (entry.is_regular_file()) items.push_back(entry.path());
  }
  // Sorted by full path, so numbers with four or fewer digits come out in number order.
  std::sort(items.begin(), items.end());
  return items;
}

}  // namespace qvt::ui
