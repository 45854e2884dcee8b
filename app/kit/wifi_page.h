// The table, the pick and the password row that the Wi-Fi pages of a
// camera and of a WVR share; each page reads and writes its own record.
//
// Three sections: the status (the network's name and state, its security
// and channel, and the password row once a secured network is picked), the
// scan row, and the networks of the last scan. While the spinner turns (the
// first read or a scan) taps on rows and Done after a pick do nothing.
#pragma once

#include <cstdint>
#include <string>

#include "app/kit/settings_page.h"
#include "platform/ui/text_field.h"

namespace qvt {

class QVTWifiPage : public QVTSettingsPage,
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

  QVTWifiPage(const AppServices& services, int32_t index, Options options);

  // What the password field holds.
  const std::string& TypedPassword() const { return password_; }

  // The security name of a code: the Wi-Fi security table's label, "None"
  // for a code the table lacks.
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
  // A network as the page shows it.
  struct Network {
    std::string ssid;
    int32_t security = 0;
    int32_t channel = 0;
    std::string signal;  // the scan's signal strength, without "%"
  };

  void ViewDidLoad() override;
  void SetUpTable(ui::TableView& table) override;

  // ---- For the page
  // The network of the record (the picked one once picked).
  virtual Network Joined() const = 0;
  // The networks of the last scan.
  virtual int NetworkCount() const = 0;
  virtual Network Scanned(int entry) const = 0;
  // Sends the scan; false when it was not sent.
  virtual bool AskScan() = 0;
  // Puts scanned network `entry` into the record.
  virtual void TakeNetwork(int entry) = 0;
  // Done without a pick: leaves, writing nothing.
  virtual void LeaveUnpicked() = 0;
  // Done with a pick: writes the record with the typed password (empty
  // for an open network) and leaves.
  virtual void WritePicked() = 0;

  bool picked() const { return picked_; }
  bool ShowsPasswordRow() const;

 private:
  void WifiDone();
  void Scan();
  void Pick(int entry);

  bool picked_ = false;
  std::string password_;
};

}  // namespace qvt
