// The user-visible texts: "loc_" keys looked up in the bundle's "InfoPlist"
// strings table in the user's languages (English as the fallback). A key
// found nowhere shows as the key itself.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/bundle.h"

namespace qvt::ui {

inline std::string Localized(std::string_view key) { return Bundle::Main().LocalizedString(key); }

}  // namespace qvt::ui
