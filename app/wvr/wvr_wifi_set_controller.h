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

#include "app/settings/settings_page.h"
#include "platform/ui/text_field.h"
#include "sdk/wvr/nas_records.h"

namespace qvt {

class QVTWVRWIFISetController : public QVTSettingsPage,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate,
                                public ui::TextFieldDelegate {
 public:
  static constexpr int kPasswordTag = 103;
  static constexpr double kNetworkRowHeight = 90;
  static constexpr const char* kStatusCell = "StatusCell";
  static constexpr const char* kWifiCell = "WIFICell";
  static constexpr const char* kPasswordCell = "PassWordCell";
  static constexpr const char* kPlainCell = "Cell";

  QVTWVRWIFISetController(const AppServices& services, int32_t WIFIIndex);

  int32_t WIFIIndex() const { return index(); }
  const tag_STRU_NAS_WIFI_PARAM& WifiParam() const { return wifi_; }
  const tag_STRU_NAS_SEARCH_AP_RESULT& ApList() const { return aps_; }
  bool IsPicked() const { return picked_; }
  const std::string& TypedPassword() const { return password_; }

  // The security name of a code; "loc_None" for a code outside the table.
  static std::string GetAuthtype(int32_t code);

  // ---- Table
  int NumberOfSections(ui::TableView& table) override;
  int NumberOfRows(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> CellForRow(ui::TableView& table, ui::IndexPath path) override;
  std::string TitleForHeader(ui::TableView& table, int section) override;
  double HeightForRow(ui::TableView& table, ui::IndexPath path) override;
  double HeightForHeader(ui::TableView& table, int section) override;
  double HeightForFooter(ui::TableView& table, int section) override;
  void DidSelectRow(ui::TableView& table, ui::IndexPath path) override;

  // ---- The password field
  void DidBeginEditing(ui::TextField& field) override;
  void DidEndEditing(ui::TextField& field) override;
  bool ShouldReturn(ui::TextField& field) override;

 protected:
  void ViewDidLoad() override;
  void SetUpTable(ui::TableView& table) override;
  void SendFirstRequests() override;
  void Answered(const ParamAnswer& answer) override;

 private:
  void WifiDone();
  void Scan();
  void Pick(int entry);
  bool ShowsPasswordRow() const;
  int NetworkCount() const;

  tag_STRU_NAS_WIFI_PARAM wifi_{};
  tag_STRU_NAS_SEARCH_AP_RESULT aps_{};
  bool picked_ = false;
  std::string password_;
};

}  // namespace qvt
