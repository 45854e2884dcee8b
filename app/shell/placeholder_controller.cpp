/*
 * Shows a screen for a ScreenRole that has no screen of its own. The title comes from the role's
 * title key, and the bar kind comes from the role's ScreenKind. The view holds one grey, centred,
 * wrapping message. LeaveScreen overrides the base screen's pop. Four overlay roles are closed
 * through the delegate links in args_, and the doorbell call is dismissed when presented. Every
 * other role pops when it is the top of a stack deeper than one, or else is dismissed when
 * presented.
 */
#include "app/shell/placeholder_controller.h"

#include "app/shell/theme.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"

namespace qvt {

using namespace qvt::ui;

QVTPlaceholderController::QVTPlaceholderController(ScreenRole role, ScreenArgs args)
    : role_(role), args_(std::move(args)) {
  // The title is set in the constructor, before the view loads, so it is there however the screen
  // is shown.
  SetTitle(Localized(RoleInfo(role_).title_key));
}

void QVTPlaceholderController::ViewDidLoad() {
  QVTViewController::ViewDidLoad();
  const ScreenRoleInfo& info = RoleInfo(role_);
  View& root = *view();
  root.SetBackgroundColor(Color::White());
  const BarTitle wide{200, 30, 20};
  // Tab and kept roles get no back item, so there is nothing for them to leave through. Every
  // other kind gets one, and its tap reaches LeaveScreen through ShouldPopItem.
  if (info.kind == ScreenKind::kTab || info.kind == ScreenKind::kKept) {
    ShowTitleOnlyBar(info.title_key, wide);
  } else {
    ShowBar(info.title_key, wide);
  }
  const Rect b = root.bounds();
  // The label is 80 points tall and inset 20 on each side, centred vertically. For bounds of
  // 320×568 this gives Rect(20, 244, 280, 80).
  message_ = std::make_shared<Label>(Rect(20, b.height() / 2 - 40, b.width() - 40, 80), Localized("loc_NotBuiltYet"));
  message_->SetTextColor(Color::Gray());
  message_->SetFont(Font::System(kSubheadFontSize));
  message_->SetTextAlignment(TextAlignment::kCenter);
  // Zero lines lets the text wrap inside the 80-point height.
  message_->SetNumberOfLines(0);
  root.AddSubview(message_);
}

void QVTPlaceholderController::LeaveScreen() {
  const AppDelegateLinks& d = args_.delegates;
  // Each overlay case returns, so the generic pop or dismiss below never runs for it. With a null
  // link, nothing happens at all.
  switch (role_) {
    case ScreenRole::kCameraLiveView:
      if (d.camera_video) d.camera_video->RemoveIPCPlayView();
      return;
    case ScreenRole::kWVRLiveView:
      if (d.wvr_video) d.wvr_video->RemoveWVRPlayView();
      return;
    case ScreenRole::kWiredDoorbellLiveView:
      if (d.doorbell) d.doorbell->CloseDoorbellView();
      return;
    case ScreenRole::kAlarmBanner:
      if (d.alarm_notice) d.alarm_notice->CloseAlarmNoticeView();
      return;
    case ScreenRole::kDoorbellCall:
      // A presented doorbell call is dismissed; the delegate link is used only when the screen is
      // not presented.
      if (presenting_view_controller()) {
        DismissViewController(true);
      } else if (d.db_alarm_notice) {
        d.db_alarm_notice->CloseDBAlarmNoticeView();
      }
      return;
    default:
      break;
  }
  NavigationController* nav = navigation_controller();
  // The screen pops only when it is the visible top and not the stack's root. Otherwise it is
  // dismissed if presented; if neither holds, nothing happens.
  if (nav && nav->view_controllers().size() > 1 && nav->top_view_controller() == this) {
    nav->PopViewController(true);
  } else if (presenting_view_controller()) {
    DismissViewController(true);
  }
}

}  // namespace qvt
