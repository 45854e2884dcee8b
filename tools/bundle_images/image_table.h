// The bundle's picture table (resources/images.table) and the pictures it
// describes: each row names an image, its size in points and how to draw it
// (a shape, colours, a glyph or short label), and the build draws every row
// as "<name>.png" and "<name>@2x.png" into the bundle.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/image.h"
#include "platform/ui/color.h"
#include "platform/ui/geometry.h"

namespace qvt::bundle_images {

struct ImageSpec {
  std::string name;
  ui::Size size;  // points
  std::string shape;
  std::optional<ui::Color> colour;
  std::optional<ui::Color> ink;
  std::string label;  // text, or ":pictogram"
  int line = 0;
};

// The shapes and pictograms a row may name.
const std::vector<std::string>& Shapes();
const std::vector<std::string>& Pictograms();

// The rows of a table; every malformed row is left out and said in
// `errors` with its line number (a bad size, shape, colour or pictogram, a
// name given twice).
std::vector<ImageSpec> ParseImageTable(std::string_view text, std::vector<std::string>* errors);
std::optional<std::vector<ImageSpec>> LoadImageTable(const std::filesystem::path& path,
                                                     std::vector<std::string>* errors);

// The picture at `scale` pixels a point, RGBA with transparency.
qvt::Image DrawImage(const ImageSpec& spec, double scale);

// "<name>.png" and "<name>@2x.png" of every row into `dir`.
bool WriteBundleImages(const std::vector<ImageSpec>& specs, const std::filesystem::path& dir, std::string* error);

// The image name a screen asked for as the table names it ("x.png" is "x").
std::string TableName(std::string_view asked);

}  // namespace qvt::bundle_images
