// The first tab: one row to add a device and one row per listed device with
// its snapshot, type icon, name, status and buttons (arm or battery level,
// accessories, settings, the weak-password warning). From here the user
// opens a device's live view (through the app delegate) or a screen of
// another folder (through the screen router, by role: a role nobody filled
// opens nothing), wakes battery devices, arms and disarms alarm cameras and
// WVRs, and refreshes the list.
//
// The list is the standing status delegate of every device it draws, and
// the camera-parameter delegate of every device that reports a status. It
// holds those slots through main-thread adapters, so every device callback
// reaches it on the main loop; a slot that another screen holds is left to
// that screen and taken back at a later reload once it is free again.
//
// Device callbacks name a device by its store id and taps by its row; one
// that names a device no longer listed does nothing. Restarts (wake
// retries, the doorbell's reconnection) go through the device manager's
// restart on its control queue.
//
// It also keeps the arming state of alarm cameras and WVRs polled while it
// is on screen, forwards device alarms to the app delegate, presents the
// battery doorbell's call screen, and tells the push server which devices
// the phone has once the stored devices have loaded.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/devicelist/device_push_registration.h"
#include "app/shell/app_delegate_protocols.h"
#include "app/shell/app_services.h"
#include "app/shell/qvt_view_controller.h"
#include "app/shell/screen_router.h"
#include "app/shell/theme.h"
#include "device/device_delegates.h"
#include "device/device_manager.h"
#include "device/main_thread_delegates.h"
#include "platform/core/main_loop.h"
#include "platform/core/notification_center.h"
#include "platform/ui/alert.h"
#include "platform/ui/button.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/table_view.h"

