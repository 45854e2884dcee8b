// The login record both clients take, filled from a device's stored texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "sdk/camera/camera_api_types.h"

namespace qvt {

// The most bytes a text of the login record holds: its 64-byte field less
// the zero byte that ends it.
inline constexpr size_t kLoginTextMax = 63;

// Whether a user name and password go into the login record whole. One
// that does not is refused where it is typed and by the device model: a
// cut login would fail at the device without saying why.
bool LoginFits(std::string_view user, std::string_view password);

// A cleared record with each text in its field, ended by a zero byte; an
// empty text leaves its field empty. Nothing when a text is longer than
// kLoginTextMax (it is never cut).
std::optional<loginInfo> MakeLoginInfo(std::string_view did, std::string_view ip, int32_t port,
                                       std::string_view user, std::string_view password);

}  // namespace qvt
