// The WVR screens by role, for the app's screen table.
#pragma once

#include <cstdint>
#include <memory>

#include "app/shell/app_services.h"
#include "app/shell/screen_router.h"
#include "platform/ui/view_controller.h"

namespace qvt {

// The four-channel live view of the WVR at args.index (for its alarm when
// args.alarm), closing through args.delegates.wvr_video.
std::shared_ptr<ui::ViewController> MakeWVRLiveView(const ScreenArgs& args);

// The accessories screen of the WVR at args.index.
std::shared_ptr<ui::ViewController> MakeWVRAccessories(const ScreenArgs& args);
// The disk record list and player of the WVR at `index` for the window
// [start, end], seconds since 1970 (UTC): what the record search page
// pushes.
std::shared_ptr<ui::ViewController> MakeWVRRemoteVideo(const AppServices& services, int32_t index, int32_t start,
                                                       int32_t end);
// The same by role: args.index, and the window's ends in args.start_time
// and args.end_time.
std::shared_ptr<ui::ViewController> MakeWVRRecordPlayer(const ScreenArgs& args);

}  // namespace qvt
