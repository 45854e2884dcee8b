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

#include "app/settings/settings_page.h"
#include "platform/ui/text_field.h"
#include "sdk/camera/camera_records.h"

namespace qvt {

class QVTWIFISetUpController : public QVTSettingsPage,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate,
                               public ui::TextFieldDelegate {
 public:
  static constexpr int kPasswordTag = 103;
  // An encoded password longer than this is refused.
  static constexpr size_t kMaxEncodedPassword = 31;
  static constexpr double kNetworkRowHeight = 90;
  static constexpr const char* kStatusCell = "StatusCell";
  static constexpr const char* kWifiCell = "WIFICell";
  static constexpr const char* kPasswordCell = "PassWordCell";
  static constexpr const char* kPlainCell = "Cell";

  QVTWIFISetUpController(const AppServices& services, int32_t WIFIrow);

  int32_t WIFIrow() const { return index(); }
  const tag_STRU_WIFI_PARAMS& DeviceWiFi() const { return DeviceWiFi_; }
  const tag_STRU_WIFI_SEARCH_RESULT_LIST& DeviceWiFiList() const { return DeviceWiFiList_; }
  bool isCellSelected() const { return isCellSelected_; }
  // What the password field holds.
  const std::string& TypedPassword() const { return password_; }

  // The security name of a code: the Wi-Fi security table's label, "None"
  // for a code the table lacks.
  static std::string GetAuthtype(int32_t code);
  // Percent-encoding of every UTF-8 byte but letters, digits and "-._~".
  static std::string encodeURIComponent(std::string_view text);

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
  // Done, whether or not the record has come: see the file comment.
  void WifiDone();
  void Scan();
  void Pick(int entry);
  bool ShowsPasswordRow() const;
  int NetworkCount() const;

  tag_STRU_WIFI_PARAMS DeviceWiFi_{};
  tag_STRU_WIFI_SEARCH_RESULT_LIST DeviceWiFiList_{};
  bool isCellSelected_ = false;
  std::string password_;
};

}  // namespace qvt
