/*
 * Builds the date range panel from a nib recipe registered on first use and styles its labels once
 * loaded. The find button only proceeds when both dates are set. Each label's placeholder text
 * doubles as its empty marker: findAction compares against the same localized strings that
 * AwakeFromNib writes.
 */
#include "app/records/choose_date_view.h"

#include <mutex>

#include "app/shell/mytoast.h"
#include "platform/ui/localization.h"
#include "platform/ui/nib.h"

namespace qvt {

using namespace qvt::ui;

namespace {

void ChooseDateRecipe(NibBuilder& nib) {
  auto panel = nib.Root(std::make_shared<ChooseDateView>());
  panel->SetFrame({0, 0, 300, 40});
  panel->SetBackgroundColor(Color::White());
  nib.Outlet("startDate", panel->startDate, std::make_shared<Label>(Rect(5, 5, 110, 30)), panel.get());
  nib.Outlet("endDate", panel->endDate, std::make_shared<Label>(Rect(125, 5, 110, 30)), panel.get());
  nib.Outlet("findButton", panel->findButton, std::make_shared<Button>(Rect(245, 5, 50, 30)), panel.get());
}

}  // namespace

std::shared_ptr<ChooseDateView> ChooseDateView::Make(const Rect& frame) {
  static std::once_flag once;
  // call_once registers the recipe exactly once, even if Make runs from several threads.
  std::call_once(once, [] { Nib::Register("ChooseDate", ChooseDateRecipe); });
  auto panel = Nib::Named("ChooseDate")->InstantiateFirst<ChooseDateView>();
  // A failed instantiation returns null to the caller instead of a panel without a frame.
  if (panel) panel->SetFrame(frame);
  return panel;
}

void ChooseDateView::AwakeFromNib() {
  View::AwakeFromNib();
  for (Label* label : {startDate.get(), endDate.get()}) {
    label->SetBorderWidth(1);
    label->SetBorderColor(Color::Gray());
    label->SetCornerRadius(3);
    label->SetClipsToBounds(true);
    label->SetTextAlignment(TextAlignment::kCenter);
  }
  startDate->SetText(Localized("loc_startdate"));
  endDate->SetText(Localized("loc_enddate"));
  findButton->SetTitle(Localized("loc_find"));
  findButton->SetTitleColor(Color::Black());
  // The target captures the raw this, tying the callback to this panel's lifetime.
  findButton->AddTarget(this, ControlEvent::kTouchUpInside, [this] { findAction(); });
}

void ChooseDateView::findAction() {
  if (startDate->text() == Localized("loc_startdate")) {
    mytoast::showWithText(Localized("loc_start_empty"));
  } else if (endDate->text() == Localized("loc_enddate")) {
    mytoast::showWithText(Localized("loc_end_empty"));
  } else if (chooseDateBlock) {
    chooseDateBlock();
  }
}

}  // namespace qvt
