/*
 * Builds the menu's views when the view loads and acts as its table's data source and delegate.
 * The views are a full-size dimmed backdrop, whose recognized tap asks the delegate to remove the
 * menu, and a rounded, non-scrolling table sized from PopRow_. ViewWillLayoutSubviews keeps the
 * backdrop on the root's bounds and centres the table at kWidthShare of the root's width;
 * ViewDidLoad calls it once so the first frames exist before any layout pass. Rows are fixed by
 * index as title, delete and rename; only delete and rename highlight, and choosing one passes a
 * code to the delegate.
 */
#include "app/wvr/wvr_popup_view_controller.h"

#include "app/shell/theme.h"
#include "platform/ui/gestures.h"
#include "platform/ui/image.h"
#include "platform/ui/localization.h"

namespace qvt {

using namespace qvt::ui;

void QVTPopupViewController::ViewDidLoad() {
  QVTViewController::ViewDidLoad();
  View& root = *view();
  navBar()->SetHidden(true);
  // A clear root means only the backdrop's alpha dims what lies beneath the menu.
  root.SetBackgroundColor(Color::Clear());

  backdrop_ = std::make_shared<View>(root.bounds());
  backdrop_->SetBackgroundColor(Color::Black());
  backdrop_->SetAlpha(kBackdropAlpha);
  backdrop_->SetOutletName("Backdrop");
  auto tap = std::make_shared<TapGestureRecognizer>();
  tap->AddTarget(this, [this](GestureRecognizer& g) {
    // The target runs on recognizer state changes; only a recognized tap counts.
    if (g.state() != kGestureRecognized) return;
    // With no delegate set, or one that is gone, get() is null and the tap does nothing, so the
    // menu stays.
    if (PopupDelegate* d = delegate_.get()) d->RemovePopupView();
  });
  backdrop_->AddGestureRecognizer(tap);
  root.AddSubview(backdrop_);

  // The width is 0 for now; the ViewWillLayoutSubviews call below sets the real width and centre.
  // ListHeight(rows) = rows * kRowHeight - 20 equals the 40-point title row plus rows - 1 rows of
  // kRowHeight exactly when kRowHeight is 60; scrolling is off, so any other value clips rows or
  // leaves space.
  PopupTable_ = std::make_shared<TableView>(Rect(0, 0, 0, ListHeight(PopRow_)));
  PopupTable_->SetBackgroundColor(Color::White());
  PopupTable_->SetScrollEnabled(false);
  PopupTable_->SetCornerRadius(8);
  PopupTable_->SetClipsToBounds(true);
  PopupTable_->RegisterClass<TableViewCell>(kCellIdentifier);
  PopupTable_->SetDataSource(this);
  PopupTable_->SetDelegate(this);
  root.AddSubview(PopupTable_);
  ViewWillLayoutSubviews();
}

void QVTPopupViewController::ViewWillLayoutSubviews() {
  View* root = view_if_loaded();
  // Returns when called before the view is loaded or before ViewDidLoad has made both views.
  if (!root || !backdrop_ || !PopupTable_) return;
  const Rect b = root->bounds();
  backdrop_->SetFrame(b);
  const double height = ListHeight(PopRow_);
  // Example: a 375-point-wide root gives a 300-point-wide table.
  PopupTable_->SetFrame(Rect(0, 0, b.width() * kWidthShare, height));
  PopupTable_->SetCenter(b.Center());
}

// A negative PopRow_ gives no rows; a value above 3 gives rows past rename, which the default case
// leaves blank and unselectable.
int QVTPopupViewController::NumberOfRows(TableView& /*table*/, int /*section*/) { return PopRow_ < 0 ? 0 : PopRow_; }

double QVTPopupViewController::HeightForRow(TableView& /*table*/, IndexPath path) {
  return path.row == kTitleRow ? kTitleRowHeight : kRowHeight;
}

std::shared_ptr<TableViewCell> QVTPopupViewController::CellForRow(TableView& table, IndexPath path) {
  auto cell = table.DequeueReusableCell(kCellIdentifier, path);
  // If no cell can be dequeued, a plain empty cell is returned unconfigured.
  if (!cell) return std::make_shared<TableViewCell>();
  // Reused cells keep the previous row's image, text and style, so all three are reset before the
  // switch.
  cell->image_view().SetImage(ui::Image{});
  cell->text_label().SetText("");
  cell->SetSelectionStyle(TableViewCellSelectionStyle::kDefault);
  // Separators run from edge to edge; none below the last row, which ends
  // at the list's rounded edge.
  const bool last = path.row + 1 >= PopRow_;
  // Example: with PopRow_ 3, row 2 is last (2 + 1 >= 3) and its left inset equals the table's
  // width; row 1 keeps a full-width line.
  cell->SetSeparatorInset(EdgeInsets{0, last ? table.bounds().width() : 0, 0, 0});
  switch (path.row) {
    case kTitleRow:
      cell->text_label().SetText(PopTitle_);
      cell->text_label().SetTextColor(AppGreen());
      // The title cannot be selected; ShouldHighlightRow also refuses it.
      cell->SetSelectionStyle(TableViewCellSelectionStyle::kNone);
      break;
    case kDeleteRow:
      cell->image_view().SetImage(ui::Image::Named("删除"));
      cell->text_label().SetText(Localized("loc_Delete"));
      cell->text_label().SetTextColor(Color::Black());
      break;
    case kRenameRow:
      cell->image_view().SetImage(ui::Image::Named("编辑"));
      cell->text_label().SetText(Localized("loc_Rename"));
      cell->text_label().SetTextColor(Color::Black());
      break;
    default:
      cell->SetSelectionStyle(TableViewCellSelectionStyle::kNone);
      break;
  }
  return cell;
}

bool QVTPopupViewController::ShouldHighlightRow(TableView& /*table*/, IndexPath path) {
  // Matches the rows that keep the default selection style and that DidSelectRow acts on.
  return path.row == kDeleteRow || path.row == kRenameRow;
}

void QVTPopupViewController::DidSelectRow(TableView& table, IndexPath path) {
  // Deselected at once so no row stays highlighted while the delegate acts.
  table.DeselectRow(path, true);
  PopupDelegate* d = delegate_.get();
  if (!d) return;
  if (path.row == kDeleteRow) {
    // Example: with PopTag_ 5, delete sends 5 and rename sends 7; other rows send nothing.
    d->EditAccessoriesWith(PopTag_);
  } else if (path.row == kRenameRow) {
    d->EditAccessoriesWith(PopTag_ + 2);
  }
}

}  // namespace qvt
