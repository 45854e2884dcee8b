/*
 * Reads the device's Wi-Fi record first and fills the Wi-Fi page's hooks from that record and from
 * the last scan list. Picking a scanned entry copies its name, security, channel and mode into the
 * record. Writing puts the percent-encoded password into that same record, refuses it when the
 * encoded form is longer than 31 characters, sends it and leaves to the device list.
 */
#include "app/settings/wifi_setup_controller.h"

#include <algorithm>
#include <cstring>

#include "app/kit/form_text.h"
#include "device/params.h"
#include "platform/ui/alert.h"
#include "platform/ui/localization.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// Bytes are tested as unsigned, so every UTF-8 byte from 0x80 up falls outside this set and is
// encoded.
bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

QVTWIFISetUpController::QVTWIFISetUpController(const AppServices& services, int32_t WIFIrow)
    : QVTWifiPage(services, WIFIrow, Options::Titled("loc_WiFiSetup").Saving()) {}

std::string QVTWIFISetUpController::encodeURIComponent(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Three output characters per input byte is the worst case, when every byte becomes "%XX".
  out.reserve(text.size() * 3);
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (Unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      // The high nibble comes first: a space (0x20) becomes "%20", and "é" (bytes C3 A9) becomes
      // "%C3%A9".
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

void QVTWIFISetUpController::SendFirstRequests() { Ask(CGI_GET_PARAMS_WIFI); }

void QVTWIFISetUpController::Answered(const DeviceAnswer& answer) {
  if (answer.record.empty()) return;
  // A record shorter than the struct is ignored; a longer one is accepted and only its leading
  // bytes are copied.
  if (answer.code == CGI_GET_PARAMS_WIFI && answer.record.size() >= sizeof(DeviceWiFi_)) {
    std::memcpy(&DeviceWiFi_, answer.record.data(), sizeof(DeviceWiFi_));
    // A picked network stays picked when the record is answered again.
    ShowTable();
  } else if (answer.code == CGI_WIFI_SCAN && answer.record.size() >= sizeof(DeviceWiFiList_)) {
    std::memcpy(&DeviceWiFiList_, answer.record.data(), sizeof(DeviceWiFiList_));
    // Clamped on arrival so that NetworkCount and the wifi[entry] lookups never run past the
    // result array.
    DeviceWiFiList_.wifiCount = std::clamp(DeviceWiFiList_.wifiCount, 0, kWifiSearchResultMax);
    ShowTable();
  }
}

QVTWifiPage::Network QVTWIFISetUpController::Joined() const {
  return {FieldText(DeviceWiFi_.ssid), DeviceWiFi_.authtype, DeviceWiFi_.channel, {}};
}

int QVTWIFISetUpController::NetworkCount() const {
  return std::clamp(DeviceWiFiList_.wifiCount, 0, kWifiSearchResultMax);
}

// The entry is not range-checked here; callers must keep it below NetworkCount().
QVTWifiPage::Network QVTWIFISetUpController::Scanned(int entry) const {
  const tag_STRU_WIFI_SEARCH_RESULT& network = DeviceWiFiList_.wifi[entry];
  return {FieldText(network.ssid), network.security, network.channel, FieldText(network.dbm0)};
}

bool QVTWIFISetUpController::AskScan() { return Ask(CGI_WIFI_SCAN); }

void QVTWIFISetUpController::TakeNetwork(int entry) {
  const tag_STRU_WIFI_SEARCH_RESULT& network = DeviceWiFiList_.wifi[entry];
  // The entry's name field need not end in a zero byte.
  StoreText(FieldText(network.ssid), DeviceWiFi_.ssid);
  DeviceWiFi_.authtype = network.security;
  DeviceWiFi_.channel = network.channel;
  DeviceWiFi_.mode = network.mode;
}

void QVTWIFISetUpController::LeaveUnpicked() { LeaveToRoot(true); }

void QVTWIFISetUpController::WritePicked() {
  // An open network goes with an empty key rather than not at all.
  const std::string encoded = ShowsPasswordRow() ? encodeURIComponent(TypedPassword()) : std::string();
  // The limit applies to the encoded length: eleven "é" characters encode to 66 characters and are
  // refused, while ten ASCII letters stay at 10.
  if (encoded.size() > kMaxEncodedPassword) {
    auto alert = std::make_shared<AlertView>("", Localized("loc_PasswordTooLong"), nullptr, Localized("loc_Determine"));
    alert->Show();
    return;
  }
  StoreText(encoded, DeviceWiFi_.wpa_psk);
  // A write the client refuses (a network name with a control character)
  // is no save: the page stays and says so.
  if (!SendOrSay(CGI_SET_WIFI, DeviceWiFi_)) return;
  LeaveToRoot(true);
}

}  // namespace qvt
