// qvt_bundle_sounds TABLE DIR: writes every sound of the bundle's sound
// table into DIR (a build step).
#include <cstdio>

#include "tools/bundle_sounds/sound_table.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qvt_bundle_sounds TABLE DIR\n");
    return 2;
  }
  std::vector<std::string> errors;
  auto specs = qvt::bundle_sounds::LoadSoundTable(argv[1], &errors);
  for (const auto& e : errors) std::fprintf(stderr, "%s: %s\n", argv[1], e.c_str());
  if (!specs || !errors.empty()) return 1;
  std::string why;
  if (!qvt::bundle_sounds::WriteBundleSounds(*specs, argv[2], &why)) {
    std::fprintf(stderr, "qvt_bundle_sounds: %s\n", why.c_str());
    return 1;
  }
  std::printf("qvt_bundle_sounds: %zu sounds in %s\n", specs->size(), argv[2]);
  return 0;
}
