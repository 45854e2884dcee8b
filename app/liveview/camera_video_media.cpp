// The live view's local recording: the record clock, the start with the
// frame rate of the selected watch mode, the stop that stores or deletes
// the file, the reminder and the snapshot notice. The files and rows are
// the LiveMediaSaver's.
#include "app/liveview/camera_video_controls.h"
#include "platform/ui/localization.h"

namespace qvt {

using namespace qvt::ui;

void CameraVideoControls::StartLocalRecord() {
  const int32_t rate = RecordFrameRate(HDButton_->selected(), SDButton_->selected(), FluentButton_->selected());
  if (!session_.saver()->StartLocalRecord(screen_.ControlsPictureWidth(), screen_.ControlsPictureHeight(), rate)) {
    // No file could be made in the device's folder: nothing runs.
    if (RecordBtn_) RecordBtn_->SetSelected(false);
    ShowReminder("loc_RecordFailedToSave");
    return;
  }
  record_count_ = 0;
  if (RecordLabel_) {
    RecordLabel_->SetText(RecordClockText(0));
    RecordLabel_->SetHidden(false);
  }
  RecordTimer_.Invalidate();
  RecordTimer_ = ScheduleTimer(kRecordTick, true, [this] { RefreshRecordTime(); });
}

void CameraVideoControls::RefreshRecordTime() {
  ++record_count_;
  if (RecordLabel_) RecordLabel_->SetText(RecordClockText(record_count_));
}

void CameraVideoControls::StopLocalRecord() {
  if (FlashTimer_.IsValid()) {
    FlashTimer_.Invalidate();
    if (Recording_) Recording_->SetSelected(false);
  }
  record_count_ = 0;
  if (RecordLabel_) RecordLabel_->SetHidden(true);
  RecordTimer_.Invalidate();
  // A stop on the way out leaves the button as a new recording finds it.
  if (RecordBtn_) RecordBtn_->SetSelected(false);
  switch (session_.saver()->StopLocalRecord()) {
    case LiveMediaSaver::RecordEnd::kSaved: ShowReminder("loc_RecordSavedSuccessfully"); break;
    case LiveMediaSaver::RecordEnd::kFailed: ShowReminder("loc_RecordFailedToSave"); break;
    case LiveMediaSaver::RecordEnd::kNone: break;
  }
}

void CameraVideoControls::ShowReminder(const std::string& key) {
  if (RecordingRemind_) ShowRecordReminder(*RecordingRemind_, *root_, Localized(key));
}

void CameraVideoControls::SnapshotStored() {
  if (!torn_down_) ShowSnapshotNotice(*root_);
}

}  // namespace qvt
