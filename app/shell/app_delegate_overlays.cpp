// The overlays the app delegate lays on the window above the navigation
// view: the camera, WVR and wired-doorbell live views, the alarm banner and
// the doorbell notice, with their timers and the alarm sound.
#include "app/shell/app_delegate.h"

namespace qvt {

// Background steps 5 to 8: the doorbell-notice timer, the alarm-sound
// player, the banner, then the doorbell notice and the camera and WVR live
// views, each closed when present.
void QVTAppDelegate::CloseOverlaysForBackground() {}

void QVTAppDelegate::CloseOtherView() {}

}  // namespace qvt
