// The app's screens by role: each screen library's screens go into the
// shell's router here, one line per role, so that no screen library links
// another. A role left out shows the shell's placeholder.
#pragma once

#include "app/shell/screen_router.h"

namespace qvt {

void FillScreenTable(ScreenRouter& screens);

}  // namespace qvt
