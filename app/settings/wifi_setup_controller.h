// The Wi-Fi page of a camera or a battery device: which network the device
// is joined to, a scan for the networks it sees, and a new network with its
// password, written once on Done.
//
// Three sections: the device's status (the network's name and state, its
// security and channel, and the password row once a secured network is
// picked), the scan row, and the networks of the last scan. The scan row
// sends the scan command; the camera client fetches the list by itself and
// hands it over as the scan code's answer. While the spinner turns (the
// first read or a scan) taps on rows do nothing.
//
// Done without a picked network leaves to the device list and writes
// nothing. With one, the password goes into the record percent-encoded
// (encodeURIComponent) and the whole record is written, the fields the page
// does not show as read; a picked open network is written with an empty
// key. The page then leaves to the device list at once: the camera client
// reboots the camera after an accepted write.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/kit/wifi_page.h"
#include "device/params.h"

namespace qvt {

class QVTWIFISetUpController : public QVTWifiPage {
 public:
  // An encoded password longer than this is refused.
  static constexpr size_t kMaxEncodedPassword = 31;

  QVTWIFISetUpController(const AppServices& services, int32_t WIFIrow);

  int32_t WIFIrow() const { return index(); }
  const tag_STRU_WIFI_PARAMS& DeviceWiFi() const { return DeviceWiFi_; }
  const tag_STRU_WIFI_SEARCH_RESULT_LIST& DeviceWiFiList() const { return DeviceWiFiList_; }
  bool isCellSelected() const { return picked(); }

  // Percent-encoding of every UTF-8 byte but letters, digits and "-._~".
  static std::string encodeURIComponent(std::string_view text);

 protected:
  void SendFirstRequests() override;
  void Answered(const DeviceAnswer& answer) override;
  Network Joined() const override;
  int NetworkCount() const override;
  Network Scanned(int entry) const override;
  bool AskScan() override;
  void TakeNetwork(int entry) override;
  void LeaveUnpicked() override;
  // See the file comment.
  void WritePicked() override;

 private:
  tag_STRU_WIFI_PARAMS DeviceWiFi_{};
  tag_STRU_WIFI_SEARCH_RESULT_LIST DeviceWiFiList_{};
};

}  // namespace qvt
