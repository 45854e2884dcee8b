// The user's language for the screens built while it lives ("de": German
// texts, English where a key has none), as the app's language setting
// gives it; the earlier setting comes back at its end. Screens read their
// texts when they are built, so make one after this, not before.
//
//   screen_world::ScopedLanguage german("de");
#pragma once

#include <string>
#include <vector>

#include "platform/core/user_defaults.h"

namespace screen_world {

class ScopedLanguage {
 public:
  explicit ScopedLanguage(const std::string& language)
      : previous_(qvt::UserDefaults::Standard().GetStringArray(qvt::UserDefaultKey::kAppleLanguages)) {
    qvt::UserDefaults::Standard().SetStringArray(qvt::UserDefaultKey::kAppleLanguages, {language, "en"});
  }
  ~ScopedLanguage() {
    if (previous_.empty()) {
      qvt::UserDefaults::Standard().Remove(qvt::UserDefaultKey::kAppleLanguages);
    } else {
      qvt::UserDefaults::Standard().SetStringArray(qvt::UserDefaultKey::kAppleLanguages, previous_);
    }
  }
  ScopedLanguage(const ScopedLanguage&) = delete;
  ScopedLanguage& operator=(const ScopedLanguage&) = delete;

 private:
  std::vector<std::string> previous_;
};

}  // namespace screen_world
