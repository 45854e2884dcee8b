#include "app/main/screen_table.h"

namespace qvt {

void FillScreenTable(ScreenRouter& /*screens*/) {
  // One line per role as the screen libraries come, e.g.
  //   screens.Register(ScreenRole::kDeviceListTab, MakeDeviceListScreen);
}

}  // namespace qvt
