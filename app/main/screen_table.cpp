#include "app/main/screen_table.h"

#include "app/liveview/liveview_screens.h"

namespace qvt {

void FillScreenTable(ScreenRouter& screens) {
  // One line per role as the screen libraries come, e.g.
  //   screens.Register(ScreenRole::kDeviceListTab, MakeDeviceListScreen);
  screens.Register(ScreenRole::kCameraLiveView, MakeCameraLiveView);
}

}  // namespace qvt