namespace qvt {

class QVTDeviceCell;

class QVTDeviceListViewController : public QVTViewController,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate,
                                    public QVTDeviceNotify,
                                    public QVTIpcParamDelegate,
                                    public DBAlarmNoticeDelegate,
                                    public ui::AlertViewDelegate {
 public:
  static constexpr Duration kArmingPollInterval = std::chrono::seconds(5);
  // After an arm or disarm command, the state is read back this much later.
  static constexpr Duration kArmingReadDelay = std::chrono::seconds(2);
  static constexpr Duration kPullRefreshTime = std::chrono::seconds(1);
  static constexpr Duration kRefreshButtonTime = std::chrono::milliseconds(2500);
  // From this many devices on, the add row only says the list is full.
  static constexpr uint32_t kMostDevices = 51;
  // A WVR forwards every this-many-th alarm event.
  static constexpr int kWVRAlarmForward = 4;
  // Restarts of a battery device that stays offline after a wake.
  static constexpr int32_t kWakeRetries = 3;
  static constexpr int kPasswordAlertTag = 1;
  static constexpr double kAddRowHeight = kListRowHeight;
  static constexpr double kTabBarHeight = 50;
  static constexpr const char* kDeviceCellIdentifier = "DeviceListCellIdentity";
  static constexpr const char* kAddCellIdentifier = "AddDeviceFunctionCellIdentity";
  // The bundle sound a WVR plays when it was armed or disarmed (alarm types
  // 64 and 65).
  static constexpr const char* kWVRArmingSound = "wvr_alarm_sound.wav";

  // `router` opens the screens of other folders; `delegate` (the app
  // delegate) opens live views and takes forwarded alarms. Either may be
  // null (nothing opens). Sends the terminal sync once the stored devices
  // have loaded (at once when a load has ended already), and redraws the
  // rows at the end of every load.
  QVTDeviceListViewController(const AppServices& services, const ScreenRouter* router = nullptr,
                              DeviceListDelegate* delegate = nullptr, AppDelegateLinks links = {});
  ~QVTDeviceListViewController() override;

  DeviceListDelegate* delegate() const { return delegate_; }
  void setDelegate(DeviceListDelegate* delegate) { delegate_ = delegate; }

  DevicePushRegistration& registration() { return *registration_; }

  // ---- State, for the app and tests
  ui::TableView* tblDataView() const { return tblDataView_.get(); }
  ui::Button* btnRefresh() const { return btnRefresh_.get(); }
  bool isRefreshing() const { return isRefreshing_; }
  int32_t SeletIndex() const { return SeletIndex_; }
  int32_t PlayingDBIndex() const { return PlayingDBIndex_; }
  ui::ViewController* AlarmDB() const { return AlarmDB_.get(); }
  int32_t AlarmDBIndex() const { return AlarmDBIndex_; }
  int64_t SendTimes() const { return SendTimes_; }
  int wvr() const { return wvr_.load(); }
  bool synced() const { return synced_; }

  // ---- Operations
  // The status text of the device at a row of the device manager.
  std::string CheckingDeviceStatusWith(int32_t row);
  // Reloads the table.
  void RefreshView();
  // The list's own refresh: posts "DeviceListRefresh", then reloads.
  void RefreshAllDevice();
  // Pull-down: restarts what is down; the header goes back a second later.
  void RefreshDeviceStatus();
  // The refresh button: the same, with a spinner in the button for 2.5 s.
  void btnRefreshClick();
  void btnEditClick();
  // The 5-s poll: the arming state of every online alarm camera and WVR.
  void GetAlarmIPCStatus();
  // The terminal sync: every listed DID to the push server (once).
  void syncDeviceInfo();
  // "BatteryDoorBellNotice" with its user info {"Index", "warnType",
  // "sendtimes"}; main thread.
  void BatteryDoorBellNotice(const UserInfo& info);
  // The password alerts; `row` is remembered for the user settings.
  void ShowAlert(int32_t row);
  void ShowAlertEmptyPassword(int32_t row);

  // Called on the main loop with each device whose status has just changed
  // to online, for its push registration (a battery device too: the hook
  // decides what applies).
  using PushRegistrationHook = std::function<void(const DevicePtr&)>;
  void SetPushRegistrationHook(PushRegistrationHook hook) { push_registration_ = std::move(hook); }

  // ---- Buttons of the rows (sender's tag as the Part gives it)
  void btnSetting(int32_t row);
  void PartsManagementClick(int32_t row);
  // `button`'s tag is the device's store id.
  void AlarmBtnClick(ui::Button& button);

  // ---- QVTDeviceNotify, QVTIpcParamDelegate (on the main loop; the answers
  // through the list's listener)
  void UpdateNotify(int32_t deviceId, bool isStatus) override;
  void AlarmMessage(int32_t deviceId, int32_t alarmType, int32_t channel) override;
  void UpdateAlarmArming(bool armed, int32_t deviceId) override;
  void ChannelEvent(int32_t channel, int32_t status) override;
  void DeviceStatusParam(const tag_STRU_STATUS_PARAMS& record, int32_t deviceId) override;

  // ---- DBAlarmNoticeDelegate (the call screen, main thread)
  void OpenDoorBellViewWith(int32_t index, bool notice) override;
  void CloseDBAlarmNoticeView() override;

  // ---- ui::AlertViewDelegate
  void ClickedButtonAtIndex(ui::AlertView& alert, int index) override;

  // ---- ui::TableViewDataSource, ui::TableViewDelegate
  int NumberOfSections(ui::TableView& table) override;
  int NumberOfRows(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> CellForRow(ui::TableView& table, ui::IndexPath path) override;
  double HeightForRow(ui::TableView& table, ui::IndexPath path) override;
  double HeightForHeader(ui::TableView& table, int section) override;
  double HeightForFooter(ui::TableView& table, int section) override;
  void DidSelectRow(ui::TableView& table, ui::IndexPath path) override;

 protected:
  void ViewDidLoad() override;
  void ViewWillAppear(bool animated) override;
  void ViewWillDisappear(bool animated) override;


 private:
  // The list's hold on one device's slots: the status slot (taken when the
  // devices have loaded and when its row is drawn) and the camera-parameter
  // slot (taken with it and when it reports).
  // The slots hold the push registration's taps, which run it on the
  // reporting thread; the status tap passes every call on to the list's
  // main-thread adapter, and the list listens to the device's answers.
  struct DeviceHold {
    DevicePtr device;
    std::unique_ptr<PushRegistrationNotifyTap> notify_tap;
    std::unique_ptr<PushRegistrationParamTap> param_tap;
    // After the taps: the leases give the slots back before the taps go.
    std::unique_ptr<ScreenDelegates> notify;
    std::unique_ptr<ScreenDelegates> param;
    // Last: it ends before the lease it reads goes.
    AnswerSubscription answers;
  };

  QVTDeviceManager& manager() const { return *services_.device_manager; }
  MainLoop& loop() const;
  DeviceHold& HoldFor(const DevicePtr& device);
  // Takes the slot unless another screen holds it. The status slot comes
  // with the parameter slot (the push registration's answers arrive there);
  // a device found online that the list has not heard come online gets its
  // push registration then.
  void TakeNotify(const DevicePtr& device);
  void TakeParam(const DevicePtr& device);
  // The slots of every listed device the list draws, whether drawn yet or
  // not (the first-run guide may still cover the list).
  void TakeListedSlots();
  // Lets go of devices no longer listed.
  void DropUnlisted();
  // The device at a row, and its row (-1 when not listed).
  DevicePtr DeviceAt(int32_t row);

  void CreateListUI();
  void DrawDeviceRow(QVTDeviceCell& cell, int32_t row);
  void TapDevice(int32_t row);
  void ShowReason(int32_t row);
  void StatusToastAndRestart(int32_t row, const DevicePtr& device);
  void Wake(int32_t row, const DevicePtr& device);
  void GetAlarmCamAlarmStatus(const DevicePtr& device);
  void PostCationCenter(const DevicePtr& device, int32_t alarmType);
  void StopHeadRefresh();
  void RemoveRefreshUI();
  void ReplaySavedNotice();
  void DeviceListLoaded();
  // A screen of another folder, pushed; false (nothing shown) when the
  // role is not filled.
  bool Push(ScreenRole role, ScreenArgs args);
  std::shared_ptr<ui::ViewController> Make(ScreenRole role, ScreenArgs args) const;
  void PlayWVRArmingSound();

  AppServices services_;
  const ScreenRouter* router_;
  DeviceListDelegate* delegate_;
  AppDelegateLinks links_;

  std::shared_ptr<ui::TableView> tblDataView_;
  std::shared_ptr<ui::Label> lbTitle_;
  std::shared_ptr<ui::Button> btnRefresh_;
  std::shared_ptr<ui::Button> btnEdit_;
  std::shared_ptr<ui::ActivityIndicator> Activity_;
  std::shared_ptr<ui::RefreshControl> refreshControl_;
  bool isRefreshing_ = false;
  Timer AlarmIPCTimer_;
  int32_t SeletIndex_ = 0;
  int32_t PlayingDBIndex_ = -1;
  std::shared_ptr<ui::ViewController> AlarmDB_;
  int32_t AlarmDBIndex_ = -1;
  int64_t SendTimes_ = 0;
  // WVR alarm events counted since the last one forwarded.
  std::atomic<int> wvr_{0};
  bool synced_ = false;
  PushRegistrationHook push_registration_;
  // The devices' push registration, on their client threads.
  std::unique_ptr<DevicePushRegistration> registration_;
  uint32_t wvr_sound_ = 0;  // the system sound, once made

  // Last: its adapters go first, before anything they reach.
  std::vector<DeviceHold> holds_;
};

}  // namespace qvt
