// The Wi-Fi wizard: the user picks the kind of device, reads how to
// prepare it, confirms the phone's network and its password and starts;
// the phone then plays name and password as a sound-wave signal and sends
// them as vuzur multicast frames while a 60-s countdown runs, searches the
// LAN every 5 s from 40 s left, and lists each new device that reports
// itself freshly provisioned. The device picked goes back to the opener.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/devicelist/provisioning_jobs.h"
#include "app/shell/app_services.h"
#include "app/shell/qvt_view_controller.h"
#include "app/shell/theme.h"
#include "device/device_delegates.h"
#include "device/search_device.h"
#include "platform/ui/button.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"

namespace qvt {

// The kinds of the wizard's first page; they only choose pictures and texts.
enum WizardDeviceKind : int32_t {
  kWizardBatteryDoorbell = 1,
  kWizardBatteryCamera = 2,
  kWizardCamera = 3,
  kWizardPanorama = 4,
};

struct WizardKindEntry {
  int32_t kind;
  const char* button_normal;
  const char* button_pressed;
  const char* label;
  const char* tip_picture_cn;
  const char* tip_picture_other;
  const char* tip_text;
  const char* pairing_picture;
  // Height over width of the pairing picture (a quarter of the screen wide).
  double pairing_aspect;
};

// The row of a kind, or nullptr.
const WizardKindEntry* WizardKind(int32_t kind);
const std::vector<WizardKindEntry>& WizardKinds();

class QVTWIFIConfigController : public QVTViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate,
                                public QVTSearchDeviceDelegate {
 public:
  static constexpr int kCountdownStart = 60;
  static constexpr int kSearchFrom = 40;
  static constexpr Duration kSearchInterval = std::chrono::seconds(5);
  static constexpr int kSoundPasses = 5;
  static constexpr Duration kSoundPause = std::chrono::seconds(5);
  static constexpr Duration kVuzurDelay = std::chrono::seconds(3);
  static constexpr int kVuzurBursts = 3;
  static constexpr int kVuzurSends = 10;
  static constexpr Duration kVuzurSendPause = std::chrono::milliseconds(200);
  static constexpr Duration kVuzurBurstPause = std::chrono::seconds(6);
  static constexpr double kRowHeight = kListRowHeight;
  static constexpr const char* kCellIdentifier = "SearchCell";

  using ReturnModelBlock = std::function<void(const QVTSearchDeviceModel&)>;

  explicit QVTWIFIConfigController(const AppServices& services);
  ~QVTWIFIConfigController() override;

  void ReceiveModel(ReturnModelBlock block) { returnModelBlock_ = std::move(block); }
  // The engines the jobs call; by default the services' player and sink.
  void setEngines(WizardEngines engines) { engines_ = std::move(engines); }
  // The vuzur sender's settings for the default engines (before loading).
  void setVuzurSettings(VuzurSettings settings) { vuzur_settings_ = settings; }

  // ---- Pages and state
  ui::View* DeviceTypeView() const { return DeviceTypeView_.get(); }
  ui::View* TipPage() const { return TipPage_.get(); }
  ui::View* ConfigPage() const { return ConfigPage_.get(); }
  ui::View* AnimationView() const { return AnimationView_.get(); }
  ui::View* DeviceView() const { return DeviceView_.get(); }
  ui::TextField* NameField() const { return NameField_.get(); }
  ui::TextField* PwdField() const { return PwdField_.get(); }
  ui::Label* CountdownLabel() const { return CountdownLabel_.get(); }
  ui::TableView* DeviceTable() const { return DeviceTable_.get(); }
  ui::ImageView* DevImage() const { return DevImage_.get(); }
  int32_t DevType() const { return DevType_; }
  int CountNub() const { return CountNub_; }
  bool isExit() const { return jobs_->Stopped(); }
  bool SearchRunning() const { return SearchTimer_.IsValid(); }
  bool CountdownRunning() const { return CountdownTimer_.IsValid(); }
  const std::vector<QVTSearchDeviceModel>& SearchArr() const { return SearchArr_; }
  const std::vector<SavedWiFi>& WiFiArray() const { return WiFiArray_; }
  // What the jobs share: a test waits on it for them to end.
  std::shared_ptr<ProvisioningJobs> Jobs() const { return jobs_; }

  // ---- Controls
  void TypeBtnClick(int32_t tag);
  void NextBtnClick();
  void ConfigBtnClick();
  void ShowSwitch(bool on);
  void TapClick();

  void CountDown();
  void StartSearch();
  void StopSearch();

  // QVTSearchDeviceDelegate: the search socket's thread.
  void SearchDevice(int32_t deviceType, const std::string& mac, const std::string& name, const std::string& addr,
                    int32_t port, const std::string& deviceId, int32_t smartConnect) override;

  // ui::TableViewDataSource, ui::TableViewDelegate
  int NumberOfRows(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> CellForRow(ui::TableView& table, ui::IndexPath path) override;
  double HeightForRow(ui::TableView& table, ui::IndexPath path) override;
  void DidSelectRow(ui::TableView& table, ui::IndexPath path) override;

 protected:
  void ViewDidLoad() override;
  // Back, from any page: the wizard closes and everything stops.
  void LeaveScreen() override;

 private:
  void CreateDeviceTypeUI();
  void CreateTipUI();
  void CreateConfigUI();
  void CreateConfigAnimation();
  void CreateDeviceUI();
  std::shared_ptr<ui::View> MakePage();
  void ShowPage(ui::View* page);
  // The saved password of `name`, read afresh into WiFiArray.
  std::string SavedPassword(const std::string& name);
  void StartSoundWave(const std::string& ssid, const std::string& pwd);
  void ConfigWIFI(const std::string& ssid, const std::string& pwd);
  // On the main loop: a search answer with a new DID joins the list.
  void Append(QVTSearchDeviceModel model);
  bool KnownDID(const std::string& did);
  void ShowResults();
  void EnterBackground();
  void EnterForeground();
  void StopTimers();

  AppServices services_;
  std::shared_ptr<ProvisioningJobs> jobs_;
  WizardEngines engines_;
  VuzurSettings vuzur_settings_;
  ReturnModelBlock returnModelBlock_;

  std::shared_ptr<ui::View> DeviceTypeView_, TipPage_, ConfigPage_, AnimationView_, DeviceView_;
  std::shared_ptr<ui::Label> lbTitle_;
  int32_t DevType_ = 0;
  std::shared_ptr<ui::ImageView> ShowPic_;
  std::shared_ptr<ui::TextView> TipTextLabel_;
  std::shared_ptr<ui::TextField> NameField_, PwdField_;
  std::shared_ptr<ui::Switch> ShowSwitch_;
  std::vector<SavedWiFi> WiFiArray_;
  std::shared_ptr<VoicePlayer> Sender_;
  std::shared_ptr<ui::ImageView> DevImage_;
  int CountNub_ = 0;
  std::shared_ptr<ui::Label> CountdownLabel_;
  Timer CountdownTimer_, SearchTimer_;
  std::unique_ptr<QVTSearchDevice> WSDevice_;
  std::vector<QVTSearchDeviceModel> SearchArr_;
  std::shared_ptr<ui::TableView> DeviceTable_;
};

}  // namespace qvt
