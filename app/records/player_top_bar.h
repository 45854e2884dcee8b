#pragma once

#include <functional>
#include <memory>

#include "platform/ui/image_view.h"
#include "platform/ui/object.h"

namespace qvt {

// The players' top bar: the back arrow and "Back" title over the dark strip,
// both calling `back`.
std::shared_ptr<ui::ImageView> MakePlayerTopBar(double width, double height, ui::Trackable* target,
                                                const std::function<void()>& back);

}  // namespace qvt
