#include "app/main/screen_table.h"

#include "app/shell/about_view_controller.h"

namespace qvt {

void FillScreenTable(ScreenRouter& screens) {
  // One line per role as the screen libraries come.
  screens.Register(ScreenRole::kAboutTab, MakeAboutScreen);
}

}  // namespace qvt
