// qvt_bundle_images TABLE DIR: draws every picture of the bundle's picture
// table into DIR as <name>.png and <name>@2x.png (a build step).
#include <cstdio>

#include "platform/ui/canvas.h"
#include "tools/bundle_images/image_table.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qvt_bundle_images TABLE DIR\n");
    return 2;
  }
  std::string why;
  if (!qvt::ui::PinnedFontsAvailable(&why)) {
    std::fprintf(stderr, "qvt_bundle_images: %s\n", why.c_str());
    return 1;
  }
  std::vector<std::string> errors;
  auto specs = qvt::bundle_images::LoadImageTable(argv[1], &errors);
  for (const auto& e : errors) std::fprintf(stderr, "%s: %s\n", argv[1], e.c_str());
  if (!specs || !errors.empty()) return 1;
  if (!qvt::bundle_images::WriteBundleImages(*specs, argv[2], &why)) {
    std::fprintf(stderr, "qvt_bundle_images: %s\n", why.c_str());
    return 1;
  }
  std::printf("qvt_bundle_images: %zu pictures in %s\n", specs->size(), argv[2]);
  return 0;
}
