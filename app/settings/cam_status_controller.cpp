/*
 * Builds a read-only form of status rows, each of which formats one field of `InfoParam_` when the
 * row is shown. Because every lambda holds a reference to that member, each answer that refills
 * the record is reflected the next time the rows are drawn.
 */
#include "app/settings/cam_status_controller.h"

#include <string>

#include "app/kit/form_text.h"
#include "device/params.h"
#include "platform/ui/localization.h"

namespace qvt {

using ui::Localized;

QVTCamStatusController::QVTCamStatusController(const AppServices& services, int32_t InfoIndex)
    : QVTSettingsForm(services, InfoIndex, Options::Titled("loc_DeviceInfo").ReadOnly().TitleSize(180)) {
  Read(CGI_GET_STATUS, InfoParam_);
  tag_STRU_STATUS_PARAMS& p = InfoParam_;
  FormSection& rows = Section();
  // The lambdas refer to the member, not a copy, so the rows show the record as last read.
  rows.Status("loc_SystemFirmwareVersion", [&p] { return FieldText(p.sys_ver); });
  rows.Status("loc_DeviceName", [&p] { return FieldText(p.alias); });
  rows.Status("loc_DeviceID", [&p] { return FieldText(p.deviceid); });
  rows.Status("loc_MACAddress", [&p] { return FieldText(p.mac); });
  rows.Status("WiFi MAC", [&p] { return FieldText(p.wifimac); });
  // A link state other than 0 or 1 shows nothing rather than a text it does
  // not mean.
  rows.Status("loc_Status", [&p] {
        switch (p.wifi_status) {
          case 1: return JoinText("WiFi", Localized("loc_ConnectionSuccess"));
          case 0: return JoinText("WiFi", Localized("loc_NotConnected"));
          default: return std::string();
        }
      }).Title([] { return JoinText("WiFi", Localized("loc_Status")); });
  rows.Status("MCU", [&p] { return std::to_string(p.mcuversion); });
  // The raw capacity is shown with a percent sign; for example, 80 becomes "80%".
  rows.Status("loc_battery", [&p] { return std::to_string(p.batcapacity) + "%"; });
  // Only a `batstatus` of 1 reads as not charging. Any other value, including 0, reads as
  // charging.
  rows.Status("loc_battery_status",
              [&p] { return Localized(p.batstatus == 1 ? "loc_not_charging" : "loc_charging"); });
}

}  // namespace qvt
