/*
 * Shows an SD card's capacity and state, three recording switches, a format row and a note
 * section, and saves the recording settings. The constructor registers the reads and writes in
 * order, and every read answer calls Refreshed, which offers formatting when the card reports
 * state 3. A save first passes BeforeWrites: it refuses unless the state is 1 or 2, fills the
 * schedule words from the timer flag, and loads control_ from Messagerecord_. The control_ write
 * carries a condition that holds only for battery doorbells. The format row leads to a toast or a
 * confirm alert, and a confirmed alert sends the format and reads the card again.
 */
#include "app/settings/sd_card_set_up_controller.h"

#include <cstddef>
#include <cstring>
#include <memory>

#include "app/settings/option_tables.h"
#include "app/settings/settings_cells.h"
#include "app/shell/mytoast.h"
#include "app/shell/shared_cells.h"
#include "device/device_codes.h"
#include "platform/ui/localization.h"
#include "sdk/camera/camera_commands.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// The height of every section header on this page, the untitled format section included.
constexpr double kHeaderHeight = 30;
// The number of consecutive int32_t words BeforeWrites overwrites from schedule_sun_0: 21 × 4 = 84
// bytes.
constexpr size_t kCardScheduleWords = 21;
constexpr double kTextLeft = 15;  // the left edge of the other rows' texts
// The text key for a state that has no table row, or whose row has a null label.
constexpr const char* kStateBeyondTable = "loc_SDUnknownState";

}  // namespace

QVTSDCardSetUpController::QVTSDCardSetUpController(const AppServices& services, int32_t SDCardRow)
    : QVTSettingsForm(services, SDCardRow, Options::Titled("loc_SDcardSetup").Saving()) {
  // With no device, type_ stays 0: the page counts as neither battery device, so the status read
  // is skipped and the timer row shows.
  if (device()) type_ = device()->DeviceType();
  // The status lambdas below capture sd by reference, so each draw reads the member's current
  // values, not values copied when the page was built.
  tag_STRU_RECORDSCH_PARAMS& sd = SDCardParam_;
  Read(CGI_GET_RECORD, sd, [this] { Refreshed(); });
  if (IsBatteryDevice()) {
    // Only battery devices read the status; the flag is copied into Messagerecord_ before
    // Refreshed so the switch bound to it sees the device's value.
    Read(CGI_GET_STATUS, status_, [this] {
      Messagerecord_ = status_.messagerecord;
      Refreshed();
    });
  }

  FormSection& card = Section("loc_SDCardStatus").HeaderHeight(kHeaderHeight);
  // For example, a total size of 7580 gives "7580 MB".
  card.Status("loc_OverallCapacity", [&sd] { return std::to_string(sd.sdcard_totalsize) + " MB"; }).Colon(true);
  card.Status("loc_SDCardStatus", [&sd] { return Localized(StateText(sd.sdcard_status)); }).Colon(true);

  FormSection& video = Section("loc_VideoSetUp").HeaderHeight(kHeaderHeight);
  // Rows 1 and 2 unhide their cell themselves, because a shared cell may come back hidden from the
  // third row.
  const auto shown = [](TableViewCell& cell) { cell.SetHidden(false); };
  video.Switch("loc_VideoOverlap", sd.record_cover).Tag(1).Dress(shown);
  video.Switch("loc_SoundVideo", sd.record_audio).Tag(2).Dress(shown);
  // A battery doorbell gets the message-record switch bound to Messagerecord_; every other type
  // gets the timer switch bound to time_schedule_enable.
  const bool doorbell = type_ == kDeviceBatteryDoorbell;
  FormRow& third = doorbell ? video.Switch("loc_MessageRecord", Messagerecord_)
                            : video.Switch("loc_TimingVideo", sd.time_schedule_enable);
  // Battery devices keep the row's place but do not show it (the switch
  // rows share their cells, so each says whether its cell shows).
  const bool hide_third = IsBatteryDevice();
  // The cases are: a battery doorbell hides the message row, a battery camera hides the timer row,
  // and any other type shows the timer row.
  third.Tag(3).Dress([hide_third](TableViewCell& cell) { cell.SetHidden(hide_third); });

  FormSection& format = Section().HeaderHeight(kHeaderHeight);
  // The check value is always false, so the row never shows as checked; a tap only runs
  // FormatTapped.
  format.Check("loc_SDCardFormatting", [] { return false; }, [this] { FormatTapped(); })
      .Colon(false)
      .Cell(QVTAddDeviceCell::kNibName)
      .Dress([](TableViewCell& cell) {
        // The built-in label is blanked because the text is drawn in lblMsg.
        cell.text_label().SetText("");
        cell.SetAccessoryType(TableViewCellAccessory::kDisclosureIndicator);
        if (auto* c = dynamic_cast<QVTAddDeviceCell*>(&cell)) {
          c->lblMsg->SetText(Localized("loc_SDCardFormatting"));
          c->RefreshBtn->SetHidden(true);
          // No picture: the text starts where it would have.
          c->imgView->SetHidden(true);
          // Widening by the old left offset keeps the right edge where it was: x 50 and width 200
          // become x 15 and width 235, still ending at 250.
          Rect text = c->lblMsg->frame();
          text.size.width += text.MinX() - kTextLeft;
          text.origin.x = kTextLeft;
          c->lblMsg->SetFrame(text);
        }
      });

  // A section with only a header, which carries the note that a new card must be formatted.
  Section("loc_FirstUseMustBeFormatted").HeaderHeight(kHeaderHeight);

  // Writes are registered in order: the recording parameters first, then control_, which is sent
  // only when its condition is true.
  Write(CGI_SET_RECORDSCH, sd);
  Write(CGI_CAMERA_CONTROL, control_, [this] { return type_ == kDeviceBatteryDoorbell; });
}

