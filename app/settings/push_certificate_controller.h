// The camera's push certificate: the camera says which certificate it
// holds (its file's MD5), the page compares it with the digests of the
// certificates the app knows (the newest last) and, when the user agrees,
// uploads the app's own certificate over P2P and confirms it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/app_services.h"
#include "app/shell/qvt_view_controller.h"
#include "device/device.h"
#include "device/main_thread_delegates.h"
#include "device/params.h"
#include "platform/ui/alert.h"
#include "platform/ui/controls.h"
#include "platform/ui/table_view.h"

namespace qvt {

// Where a camera's digest stands against the known ones.
enum class PushCertState {
  kLatest,   // the last entry: nothing to do
  kOlder,    // an older known certificate
  kUnknown,  // not in the list (or the list is empty)
  kMissing,  // the camera reported no digest
};
PushCertState CheckPushCert(std::string_view camera_md5, const std::vector<std::string>& digests);

// The upload request for the app's certificate: its path and size, the
// name "ck", type 3, all 32 digits of `md5` (no terminator), forced.
tagSTRU_TRANSMIT_FILE MakePushCertTransfer(const std::string& path, int32_t size, std::string_view md5);

// The text of a failed transfer's code, empty for a code without one.
std::string TransferFailureText(int32_t code);

class QVTPushCertificateController : public QVTViewController,
                                     public QVTIpcParamDelegate,
                                     public ui::AlertViewDelegate,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate {
 public:
  // The alerts, by tag.
  enum AlertTag { kOlderAlert = 0, kUnknownAlert = 1, kTransferAlert = 2, kConfirmAlert = 3, kMissingAlert = 4 };
  static constexpr double kRowHeight = 100;
  static constexpr int32_t kTransferDone = 9;     // 10007: all sent and the camera's MD5 check passed
  static constexpr int32_t kConfirmAccepted = 3;  // 10009

  QVTPushCertificateController(const AppServices& services, int32_t PushCertIndex);
  ~QVTPushCertificateController() override;

  int32_t PushCertIndex() const { return index_; }
  const std::string& RecordMD5() const { return RecordMD5_; }
  bool isUpdate() const { return isUpdate_; }
  ui::AlertView* Alert() const { return alert_.get(); }
  ui::TableView* PushTable() const { return table_.get(); }
  ui::ActivityIndicator* ActIndicator() const { return spinner_.get(); }
  ui::View* DetectBgView() const { return banner_.get(); }
  // The bundle's certificate and digest list (tests point them elsewhere).
  void SetResources(std::string certificate, std::string digests);

  void UpdatePushCert();

  // ---- QVTIpcParamDelegate (on the main loop through the adapter)
  void PushCert(const std::string& md5, int32_t deviceId) override;
  void SetParamReturn(int32_t command, int32_t result, int32_t deviceId) override;

  // ---- Alerts: every answer acts on dismissal, so a dismissal made by
  // the page counts as its button 0.
  void DidDismissWithButtonIndex(ui::AlertView& alert, int index) override;

  // ---- Table
  int NumberOfSections(ui::TableView& table) override;
  int NumberOfRows(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> CellForRow(ui::TableView& table, ui::IndexPath path) override;
  double HeightForRow(ui::TableView& table, ui::IndexPath path) override;

 protected:
  void ViewDidLoad() override;
  void ViewWillAppear(bool animated) override;
  void ViewDidDisappear(bool animated) override;

 private:
  void RefreshPushUI();
  void ShowAlert(AlertTag tag, const std::string& message = {});
  void ShowTable();
  void StopSpinner();
  void ClosePushCertView();
  std::vector<std::string> Digests() const;

  AppServices services_;
  NotificationCenter* centre_ = nullptr;
  const int32_t index_;
  std::shared_ptr<QVTDevice> device_;
  std::unique_ptr<ScreenDelegates> delegates_;
  std::string certificate_;
  std::string digests_;
  std::string RecordMD5_;
  bool isUpdate_ = false;
  bool transferring_ = false;  // a transfer this page started and whose end is not known yet
  bool confirming_ = false;
  std::shared_ptr<ui::AlertView> alert_;
  std::shared_ptr<ui::View> banner_;
  std::shared_ptr<ui::TableView> table_;
  std::shared_ptr<ui::ActivityIndicator> spinner_;
};

}  // namespace qvt
