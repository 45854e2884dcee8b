#include "app/main/screen_table.h"

#include "app/shell/alarm_notice_controller.h"

namespace qvt {

void FillScreenTable(ScreenRouter& screens) {
  // One line per role as the screen libraries come.
  screens.Register(ScreenRole::kAlarmBanner, MakeAlarmNoticeScreen);
}

}  // namespace qvt
