// The login record both clients take, filled from a device's stored texts.
#pragma once

#include <cstdint>
#include <string_view>

#include "sdk/camera/camera_api_types.h"

namespace qvt {

// A cleared record with each text cut to its first 63 bytes, so every field
// ends in a zero byte; an empty text leaves its field empty.
loginInfo MakeLoginInfo(std::string_view did, std::string_view ip, int32_t port,
                        std::string_view user, std::string_view password);

}  // namespace qvt
