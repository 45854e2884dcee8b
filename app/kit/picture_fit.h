// Where a video picture sits in its container: as the container's aspect
// ratio decides, a picture wider than the container fills its width, else
// its height; centred.
#pragma once

#include "platform/ui/geometry.h"

namespace qvt {

// The container itself while the picture's size is not known yet.
ui::Rect FitPicture(const ui::Rect& container, int width, int height);

}  // namespace qvt
