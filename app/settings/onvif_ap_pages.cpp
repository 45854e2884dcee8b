/*
 * Builds two settings forms on QVTSettingsForm: one reads the camera's ONVIF and RTSP records,
 * binds switches to their enable fields and writes both back, the other binds each access-point
 * field to a row and writes the record whole. Each constructor declares its reads, rows and writes
 * in order, and the base form runs them and calls BeforeWrites before writing.
 */
#include "app/settings/onvif_ap_pages.h"

#include "app/kit/settings_cells.h"
#include "device/params.h"
#include "platform/ui/localization.h"

namespace qvt {

using ui::KeyboardType;

// ---------------------------------------------------------------- ONVIF and RTSP

QVTOnvifSetUpController::QVTOnvifSetUpController(const AppServices& services, int32_t OnvifRow)
    : QVTSettingsForm(services, OnvifRow, Options::Titled("loc_OnvifSetup").Saving()) {
  // Each answer sets its own flag, and BeforeWrites checks both flags before anything is written.
  Read(CGI_GET_ONVIF, OnvifParam_, [this] { onvif_read_ = true; });
  Read(CGI_GET_RTSP, rtspParam_, [this] { rtsp_read_ = true; });
  FormSection& rows = Section();
  rows.Switch(
          "loc_AllowOpenOnvif", [this] { return OnvifParam_.enable != 0; },
          [this](bool on) {
            // Turning ONVIF on forces RTSP on too; turning it off leaves RTSP as it was.
            OnvifParam_.enable = on ? 1 : 0;
            if (on) rtspParam_.enable = 1;
          })
      .Tag(kOnvifSwitchTag);
  rows.Switch("loc_AllowOpenrtsp", rtspParam_.enable).Tag(kRtspSwitchTag);
  rows.Text("loc_rtspPort", port_text_)
      .Cell(QVTMailFieldCell::kNibName)
      .Tag(kPortFieldTag)
      .Dress([](ui::TableViewCell& cell) {
        // The port row only shows the fixed port: its field is disabled, so port_text_ keeps
        // "10554".
        if (auto* c = dynamic_cast<QVTFieldRowCell*>(&cell)) c->RowField()->SetEnabled(false);
      });
  Write(CGI_SET_RTSP, rtspParam_);
  Write(CGI_SET_ONVIF, OnvifParam_);
}

bool QVTOnvifSetUpController::BeforeWrites() {
  if (!HasBothAnswers()) return false;
  // The port is forced whatever was read, so a read port of 554 goes back as 10554.
  rtspParam_.port = kRtspPort;
  return true;
}

// ---------------------------------------------------------------- access point

QVTAPParametersController::QVTAPParametersController(const AppServices& services, int32_t APIndex)
    : QVTSettingsForm(services, APIndex, Options::Titled("loc_APParameters").Saving()) {
  tag_STRU_APWIFI_PARAM& ap = APParam_;
  Read(CGI_GET_APWIFI, ap);
  const char* cell = QVTUserNameSetUpCell::kNibName;
  const KeyboardType keys = KeyboardType::kNumbersAndPunctuation;
  FormSection& rows = Section();
  rows.Choice("loc_AuthenticationMode", "AP", ap.apwifi_encrypt);
  rows.Text("SSID", ap.apwifi_ssid).Cell(cell).Keyboard(keys).Tag(1);
  rows.Text("loc_PassWord", ap.apwifi_key).Cell(cell).Keyboard(keys).Tag(2).Secure();
  rows.Text("loc_IPAddress", ap.apwifi_ipaddr).Cell(cell).Keyboard(keys).Tag(3);
  rows.Text("loc_SubnetMask", ap.apwifi_mask).Cell(cell).Keyboard(keys).Tag(4);
  rows.Text("loc_StartingAddress", ap.apwifi_startip).Cell(cell).Keyboard(keys).Tag(5);
  rows.Text("loc_EndAddress", ap.apwifi_endip).Cell(cell).Keyboard(keys).Tag(6);
  Write(CGI_SET_APWIFI, ap);
}

}  // namespace qvt
