// One-key setup by sound: the user confirms the phone's network and its
// password; the screen plays both as a sound-wave signal, starts the
// smart-connection sender 7 s later, counts down 15 s and from 8 s after
// the start searches the LAN every 3 s for devices that report themselves
// freshly provisioned. The device picked goes to the delegate.
#pragma once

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
#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"

namespace qvt {

class QVTSonicConnectionDelegate {
 public:
  virtual ~QVTSonicConnectionDelegate() = default;
  virtual void PassSonicModel(const QVTSearchDeviceModel& /*model*/) {}
};

class QVTSonicConnectionController : public QVTViewController,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate,
                                     public ui::TextFieldDelegate,
                                     public QVTSearchDeviceDelegate {
 public:
  static constexpr int kCountdownStart = 15;
  static constexpr int kSearchFrom = 10;
  static constexpr Duration kSearchInterval = std::chrono::seconds(3);
  static constexpr Duration kSmartConnectDelay = std::chrono::seconds(7);
  static constexpr int kNameTag = 1, kPasswordTag = 2;
  static constexpr const char* kCellIdentifier = "Cell";

  explicit QVTSonicConnectionController(const AppServices& services);
  ~QVTSonicConnectionController() override;

  QVTSonicConnectionDelegate* delegate() const { return delegate_.get(); }
  void setDelegate(QVTSonicConnectionDelegate* d) { delegate_ = d; }
  // The sound-wave engine (by default the services' player behind its limits).
  void setPlaySound(std::function<int(const std::string&, const std::string&)> play) { play_sound_ = std::move(play); }

  ui::View* InputView() const { return InputView_.get(); }
  ui::View* CountdownView() const { return CountdownView_.get(); }
  ui::TableView* SonicTable() const { return SonicTable_.get(); }
  ui::TextField* NameField() const { return NameField_.get(); }
  ui::TextField* PwdField() const { return PwdField_.get(); }
  ui::Label* CountdownLabel() const { return CountdownLabel_.get(); }
  int CountNub() const { return CountNub_; }
  bool isSearching() const { return isSearching_; }
  bool SearchRunning() const { return SearchTimer_.IsValid(); }
  const std::vector<QVTSearchDeviceModel>& DeviceArray() const { return DeviceArray_; }
  // Where and on which clock the smart-connection sender sends; by default
  // the services' sink and clock.
  void setSmartOptions(VezudOptions options) { smart_options_ = options; }
  // The smart-connection sender of the latest start (null before one).
  SmartConnectionRun* Smart() const { return smart_.get(); }

  void BeginConfiguration();
  void SonicCountDown();
  void StartSearch();
  void StopSearch();
  // Back while searching, or the background: the input page again.
  void ReturnToInput();

  void SearchDevice(int32_t deviceType, const std::string& mac, const std::string& name, const std::string& addr,
                    int32_t port, const std::string& deviceId, int32_t smartConnect) override;

  int NumberOfRows(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> CellForRow(ui::TableView& table, ui::IndexPath path) override;
  void DidSelectRow(ui::TableView& table, ui::IndexPath path) override;
  bool ShouldReturn(ui::TextField& field) override;

 protected:
  void ViewDidLoad() override;
  void LeaveScreen() override;

 private:
  void CreateInputUI();
  void CreateCountdownUI();
  void ShowCountdownText();
  void CloseCountdown();
  void Append(QVTSearchDeviceModel model);
  bool Accepts(const QVTSearchDeviceModel& model);

  AppServices services_;
  ui::WeakRef<QVTSonicConnectionDelegate> delegate_;
  std::function<int(const std::string&, const std::string&)> play_sound_;
  std::shared_ptr<VoicePlayer> Sender_;
  std::unique_ptr<SmartConnectionRun> smart_;
  std::optional<VezudOptions> smart_options_;
  std::shared_ptr<ui::Label> lbTitle_;
  std::vector<QVTSearchDeviceModel> DeviceArray_;
  std::unique_ptr<QVTSearchDevice> SearchDevice_;
  std::shared_ptr<ui::TableView> SonicTable_;
  std::shared_ptr<ui::RefreshControl> refresh_;
  std::shared_ptr<ui::View> InputView_, CountdownView_;
  std::shared_ptr<ui::Label> CountdownLabel_;
  int CountNub_ = 0;
  Timer CountdownTimer_, SearchTimer_;
  std::shared_ptr<ui::TextField> NameField_, PwdField_;
  std::shared_ptr<ui::Switch> ShowSwitch_;
  bool isSearching_ = false;
  std::vector<SavedWiFi> WiFiArray_;
};

}  // namespace qvt
