// The WVR live view's alarm notices: an alarm of this recorder writes its
// text on the alarm channel's tile for 30 s (a second alarm replaces the
// text and keeps the first one's 30 s), and while another channel fills the
// screen a question offers to switch to the alarm channel.
#include <string>

#include "app/shell/theme.h"
#include "app/wvr/qvt_wvr_video_controller.h"
#include "app/wvr/wvr_alarm_text.h"
#include "platform/ui/application.h"
#include "platform/ui/localization.h"
#include "platform/ui/text.h"

namespace qvt {

using namespace qvt::ui;

namespace {

constexpr double kAlertWidth = 280;
constexpr double kAlertHeight = 150;
constexpr double kAlertTextHeight = 110;
constexpr double kAlertButtonHeight = 40;

}  // namespace

std::string QVTWVRVideoController::AlarmText() const {
  if (!device_) return {};
  return JudgeWVRAlarmTypeWith(device_->AlarmType(), device_->AlarmChannel(), ChannelParam_, CodeList_);
}

void QVTWVRVideoController::WVRShowAlarmMsg() {
  // Posted on the main loop by the app delegate, which does not wait.
  RunOnMain([this] { ChangeToMainThread(); });
}

void QVTWVRVideoController::ChangeToMainThread() {
  if (torn_down_ || !device_) return;
  const int a = device_->AlarmChannel();
  if (a < 0 || a >= kChannels) return;
  if (is_full_screen_ && a != record_channel_) CreateAlertView();
  ChannelViews& c = channels_[static_cast<size_t>(a)];
  if (!c.notice_timer.IsValid()) {
    c.tile->BringSubviewToFront(c.alarm.get());
    c.alarm->SetFrame({0, 15, c.tile->bounds().width(), 20});
    c.alarm->SetHidden(false);
    c.notice_timer = PerformAfter(kAlarmNoticeTime, [this, a] { HideNotice(a); });
  }
  c.alarm->SetText(AlarmText());
}

void QVTWVRVideoController::HideNotice(int channel) {
  ChannelViews& c = channels_[static_cast<size_t>(channel)];
  c.notice_timer = Timer();
  c.alarm->SetText("");
  c.alarm->SetHidden(true);
}

void QVTWVRVideoController::CreateAlertView() {
  is_showing_alert_ = true;
  RemoveAlertView();
  const Size screen = services_.screen->bounds().size;
  const Point centre{screen.height / 2, screen.width / 2};  // the turned screen
  AlertView_ = std::make_shared<View>(
      Rect(centre.x - kAlertWidth / 2, centre.y - kAlertHeight / 2, kAlertWidth, kAlertHeight));
  AlertView_->SetTag(kAlertTag);
  AlertView_->SetBackgroundColor(Color::White());
  AlertView_->SetCornerRadius(8);
  AlertView_->SetClipsToBounds(true);

  const int a = device_ ? device_->AlarmChannel() : 0;
  const std::string text = Localized("loc_Video") + std::to_string(a + 1) + ":" + AlarmText() + "," +
                           Localized("loc_WhetherToSwitchVideoViewing");
  AlertLabel_ = std::make_shared<Label>(Rect(0, 0, kAlertWidth, kAlertTextHeight), text);
  AlertLabel_->SetTextColor(Color::Black());
  AlertLabel_->SetTextAlignment(TextAlignment::kCenter);
  AlertLabel_->SetNumberOfLines(0);
  AlertView_->AddSubview(AlertLabel_);

  const auto button = [&](int tag, const char* key, double x) {
    auto b = std::make_shared<Button>(Rect(x, kAlertTextHeight, kAlertWidth / 2, kAlertButtonHeight));
    b->SetTag(tag);
    b->SetTitle(Localized(key));
    b->SetTitleColor(AlertButtonBlue());
    b->AddTarget(this, ControlEvent::kTouchUpInside, [this, tag] { AlertBtnClick(tag); });
    AlertView_->AddSubview(b);
  };
  button(kAlertCancel, "loc_Cancel", 0);
  button(kAlertDetermine, "loc_Determine", kAlertWidth / 2);
  for (const Rect& r : {Rect(0, kAlertTextHeight - 1, kAlertWidth, 1),
                        Rect(kAlertWidth / 2, kAlertTextHeight, 1, kAlertButtonHeight)}) {
    auto line = std::make_shared<View>(r);
    line->SetBackgroundColor(AlertLineGrey());
    line->SetUserInteractionEnabled(false);
    AlertView_->AddSubview(line);
  }
  view()->AddSubview(AlertView_);
  for (const auto& b : bar_buttons_) b->SetEnabled(false);
}

void QVTWVRVideoController::RemoveAlertView() {
  if (AlertView_) AlertView_->RemoveFromSuperview();
  // Its button may be the one whose action runs this: the box goes at the
  // next pass.
  if (AlertView_) ReleaseLater(std::move(AlertView_));
  AlertView_.reset();
  AlertLabel_.reset();
}

ui::Button* QVTWVRVideoController::AlertButtonAt(int tag) const {
  if (!AlertView_) return nullptr;
  for (const auto& v : AlertView_->subviews()) {
    auto* b = dynamic_cast<Button*>(v.get());
    if (b && b->tag() == tag) return b;
  }
  return nullptr;
}

void QVTWVRVideoController::AlertBtnClick(int tag) {
  auto keep = weak_from_this().lock();
  is_showing_alert_ = false;
  RemoveAlertView();
  for (const auto& b : bar_buttons_) b->SetEnabled(true);
  if (tag != kAlertDetermine || torn_down_) return;

  const int from = record_channel_;
  const int to = device_ ? device_->AlarmChannel() : -1;
  if (from < 0 || from >= kChannels) return;
  if (to < 0 || to >= kChannels || to == from) {
    // Nothing to switch to any more: an ordinary way back to the grid.
    NarrowFourVideoWith(from);
    return;
  }
  CloseListenAndTalk();
  BottomView_->SetHidden(true);
  if (recorder_) {
    recorder_->CloseStream(from);
    recorder_->OpenStream(from, kGridStreamId);
  }
  // The enlarged tile goes back to its grid place while the alarm's tile
  // takes the screen; the grid lines stay hidden.
  ChannelViews* cv = &channels_[static_cast<size_t>(from)];
  const Rect back = full_screen_rect_;
  Animate(kNarrow, [this, cv, from, back] {
    cv->tile->SetFrame(back);
    const Rect bounds{0, 0, back.width(), back.height()};
    LayOutRenderer(from, bounds);
    cv->spinner->SetCenter(bounds.Center());
    cv->alarm->SetFrame({0, 15, back.width(), 20});
  });
  click_channel_ = to;
  EnlargeFullScreenWith(to);
}

}  // namespace qvt
