// One-key setup by the multicast smart-connection sender alone: the user
// types the password of the phone's network and taps Done; the sender runs
// until the screen goes, the LAN is searched at once and every 20 s, and
// 3 s after the first freshly provisioned device the list shows. The
// device picked goes to the delegate.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/devicelist/provisioning_jobs.h"
#include "app/shell/app_services.h"
#include "app/shell/qvt_view_controller.h"
#include "device/device_delegates.h"
#include "device/search_device.h"
#include "platform/ui/button.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"

namespace qvt {

class QVTSmartConnectionDelegate {
 public:
  virtual ~QVTSmartConnectionDelegate() = default;
  virtual void PassSCModel(const QVTSearchDeviceModel& /*model*/) {}
};

class QVTSmartConnectionController : public QVTViewController,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate,
                                     public ui::TextFieldDelegate,
                                     public QVTSearchDeviceDelegate {
 public:
  static constexpr Duration kSearchInterval = std::chrono::seconds(20);
  static constexpr Duration kResultDelay = std::chrono::seconds(3);
  static constexpr int kPasswordTag = 1;
  static constexpr int kOverlayTag = 100;

  explicit QVTSmartConnectionController(const AppServices& services);
  ~QVTSmartConnectionController() override;

  QVTSmartConnectionDelegate* delegate() const { return delegate_.get(); }
  void setDelegate(QVTSmartConnectionDelegate* d) { delegate_ = d; }

  // Where and on which clock the smart-connection sender sends; by default
  // the services' sink and clock.
  void setSmartOptions(VezudOptions options) { smart_options_ = options; }

  ui::TableView* Table() const { return table_.get(); }
  ui::Button* DoneButton() const { return done_.get(); }
  bool isDone() const { return isDone_; }
  bool isFirstFind() const { return isFirstFind_; }
  bool SearchRunning() const { return RepeatTimer_.IsValid(); }
  const std::vector<QVTSearchDeviceModel>& DeviceArray() const { return DeviceArray_; }
  SmartConnectionRun* Smart() const { return smart_.get(); }
  ui::TextField* PasswordField();

  void btnDoneClick();
  void StartSearch();
  void LoadSearchTableData();

  void SearchDevice(int32_t deviceType, const std::string& mac, const std::string& name, const std::string& addr,
                    int32_t port, const std::string& deviceId, int32_t smartConnect) override;

  int NumberOfRows(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> CellForRow(ui::TableView& table, ui::IndexPath path) override;
  std::string TitleForHeader(ui::TableView& table, int section) override;
  double HeightForRow(ui::TableView& table, ui::IndexPath path) override;
  double HeightForHeader(ui::TableView& table, int section) override;
  double HeightForFooter(ui::TableView& table, int section) override;
  bool ShouldHighlightRow(ui::TableView& table, ui::IndexPath path) override;
  void DidSelectRow(ui::TableView& table, ui::IndexPath path) override;
  bool ShouldReturn(ui::TextField& field) override;

 protected:
  void ViewDidLoad() override;

 private:
  void Append(QVTSearchDeviceModel model);
  bool Accepts(const QVTSearchDeviceModel& model);

  AppServices services_;
  ui::WeakRef<QVTSmartConnectionDelegate> delegate_;
  std::shared_ptr<ui::TableView> table_;
  std::shared_ptr<ui::Button> done_;
  bool isDone_ = false;
  bool isFirstFind_ = false;
  bool isShowPassword_ = false;
  // Answers stop counting once the list shows.
  bool delivering_ = false;
  std::string password_;
  std::vector<QVTSearchDeviceModel> DeviceArray_;
  std::unique_ptr<QVTSearchDevice> SearchDevice_;
  Timer RepeatTimer_;
  std::unique_ptr<SmartConnectionRun> smart_;
  std::optional<VezudOptions> smart_options_;
};

}  // namespace qvt
