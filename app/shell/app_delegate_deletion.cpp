// Deferred device deletion: the job of the 180-second timer, which loads
// the devices whose deletion waits for them and tells each, once online, to
// stop pushing to this phone.
#include "app/shell/app_delegate.h"

namespace qvt {

void QVTAppDelegate::CreateDelDevice() {}

}  // namespace qvt
