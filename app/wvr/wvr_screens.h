// The WVR screens by role, for the app's screen table.
#pragma once

#include <memory>

#include "app/shell/screen_router.h"
#include "platform/ui/view_controller.h"

namespace qvt {

// The four-channel live view of the WVR at args.index (for its alarm when
// args.alarm), closing through args.delegates.wvr_video.
std::shared_ptr<ui::ViewController> MakeWVRLiveView(const ScreenArgs& args);

// The accessories screen of the WVR at args.index.
std::shared_ptr<ui::ViewController> MakeWVRAccessories(const ScreenArgs& args);

}  // namespace qvt
