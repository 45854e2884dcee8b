/*
 * Implements the base settings page: on load it builds the bar, a grouped table hidden behind a
 * spinner and a tap recogniser, then calls the page's first requests. Ask, AskWith and Send each
 * subscribe to device answers before sending and note the code in a multiset. Answers reach Heard
 * on the main loop, pass the delegate catalogs, and are matched against those notes before the
 * page's Answered or SetResult hook runs. The subscription is renewed on each appear and ended on
 * disappear. KeepAboveKeyboard and EndEditing share the offset saved before the keyboard rose.
 */
#include "app/kit/settings_page.h"

#include <algorithm>

#include "app/shell/mytoast.h"
#include "device/device_manager.h"
#include "platform/ui/application.h"
#include "platform/ui/gestures.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/text.h"
#include "platform/ui/window.h"

namespace qvt {

using namespace qvt::ui;

QVTSettingsPage::QVTSettingsPage(const AppServices& services, int32_t index, Options options)
    : services_(services), index_(index), options_(std::move(options)) {
  SetTitle(Localized(options_.title_key));
  // With no device manager, or no device at the index, device_ stays null, and every request
  // method then returns false without sending.
  if (services_.device_manager) device_ = services_.device_manager->DeviceAtIndex(index_);
}

// The token ends first: answers still queued are dropped.
QVTSettingsPage::~QVTSettingsPage() { answers_.End(); }

void QVTSettingsPage::ViewDidLoad() {
  QVTViewController::ViewDidLoad();
  View& root = *view();
  root.SetBackgroundColor(Color::White());
  std::shared_ptr<NavigationItem> item = ShowBar(options_.title_key, options_.title);
  // A long title shrinks into its label rather than losing its end.
  if (auto* title = dynamic_cast<Label*>(item->title_view().get())) title->SetAdjustsFontSizeToFitWidth(true);
  // Only saving pages get Done. Its taps pass through btnDoneClick, which ignores them while
  // IsWaiting.
  if (options_.saves) {
    done_ = MakeBarTextButton("loc_Done");
    done_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { btnDoneClick(); });
    item->SetRightBarButtonItem(std::make_shared<BarButtonItem>(done_));
  }

  const Rect b = root.bounds();
  // The table starts just below the bar and fills the rest of the view.
  table_ = std::make_shared<TableView>(Rect(0, kBarHeight, b.width(), b.height() - kBarHeight),
                                       TableViewStyle::kGrouped);
  table_->SetRowHeight(kRowHeight);
  table_->SetHidden(!options_.shows_table_at_once);
  // The subclass hook runs before the table joins the view.
  SetUpTable(*table_);
  root.AddSubview(table_);
  // The table was added after the bar, so the bar is raised again to stay on top.
  root.BringSubviewToFront(navBar().get());

  spinner_ = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::kGray,
                                                 Rect(0, 0, kSpinnerSize, kSpinnerSize));
  spinner_->SetCenter(b.Center());
  root.AddSubview(spinner_);
  // The spinner turns only while the table is hidden.
  if (!options_.shows_table_at_once) spinner_->StartAnimating();

  // A tap outside the field being edited ends the editing; the tap still
  // reaches what it landed on.
  auto tap = std::make_shared<TapGestureRecognizer>();
  tap->SetCancelsTouchesInView(false);
  tap->AddTarget(this, [this](GestureRecognizer& g) {
    if (g.state() == kGestureRecognized) TapOutside(g.LocationInView(view().get()));
  });
  root.AddGestureRecognizer(tap);

  if (options_.leaves_on_background) {
    Observe(SystemNotification::kDidEnterBackground, [this](const Notification&) { LeaveToRoot(false); });
  }
  // The requests go out last, so a hook that calls ShowTable finds the table and spinner already
  // built.
  SendFirstRequests();
}

void QVTSettingsPage::ViewWillAppear(bool animated) {
  QVTViewController::ViewWillAppear(animated);
  Listen();
}

void QVTSettingsPage::ViewDidDisappear(bool animated) {
  QVTViewController::ViewDidDisappear(animated);
  // A covered page with this option keeps its subscription. Any other disappearance ends it, and
  // ViewWillAppear subscribes again.
  if (options_.keeps_listening_while_covered && !IsLeaving()) return;
  answers_.End();
}

bool QVTSettingsPage::IsLeaving() const {
  const NavigationController* nav = navigation_controller();
  // Without a navigation controller the page counts as leaving.
  if (!nav) return true;
  const auto& stack = nav->view_controllers();
  return std::none_of(stack.begin(), stack.end(), [this](const auto& vc) { return vc.get() == this; });
}

void QVTSettingsPage::Listen() {
  // Returns early while a subscription is live, so repeated Ask calls never stack listeners.
  if (!device_ || !services_.main_loop || answers_.Listening()) return;
  answers_ = device_->ListenToAnswers(*services_.main_loop, [this](const DeviceAnswer& answer) { Heard(answer); });
}

