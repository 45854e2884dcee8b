// The LAN search: one probe of the device model's search, the answers of
// the next 2 s listed once per DID, a refresh button for another round.
// Picking a row hands the device back to the opener and leaves. Going to
// the background leaves at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/app_services.h"
#include "app/shell/qvt_view_controller.h"
#include "app/shell/theme.h"
#include "device/device_delegates.h"
#include "device/search_device.h"
#include "platform/ui/button.h"
#include "platform/ui/controls.h"
#include "platform/ui/table_view.h"

namespace qvt {

// Receives the device picked from the search.
class LANSearchDelegate {
 public:
  virtual ~LANSearchDelegate() = default;
  virtual void PassSearchModel(const QVTSearchDeviceModel& /*model*/) {}
};

class QVTLANSearchController : public QVTViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate,
                               public QVTSearchDeviceDelegate {
 public:
  static constexpr Duration kSearchTime = std::chrono::seconds(2);
  static constexpr double kRowHeight = kListRowHeight;
  static constexpr const char* kCellIdentifier = "SearchCell";

  explicit QVTLANSearchController(const AppServices& services);
  ~QVTLANSearchController() override;

  LANSearchDelegate* delegate() const { return delegate_.get(); }
  void setDelegate(LANSearchDelegate* d) { delegate_ = d; }

  const std::vector<QVTSearchDeviceModel>& DeviceArray() const { return DeviceArray_; }
  ui::TableView* SearchTable() const { return SearchTable_.get(); }
  ui::ActivityIndicator* Activity() const { return Activity_.get(); }
  bool isScrolling() const { return isScrolling_; }
  bool isSearching() const { return isSearching_; }

  void StartSearch();
  void BtnRefreshClick() { StartSearch(); }
  // The timer's end of a search: answers stop, the list shows.
  void LoadSearchData();
  void StopSearch();

  // QVTSearchDeviceDelegate: the search socket's receiver thread.
  void SearchDevice(int32_t deviceType, const std::string& mac, const std::string& name, const std::string& addr,
                    int32_t port, const std::string& deviceId, int32_t smartConnect) override;

  // ui::TableViewDataSource, ui::TableViewDelegate
  int NumberOfRows(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> CellForRow(ui::TableView& table, ui::IndexPath path) override;
  double HeightForRow(ui::TableView& table, ui::IndexPath path) override;
  double HeightForHeader(ui::TableView& table, int section) override;
  double HeightForFooter(ui::TableView& table, int section) override;
  void DidSelectRow(ui::TableView& table, ui::IndexPath path) override;
  void WillBeginDecelerating(ui::ScrollView& scroll_view) override;
  void DidEndDecelerating(ui::ScrollView& scroll_view) override;

 protected:
  void ViewDidLoad() override;

 private:
  void CreateLANSearchUI();
  void EnterBackground();
  // On the main loop: the answer joins the list unless its DID is there.
  void Append(uint64_t round, QVTSearchDeviceModel model);

  AppServices services_;
  ui::WeakRef<LANSearchDelegate> delegate_;
  std::vector<QVTSearchDeviceModel> DeviceArray_;
  std::unique_ptr<QVTSearchDevice> SDevice_;
  std::shared_ptr<ui::TableView> SearchTable_;
  std::shared_ptr<ui::ActivityIndicator> Activity_;
  std::shared_ptr<ui::Button> refresh_;
  Timer search_timer_;
  bool isScrolling_ = false;
  bool isFinish_ = false;
  bool isSearching_ = false;
  // Answers of an earlier round that reach the main loop late are dropped.
  std::atomic<uint64_t> round_{0};
};

}  // namespace qvt
