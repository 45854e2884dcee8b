#include "app/wvr/wvr_wifi_set_controller.h"

#include <algorithm>
#include <cstring>

#include "app/kit/form_text.h"
#include "device/params.h"
#include "platform/ui/alert.h"
#include "platform/ui/localization.h"

namespace qvt {

using namespace qvt::ui;

QVTWVRWIFISetController::QVTWVRWIFISetController(const AppServices& services, int32_t WIFIIndex)
    : QVTWifiPage(services, WIFIIndex, Options::Titled("loc_WiFiSetup").Saving().LeavesOnBackground()) {}

void QVTWVRWIFISetController::SendFirstRequests() { Ask(kNasGetWifi); }

void QVTWVRWIFISetController::Answered(const DeviceAnswer& answer) {
  if (answer.record.empty()) return;
  if (answer.code == kNasGetWifi && answer.record.size() >= sizeof(wifi_)) {
    std::memcpy(&wifi_, answer.record.data(), sizeof(wifi_));
    ShowTable();
  } else if (answer.code == kNasWifiScan && answer.record.size() >= sizeof(aps_)) {
    std::memcpy(&aps_, answer.record.data(), sizeof(aps_));
    aps_.ap_number = std::clamp(aps_.ap_number, 0, kNasMaxAccessPoints);
    ShowTable();
  }
}

double QVTWVRWIFISetController::HeightForHeader(TableView& /*table*/, int /*section*/) { return 25; }

QVTWifiPage::Network QVTWVRWIFISetController::Joined() const {
  return {FieldText(wifi_.ssid), wifi_.encrypt, wifi_.channel, {}};
}

int QVTWVRWIFISetController::NetworkCount() const { return std::clamp(aps_.ap_number, 0, kNasMaxAccessPoints); }

QVTWifiPage::Network QVTWVRWIFISetController::Scanned(int entry) const {
  const tag_STRU_NAS_SEARCH_AP_PARAM& network = aps_.apList[entry];
  return {FieldText(network.ssid), network.security, network.channel, std::to_string(network.dbm0)};
}

bool QVTWVRWIFISetController::AskScan() { return Ask(kNasWifiScan); }

void QVTWVRWIFISetController::TakeNetwork(int entry) {
  const tag_STRU_NAS_SEARCH_AP_PARAM& network = aps_.apList[entry];
  // A scanned name may fill all 64 bytes without a zero: it is cut to fit.
  StoreText(FieldText(network.ssid), wifi_.ssid);
  wifi_.encrypt = network.security;
  wifi_.channel = network.channel;
  wifi_.mode = network.mode;
}

void QVTWVRWIFISetController::LeaveUnpicked() { LeaveScreen(); }

void QVTWVRWIFISetController::WritePicked() {
  // An open network goes with an empty key rather than not at all; the
  // request builder encodes what the texts hold. A key is refused, never
  // cut: the WVR would join with another one.
  const std::string key = ShowsPasswordRow() ? TypedPassword() : std::string();
  if (key.size() > sizeof(wifi_.psk) - 1) {
    auto alert = std::make_shared<AlertView>("", Localized("loc_PasswordTooLong"), nullptr, Localized("loc_Determine"));
    alert->Show();
    return;
  }
  StoreText(key, wifi_.psk);
  if (!SendOrSay(kNasSetWifi, wifi_)) return;
  LeaveScreen();
}

}  // namespace qvt