bool QVTSDCardSetUpController::IsBatteryDevice() const {
  // Both battery types count: the camera and the doorbell.
  return type_ == kDeviceBatteryCamera || type_ == kDeviceBatteryDoorbell;
}

std::string QVTSDCardSetUpController::StateText(int32_t state) {
  const OptionItem* row = FindOption(SdCardStatusTexts, state);
  // A missing row and a row with a null label both fall back to kStateBeyondTable.
  return row && row->label ? row->label : kStateBeyondTable;
}

void QVTSDCardSetUpController::SetUpTable(TableView& table) {
  // The format row names QVTAddDeviceCell::kNibName as its cell, so that nib is registered under
  // the same identifier before the form sets up the table.
  RegisterSharedCellNibs();
  table.RegisterNib(Nib::Named(QVTAddDeviceCell::kNibName), QVTAddDeviceCell::kNibName);
  QVTSettingsForm::SetUpTable(table);
}

void QVTSDCardSetUpController::Refreshed() {
  // Only state 3 raises the alert, and the check runs after every read answer, so a battery
  // device, which makes two reads, can see it once per answer.
  if (SDCardParam_.sdcard_status != 3) return;
  auto alert = std::make_shared<AlertView>("", Localized("loc_FormatSDCard"), this, Localized("loc_Cancel"),
                                           std::vector<std::string>{Localized("loc_Determine")});
  // The tag is one of the two that ClickedButtonAtIndex acts on.
  alert->SetTag(kFileSystemAlertTag);
  alert->Show();
}

void QVTSDCardSetUpController::FormatTapped() {
  // In any state but 1 or 2, the toast shows the state's own text instead of the alert.
  if (!CardUsable(SDCardParam_.sdcard_status)) {
    mytoast::showWithText(Localized(StateText(SDCardParam_.sdcard_status)));
    return;
  }
  auto alert = std::make_shared<AlertView>(Localized("loc_Warn"), Localized("loc_DetermineFormatSDCard"), this,
                                           Localized("loc_Cancel"),
                                           std::vector<std::string>{Localized("loc_Determine")});
  alert->SetTag(kFormatAlertTag);
  alert->Show();
}

void QVTSDCardSetUpController::ClickedButtonAtIndex(AlertView& alert, int index) {
  // Only index 1 on one of the two tagged alerts goes on; any other button or alert is ignored.
  if (index != 1 || (alert.tag() != kFormatAlertTag && alert.tag() != kFileSystemAlertTag)) return;
  // A refused format leaves the card as it was: nothing to read again.
  if (!SendOrSay(CGI_SET_FORMATSD, nullptr, 0)) return;
  // Reads the recording parameters again so the page shows the card's state after the format.
  Ask(CGI_GET_RECORD);
}

bool QVTSDCardSetUpController::BeforeWrites() {
  const int32_t state = SDCardParam_.sdcard_status;
  if (!CardUsable(state)) {
    mytoast::showWithText(Localized(StateText(state)));
    return false;
  }
  // Only the values 0 and 1 rewrite the schedule; any other value leaves the words as they were
  // read.
  if (SDCardParam_.time_schedule_enable == 0 || SDCardParam_.time_schedule_enable == 1) {
    const int word = SDCardParam_.time_schedule_enable;
    // The 21 schedule words lie one after the other, Sunday's first.
    auto* bytes = reinterpret_cast<unsigned char*>(&SDCardParam_) + offsetof(tag_STRU_RECORDSCH_PARAMS, schedule_sun_0);
    // For example, 1 sets every byte to 0xFF, so each of the 21 words has all bits set, while 0
    // clears all 84 bytes.
    std::memset(bytes, word == 0 ? 0 : 0xFF, kCardScheduleWords * sizeof(int32_t));
  }
  // control_ is cleared before each save, so only param and value carry data.
  control_ = {};
  control_.param = kCameraControlMessageRecord;
  control_.value = Messagerecord_;
  // Returning true lets the registered writes go ahead.
  return true;
}

}  // namespace qvt
