// The four keys of one remote control of a WVR (arm, disarm, doorbell,
// emergency call) as a two-by-two grid; a coded key shows its coded picture.
// A key opens the learning screen for itself; when that reports a coding,
// the screen re-reads the accessory list 1.5 s later, rebuilds the remote
// list it shares with the accessories screen and marks exactly the keys the
// answer reports coded.
//
// A new remote (RemoteRow -1) takes the lowest free number at the first key
// press and counts as existing once an answer lists it. Back tells the
// delegate (the accessories screen, for a new remote) to re-read when an
// answer was shown here.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "app/kit/settings_page.h"
#include "app/wvr/wvr_parts_models.h"
#include "device/params.h"
#include "platform/ui/button.h"
#include "platform/ui/object.h"

namespace qvt {

class QVTWVRCodingController;

class QVTRemoteCodeController : public QVTSettingsPage, public WVRCodingDelegate {
 public:
  static constexpr Duration kRereadDelay = std::chrono::milliseconds(1500);
  static constexpr double kPhoneKeySize = 80;
  static constexpr double kTabletKeySize = 160;

  QVTRemoteCodeController(const AppServices& services, int32_t RemoteIndex);
  ~QVTRemoteCodeController() override;

  // ---- Set before the push.
  void setRemoteSection(int32_t section) { section_ = section; }
  // The remote's position in RemoteArray, or -1 for a new remote.
  void setRemoteRow(int32_t row) { row_ = row; }
  // The remote list, shared with the opener and rebuilt in place.
  void setRemoteArray(std::shared_ptr<WVRCodeStatusList> remotes);
  void setDelegate(RemoteCodeDelegate* delegate) { delegate_ = delegate; }
  // What pushes the learning screen (a test may catch it); by default the
  // navigation controller.
  using Pusher = std::function<void(std::shared_ptr<QVTWVRCodingController>)>;
  void setPusher(Pusher pusher) { pusher_ = std::move(pusher); }

  int32_t RemoteIndex() const { return index(); }
  int32_t RemoteSection() const { return section_; }
  int32_t RemoteRow() const { return row_; }
  const std::shared_ptr<WVRCodeStatusList>& RemoteArray() const { return remotes_; }
  // The number 0-3 of the remote shown; -1 until a new remote's first press.
  int32_t ArrIndex() const { return arr_index_; }
  bool isGetRemoteCode() const { return got_answer_; }
  const tagSTRU_WVR_ALARM_DEVICE_LIST& WVRCodeList() const { return code_list_; }
  ui::View* RemoteBgView() const { return grid_.get(); }
  ui::Button* KeyButton(int key) const;
  bool IsBusy() const;

  // A key of the grid pressed (ignored while the spinner turns).
  void KeyPressed(int key);
  // Back: tells the delegate when an answer was shown, then pops.
  void LeaveScreen() override;

  // ---- WVRCodingDelegate
  void UpdateCodeStatus() override;

 protected:
  void ViewDidLoad() override;
  void Answered(const DeviceAnswer& answer) override;

 private:
  void MarkKeys();
  const QVTWVRCodeStatusModel* Shown() const;

  int32_t section_ = kWVRRemoteGroup;
  int32_t row_ = -1;
  std::shared_ptr<WVRCodeStatusList> remotes_ = std::make_shared<WVRCodeStatusList>();
  ui::WeakRef<RemoteCodeDelegate> delegate_;
  Pusher pusher_;
  int32_t arr_index_ = -1;
  bool got_answer_ = false;
  tagSTRU_WVR_ALARM_DEVICE_LIST code_list_{};
  std::shared_ptr<ui::View> grid_;
  std::array<std::shared_ptr<ui::Button>, kWVRRemoteKeys> keys_;
  Timer reread_;
};

}  // namespace qvt
