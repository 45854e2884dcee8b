/*
 * Maps a language tag to one of three families by searching for substrings. Only the first
 * preferred language is consulted; the others are ignored.
 */
#include "app/shell/preferred_language.h"

#include "platform/core/bundle.h"

namespace qvt {

LanguageFamily LanguageFamilyOf(std::string_view language) {
  // The match is a substring test, not a prefix test, so "zh-Hans-CN" matches. Hans is tested
  // first, so a tag holding both marks counts as Simplified, and "zh" or "zh-CN" falls to English.
  if (language.find("zh-Hans") != std::string_view::npos) return LanguageFamily::kSimplifiedChinese;
  if (language.find("zh-Hant") != std::string_view::npos || language.find("zh-HK") != std::string_view::npos) {
    return LanguageFamily::kTraditionalChinese;
  }
  return LanguageFamily::kEnglish;
}

LanguageFamily PreferredLanguageFamily() {
  const auto languages = PreferredLanguages();
  // With no preferred languages, the empty view gives English.
  return LanguageFamilyOf(languages.empty() ? std::string_view{} : std::string_view(languages.front()));
}

}  // namespace qvt
