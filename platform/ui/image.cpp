/*
 * Loads named bundle pictures through a process-wide cache guarded by one mutex. Named resolves a
 * name to a file, reuses decoded pixels stored by path, decodes and stores them otherwise, and
 * notes names that resolve to no file. FromData, FromFile and FromPixels bypass the cache. The
 * scale in points comes from the file stem's suffix.
 */
#include "platform/ui/image.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <set>

#include "platform/core/bundle.h"
#include "platform/ui/application.h"

namespace qvt::ui {

namespace {

// pictures maps resolved file paths to decoded pixels shared by every Image made from them;
// missing holds the names that found no file, kept sorted and unique by the set.
struct Cache {
  std::mutex mutex;
  std::map<std::filesystem::path, std::shared_ptr<const qvt::Image>> pictures;
  std::set<std::string> missing;
};

Cache& TheCache() {
  static Cache cache;
  return cache;
}

double ScaleOf(const std::filesystem::path& path) {
  const std::string stem = path.stem().string();
  if (stem.ends_with("@3x")) return 3.0;
  if (stem.ends_with("@2x")) return 2.0;
  return 1.0;
}

}  // namespace

// Each number from first to last inclusive is formatted into a 64-byte buffer, where snprintf cuts
// longer names; first > last gives an empty vector.
std::vector<Image> Image::NamedFrames(const char* format, int first, int last) {
  std::vector<Image> frames;
  for (int i = first; i <= last; ++i) {
    char name[64];
    std::snprintf(name, sizeof(name), format, i);
    Image image = Named(name);
    if (!image.empty()) frames.push_back(std::move(image));
  }
  return frames;
}

Image Image::Named(std::string_view name) {
  Image image;
  image.name_ = std::string(name);
  Cache& cache = TheCache();
  std::optional<std::filesystem::path> path;
  // Sharp pictures for a sharp screen.
  if (Screen::Main().scale() >= 2 && !std::filesystem::path(name).has_extension()) {
    path = Bundle::Main().PathForResource(std::string(name) + "@2x.png");
  }
  // The bundle's own lookup is used when there is no @2x copy or the screen is not sharp.
  if (!path) path = Bundle::Main().ImagePathNamed(name);
  // A name is noted only when no file is found; a file that is found but fails to decode returns
  // an empty Image without being noted.
  if (!path) {
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.missing.insert(image.name_);
    return image;
  }
  {
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (auto it = cache.pictures.find(*path); it != cache.pictures.end()) {
      image.pixels_ = it->second;
      image.scale_ = ScaleOf(*path);
      return image;
    }
  }
  // The lock is released while decoding, so two threads can decode the same path; emplace then
  // keeps whichever entry came first.
  auto decoded = LoadImageFile(*path);
  if (!decoded) return image;
  image.pixels_ = std::make_shared<const qvt::Image>(std::move(*decoded));
  image.scale_ = ScaleOf(*path);
  std::lock_guard<std::mutex> lock(cache.mutex);
  cache.pictures.emplace(*path, image.pixels_);
  return image;
}

Image Image::FromData(std::span<const uint8_t> data) {
  auto decoded = DecodeImage(data);
  return decoded ? FromPixels(std::move(*decoded)) : Image();
}

Image Image::FromFile(const std::filesystem::path& path) {
  auto decoded = LoadImageFile(path);
  return decoded ? FromPixels(std::move(*decoded)) : Image();
}

Image Image::FromPixels(qvt::Image pixels, double scale) {
  Image image;
  // Empty or invalid pixels give an empty Image; a scale of zero or less becomes 1.
  if (pixels.empty() || !pixels.valid()) return image;
  image.pixels_ = std::make_shared<const qvt::Image>(std::move(pixels));
  image.scale_ = scale > 0 ? scale : 1.0;
  return image;
}

std::vector<std::string> Image::MissingNames() {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  return {cache.missing.begin(), cache.missing.end()};
}

void Image::ClearMissingNames() {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  cache.missing.clear();
}

// Images already handed out keep their shared pixels; only later Named calls decode again. Missing
// names are kept.
void Image::ClearCache() {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  cache.pictures.clear();
}

Size Image::size() const {
  if (!pixels_) return {};
  // Points are pixels over scale, so a 200x100 @2x picture is 100x50.
  return {pixels_->width / scale_, pixels_->height / scale_};
}

std::string Image::Describe() const {
  if (!name_.empty()) return pixels_ ? name_ : name_ + " (missing)";
  if (pixels_) return "<data " + std::to_string(pixels_->width) + "x" + std::to_string(pixels_->height) + ">";
  return "<none>";
}

}  // namespace qvt::ui