void QVTSettingsPage::Heard(const DeviceAnswer& answer) {
  // What only the device itself reads (no delegate method takes it) is
  // nothing to a page.
  if (!QVTIpcParamDelegate::Catalog().ForMethod(answer) && !QVTWVRParamDelegate::Catalog().ForMethod(answer)) return;
  // Set results and query answers go to separate bookkeeping.
  if (answer.kind == DeviceAnswer::Kind::kSetResult) {
    TakeSetResult(answer.code, answer.result);
  } else {
    TakeAnswer(answer);
  }
}

bool QVTSettingsPage::Ask(DeviceParamType code) {
  if (!device_) return false;
  Listen();
  // The code is noted only after a send the client accepted. Being a multiset, two Asks of one
  // code need two answers to clear.
  if (!device_->GetParam(code)) return false;
  asked_.insert(code);
  return true;
}

bool QVTSettingsPage::AskWith(DeviceParamType code, const void* request, int32_t length) {
  if (!device_) return false;
  Listen();
  if (!device_->GetParamEx(request, code, length)) return false;
  asked_.insert(code);
  return true;
}

bool QVTSettingsPage::Send(DeviceParamType code, const void* record, int32_t length) {
  if (!device_) return false;
  Listen();
  if (!device_->SetParam(record, code, length)) return false;
  sets_.insert(code);
  return true;
}

bool QVTSettingsPage::SendOrSay(DeviceParamType code, const void* record, int32_t length) {
  if (Send(code, record, length)) return true;
  SayNotSaved();
  return false;
}

void QVTSettingsPage::SayNotSaved() { mytoast::showWithText(Localized("loc_SettingFailed")); }

void QVTSettingsPage::TakeAnswer(const DeviceAnswer& answer) {
  // An editing page drops answers it has no request for. A read-only page takes every answer but
  // still clears one outstanding request, so Outstanding falls.
  if (options_.edits) {
    const auto it = asked_.find(answer.code);
    if (it == asked_.end()) return;
    asked_.erase(it);
  } else if (const auto it = asked_.find(answer.code); it != asked_.end()) {
    asked_.erase(it);
  }
  Answered(answer);
}

void QVTSettingsPage::TakeSetResult(DeviceParamType code, int32_t result) {
  const auto it = sets_.find(code);
  // A result for a set this page never sent is ignored.
  if (it == sets_.end()) return;
  sets_.erase(it);
  SetResult(code, result);
}

void QVTSettingsPage::ShowTable() {
  if (!table_) return;
  StopSpinner();
  table_->SetHidden(false);
  table_->ReloadData();
}

void QVTSettingsPage::StartSpinner() {
  if (!spinner_) return;
  // Raising the spinner puts it above any view added after it.
  view()->BringSubviewToFront(spinner_.get());
  spinner_->StartAnimating();
}

void QVTSettingsPage::StopSpinner() {
  if (spinner_) spinner_->StopAnimating();
}

void QVTSettingsPage::btnDoneClick() {
  if (IsWaiting()) return;
  DoneTapped();
}

void QVTSettingsPage::KeepAboveKeyboard(IndexPath path) {
  if (!table_) return;
  const double offset = table_->content_offset().y;
  // The offset is saved only on the first call while the keyboard is up, so moving between fields
  // measures from the same base.
  if (!offset_before_keyboard_) offset_before_keyboard_ = offset;
  const double base = *offset_before_keyboard_;
  const double row_top = table_->frame().MinY() + table_->RectForRow(path).MinY() - base;
  const double keyboard_top = view()->bounds().height() - KeyboardHeight();
  // Suppose the table's MinY is 64, the row's MinY is 300, base is 0, the view is 600 high and the
  // keyboard 260. Then row_top is 364 and keyboard_top is 340, so amount is 364+50-340 = 74 and
  // the target offset is 74.
  const double amount = row_top + kKeyboardMargin - keyboard_top;
  const double target = amount > 0 ? base + amount : base;
  // The table scrolls only when the target differs from the current offset.
  if (target != offset) table_->SetContentOffset({table_->content_offset().x, target}, true);
}

void QVTSettingsPage::EndEditing() {
  if (View* root = view_if_loaded()) root->EndEditing(true);
  // The offset is restored only when one was saved.
  if (table_ && offset_before_keyboard_) {
    table_->SetContentOffset({table_->content_offset().x, *offset_before_keyboard_}, true);
  }
  offset_before_keyboard_.reset();
}

void QVTSettingsPage::TapOutside(Point point) {
  Window* window = view()->window();
  auto* editing = window ? dynamic_cast<View*>(window->first_responder()) : nullptr;
  // Only a first responder inside this page's view is handled.
  if (!editing || !editing->IsDescendantOf(view().get())) return;
  // The point is converted from root coordinates. A tap inside the field itself keeps the editing.
  if (editing->PointInside(editing->ConvertPointFrom(point, view().get()))) return;
  EndEditing();
}

void QVTSettingsPage::LeaveToRoot(bool animated) {
  if (NavigationController* nav = navigation_controller()) nav->PopToRootViewController(animated);
}

}  // namespace qvt
