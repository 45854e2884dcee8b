/*
 * Builds the feedback screen: a navigation bar and, below it, a grouped table with one row whose
 * cell comes from the FeedbackCell nib, built in code by FeedbackCellRecipe. The controller is the
 * table's data source and delegate. CellForRow fills only the row's text view, with the localized
 * feedback label and ContactInfo_, which ViewDidLoad copies from the address given at
 * construction. The recipe must be registered before the table registers the nib by name, and
 * CreateMailFeedBackUI does them in that order.
 */
#include "app/shell/mail_feedback_controller.h"

#include <algorithm>
#include <mutex>

#include "app/shell/theme.h"
#include "platform/ui/localization.h"
#include "platform/ui/nib.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// Label and buttons stay empty and hidden until a page fills them; the
// feedback page fills only the text view.
void FeedbackCellRecipe(NibBuilder& nib) {
  auto cell = nib.Root(std::make_shared<FeedbackCell>(TableViewCellStyle::kDefault, "FeedbackCell"));
  cell->SetFrame({0, 0, kCellLayoutWidth, 80});
  View* content = cell->content_view();
  auto& label = nib.Outlet("InfoLabel", cell->InfoLabel, std::make_shared<Label>(Rect(15, 8, 200, 20)), content);
  label.SetFont(Font::System(kSubheadFontSize));
  label.SetHidden(true);
  for (auto* member : {&cell->InfoBtn1, &cell->InfoBtn2}) {
    const bool first = member == &cell->InfoBtn1;
    auto& button = nib.Outlet(first ? "InfoBtn1" : "InfoBtn2", *member,
                              std::make_shared<Button>(ButtonType::kCustom, Rect(first ? 220 : 262, 8, 40, 20)),
                              content);
    button.SetHidden(true);
  }
  auto& text = nib.Outlet("InfoTextView", cell->InfoTextView, std::make_shared<TextView>(Rect(10, 10, 300, 60)),
                          content);
  text.SetEditable(false);
  text.SetFont(Font::System(kSubheadFontSize));
  text.SetTextColor(Color::Black());
  text.SetBackgroundColor(Color::Clear());
}

}  // namespace

void FeedbackCell::RegisterNib() {
  static std::once_flag once;
  // call_once means only the first of repeated screen loads registers the recipe, even across
  // threads.
  std::call_once(once, [] { Nib::Register(kNibName, FeedbackCellRecipe); });
}

void FeedbackCell::LayoutSubviews() {
  TableViewCell::LayoutSubviews();
  if (!InfoTextView) return;
  const Rect c = content_view()->bounds();
  Rect f = InfoTextView->frame();
  // The text view's left and top offsets become equal margins on the far sides too. With the nib's
  // x of 10 on a 320-wide row, the width becomes 300. max keeps the size from going negative on a
  // row that is too small.
  f.size.width = std::max(0.0, c.width() - 2 * f.MinX());
  f.size.height = std::max(0.0, c.height() - 2 * f.MinY());
  InfoTextView->SetFrame(f);
}

QVTMailFeedbackController::QVTMailFeedbackController(std::string support_address)
    : support_address_(std::move(support_address)) {
  SetTitle(Localized("loc_MailToAuth"));
}

void QVTMailFeedbackController::ViewDidLoad() {
  QVTViewController::ViewDidLoad();
  ContactInfo_ = support_address_;
  view()->SetBackgroundColor(Color::White());
  CreateMailFeedBackUI();
}

void QVTMailFeedbackController::CreateMailFeedBackUI() {
  auto item = ShowBar("loc_MailToAuth", kWideBarTitle);
  lbTitle_ = std::dynamic_pointer_cast<Label>(item->title_view());
  const Rect b = view()->bounds();
  const double top = navBar()->frame().MaxY();
  FeedbackTable_ = std::make_shared<TableView>(Rect(0, top, b.width(), b.height() - top), TableViewStyle::kGrouped);
  FeedbackCell::RegisterNib();
  FeedbackTable_->RegisterNib(Nib::Named(FeedbackCell::kNibName), kCellIdentifier);
  FeedbackTable_->SetDataSource(this);
  FeedbackTable_->SetDelegate(this);
  view()->AddSubview(FeedbackTable_);
}

int QVTMailFeedbackController::NumberOfRows(TableView& /*table*/, int /*section*/) { return 1; }

std::shared_ptr<TableViewCell> QVTMailFeedbackController::CellForRow(TableView& table, IndexPath path) {
  auto cell = std::dynamic_pointer_cast<FeedbackCell>(table.DequeueReusableCell(kCellIdentifier, path));
  // If the dequeued cell is not a FeedbackCell, a plain empty cell is returned and the text view
  // is never touched.
  if (!cell) return std::make_shared<TableViewCell>();
  cell->InfoTextView->SetText(Localized("loc_Feedback") + ": " + ContactInfo_);
  return cell;
}

double QVTMailFeedbackController::HeightForRow(TableView& /*table*/, IndexPath /*path*/) { return 80; }

// Deselects right away, animated, so tapping the row leaves no lasting selection.
void QVTMailFeedbackController::DidSelectRow(TableView& table, IndexPath path) { table.DeselectRow(path, true); }

}  // namespace qvt
