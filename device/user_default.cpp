// The app shell's flags in the standard user defaults.
#include "device/app_keys.h"

namespace qvt {

namespace {
// Every flag writer goes through here, so each write to the standard defaults is followed by
// Synchronize.
void WriteFlag(std::string_view key, bool value) {
  UserDefaults& defaults = UserDefaults::Standard();
  defaults.SetBool(key, value);
  defaults.Synchronize();
}
}  // namespace

// Each writer and its reader must name the same UserDefaultKey; a reader finds only what the
// writer of that key stored.
void UserDefault::writeArea(bool value) { WriteFlag(UserDefaultKey::kArea, value); }
bool UserDefault::readArea() { return UserDefaults::Standard().GetBool(UserDefaultKey::kArea); }
// writeIshow and readIsshow both use kIsShow, despite their differently spelled names.
void UserDefault::writeIshow(bool value) { WriteFlag(UserDefaultKey::kIsShow, value); }
bool UserDefault::readIsshow() { return UserDefaults::Standard().GetBool(UserDefaultKey::kIsShow); }
void UserDefault::writeIsModify(bool value) { WriteFlag(UserDefaultKey::kModify, value); }
bool UserDefault::readIsModify() {
  return UserDefaults::Standard().GetBool(UserDefaultKey::kModify);
}

}  // namespace qvt
