// Pictures as views show them: decoded pixels shared between copies, a size
// in points and the name they were asked for.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/image.h"
#include "platform/ui/geometry.h"

namespace qvt::ui {

class Image {
 public:
  // No picture.
  Image() = default;

  // A picture of the bundle by name ("index_top_bg"): "<name>.png", then
  // "@2x" and "@3x" copies (their size in points is the pixel size divided
  // by 2 or 3), then JPEG; on a screen of scale 2 or more the "@2x" copy
  // comes first. Decoded pictures are cached by file. A missing picture is
  // an empty Image that keeps the name, so the text dump can say what was
  // asked for, and the name is noted (MissingNames).
  static Image Named(std::string_view name);
  // An animation's frames, named by the printf `format` ("left%d") with
  // first..last; missing ones are left out.
  static std::vector<Image> NamedFrames(const char* format, int first, int last);
  // Every name Named() was asked for and found no picture for, sorted.
  static std::vector<std::string> MissingNames();
  static void ClearMissingNames();
  // JPEG or PNG bytes (a snapshot, a downloaded picture).
  static Image FromData(std::span<const uint8_t> data);
  static Image FromFile(const std::filesystem::path& path);
  static Image FromPixels(qvt::Image pixels, double scale = 1.0);
  // Forgets cached pictures (tests that change the bundle's files).
  static void ClearCache();

  bool empty() const { return pixels_ == nullptr; }
  explicit operator bool() const { return !empty(); }
  // Size in points.
  Size size() const;
  double scale() const { return scale_; }
  const std::string& name() const { return name_; }
  // Null when empty.
  const qvt::Image* pixels() const { return pixels_.get(); }
  const std::shared_ptr<const qvt::Image>& shared_pixels() const { return pixels_; }

  // "index_top_bg", "index_top_bg (missing)" or "<data 640x480>".
  std::string Describe() const;

  // Same pixels (or both empty with the same name).
  friend bool operator==(const Image& a, const Image& b) {
    return a.pixels_ == b.pixels_ && a.name_ == b.name_;
  }

 private:
  std::shared_ptr<const qvt::Image> pixels_;
  double scale_ = 1.0;
  std::string name_;
};

}  // namespace qvt::ui
