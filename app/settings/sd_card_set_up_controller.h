// A camera's SD card: its capacity and state, how the camera records to it
// (overwrite when full, sound, timed recording; a battery doorbell's
// leave-a-message flag in place of the timer), and formatting. Saving and
// formatting need a card that is present (state 1) or recording (2); any
// other state is said as a toast. A file-system error (state 3) offers
// formatting at once with every answer that reports it. After a format the
// page reads the card's state again at once.
#pragma once

#include <cstdint>
#include <string>

#include "app/kit/settings_form.h"
#include "device/params.h"
#include "platform/ui/alert.h"

namespace qvt {

class QVTSDCardSetUpController : public QVTSettingsForm, public ui::AlertViewDelegate {
 public:
  static constexpr int kFormatAlertTag = 10010;
  static constexpr int kFileSystemAlertTag = 10086;
  static constexpr int32_t kCameraControlMessageRecord = 37;

  QVTSDCardSetUpController(const AppServices& services, int32_t SDCardRow);

  int32_t SDCardRow() const { return index(); }
  const tag_STRU_RECORDSCH_PARAMS& SDCardParam() const { return SDCardParam_; }
  int32_t Messagerecord() const { return Messagerecord_; }

  // The text of a card state (a key); states outside the table have one
  // of their own.
  static std::string StateText(int32_t state);
  // Whether the card takes a save or a format in this state.
  static bool CardUsable(int32_t state) { return state == 1 || state == 2; }

  // The format row: the state's text as a toast, or the format alert.
  void FormatTapped();

  void ClickedButtonAtIndex(ui::AlertView& alert, int index) override;

 protected:
  void SetUpTable(ui::TableView& table) override;
  bool BeforeWrites() override;

 private:
  void Refreshed();
  bool IsBatteryDevice() const;

  tag_STRU_RECORDSCH_PARAMS SDCardParam_{};
  tag_STRU_STATUS_PARAMS status_{};
  int32_t Messagerecord_ = 0;
  CameraControlParam control_{};
  int32_t type_ = 0;
};

}  // namespace qvt
