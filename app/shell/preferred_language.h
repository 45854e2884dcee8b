// Language-dependent resources (launch picture, guide pictures, help pages)
// are chosen by substring tests on the first preferred language, in this
// order: "zh-Hans", then "zh-Hant" or "zh-HK", else English.
#pragma once

#include <string_view>

namespace qvt {

enum class LanguageFamily { kSimplifiedChinese, kTraditionalChinese, kEnglish };

LanguageFamily LanguageFamilyOf(std::string_view language);
// Of the first of the user's preferred languages.
LanguageFamily PreferredLanguageFamily();

}  // namespace qvt
