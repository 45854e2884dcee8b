// The WVR's Wi-Fi page: the network the WVR is joined to as a client, a
// scan for the networks it sees, and a picked network with its password,
// written once on Done.
//
// Three sections: the status (the network's name and state, its security
// and channel, and the password row once a secured network is picked), the
// scan row, and the networks of the last scan. The scan row has the WVR
// scan; the client fetches the list by itself and reports it as the scan's
// answer. While the spinner turns (the first read or a scan) taps on rows
// and Done after a pick do nothing.
//
// Done without a pick pops and writes nothing. With one, the whole record
// goes (the fields the page does not show as read, the name as scanned) with
// the typed password, or an empty key for an open network, and the page
// pops; the client then restarts the WVR. A write the client refuses at
// once shows a toast and the page stays.
#pragma once

#include <cstdint>
#include <string>

#include "app/kit/wifi_page.h"
#include "device/params.h"

namespace qvt {

class QVTWVRWIFISetController : public QVTWifiPage {
 public:
  QVTWVRWIFISetController(const AppServices& services, int32_t WIFIIndex);

  int32_t WIFIIndex() const { return index(); }
  const tag_STRU_NAS_WIFI_PARAM& WifiParam() const { return wifi_; }
  const tag_STRU_NAS_SEARCH_AP_RESULT& ApList() const { return aps_; }
  bool IsPicked() const { return picked(); }

  // Every header 25 points high, titled or not.
  double HeightForHeader(ui::TableView& table, int section) override;

 protected:
  void SendFirstRequests() override;
  void Answered(const DeviceAnswer& answer) override;
  Network Joined() const override;
  int NetworkCount() const override;
  Network Scanned(int entry) const override;
  bool AskScan() override;
  void TakeNetwork(int entry) override;
  void LeaveUnpicked() override;
  void WritePicked() override;

 private:
  tag_STRU_NAS_WIFI_PARAM wifi_{};
  tag_STRU_NAS_SEARCH_AP_RESULT aps_{};
};

}  // namespace qvt
