/*
 * Fits a picture of given size inside a container, keeping its aspect ratio, and centres it.
 */
#include "app/kit/picture_fit.h"

namespace qvt {

ui::Rect FitPicture(const ui::Rect& container, int width, int height) {
  // Returns the container unchanged for an unknown picture size; the container-height check also
  // keeps the ratio below from dividing by zero.
  if (width <= 0 || height <= 0 || container.height() <= 0) return container;
  const float r = static_cast<float>(width) / static_cast<float>(height);
  const double container_ratio = container.width() / container.height();
  ui::Size size;
  // Example: container 400x300 (ratio 1.33), picture 1920x1080 (ratio 1.78). The picture is wider,
  // so it fills 400 wide by 225 high, offset 37.5 from the top.
  if (r > container_ratio) {
    size = {container.width(), container.width() / r};
  } else {
    size = {container.height() * r, container.height()};
  }
  return {container.x() + (container.width() - size.width) / 2,
          container.y() + (container.height() - size.height) / 2, size.width, size.height};
}

}  // namespace qvt
