// Two camera service pages on the form:
// - QVTOnvifSetUpController: the ONVIF service and the RTSP stream on or
//   off. ONVIF on turns RTSP on too; the RTSP port is always 10554. Done
//   writes the RTSP record (its account as read), then the ONVIF record,
//   after which the camera client reboots the camera. Done waits for both
//   answers: a record not read yet would go back as zeros, wiping the RTSP
//   account or switching ONVIF off just before the reboot.
// - QVTAPParametersController: the camera's own access point (security,
//   name, key and its DHCP range), written whole on Done.
#pragma once

#include <cstdint>

#include "app/kit/settings_form.h"
#include "device/params.h"

namespace qvt {

class QVTOnvifSetUpController : public QVTSettingsForm {
 public:
  static constexpr int32_t kRtspPort = 10554;
  static constexpr int kOnvifSwitchTag = 2;
  static constexpr int kRtspSwitchTag = 1;
  static constexpr int kPortFieldTag = 3;

  QVTOnvifSetUpController(const AppServices& services, int32_t OnvifRow);

  int32_t OnvifRow() const { return index(); }
  const tagSTRU_ONVIF_PARAM& OnvifParam() const { return OnvifParam_; }
  const tagSTRU_RTSP_PARAM& rtspParam() const { return rtspParam_; }
  bool HasBothAnswers() const { return onvif_read_ && rtsp_read_; }

 protected:
  bool BeforeWrites() override;

 private:
  tagSTRU_ONVIF_PARAM OnvifParam_{};
  tagSTRU_RTSP_PARAM rtspParam_{};
  bool onvif_read_ = false;
  bool rtsp_read_ = false;
  char port_text_[8] = "10554";
};

class QVTAPParametersController : public QVTSettingsForm {
 public:
  QVTAPParametersController(const AppServices& services, int32_t APIndex);

  int32_t APIndex() const { return index(); }
  const tag_STRU_APWIFI_PARAM& APParam() const { return APParam_; }

 private:
  tag_STRU_APWIFI_PARAM APParam_{};
};

}  // namespace qvt
