// The device information page of a camera or a battery device: what the
// device reports about itself in its status record (firmware, name, DID,
// both MAC addresses, the Wi-Fi link, the MCU version, the battery), read
// once when the page loads and shown again with every later answer. It
// sends no setting.
#pragma once

#include <cstdint>

#include "app/kit/settings_form.h"
#include "device/params.h"

namespace qvt {

class QVTCamStatusController : public QVTSettingsForm {
 public:
  QVTCamStatusController(const AppServices& services, int32_t InfoIndex);

  int32_t InfoIndex() const { return index(); }
  // The record as last answered; zero until then.
  const tag_STRU_STATUS_PARAMS& InfoParam() const { return InfoParam_; }

 private:
  tag_STRU_STATUS_PARAMS InfoParam_{};
};

}  // namespace qvt
