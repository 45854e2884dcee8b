// The small delete / rename menu the WVR screens lay over themselves: a
// dimmed backdrop and a short white list naming the item, with a delete row
// and, with three rows, a rename row. It acts on nothing itself: it tells
// its delegate the chosen row, or a tap on the backdrop, and the delegate
// removes it.
//
// The caller makes the menu, sets PopTag, PopRow, PopTitle and the
// delegate, and adds the menu's view over its own view (the menu is neither
// pushed nor presented). It keeps the one menu it shows and drops it on
// either delegate call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/shell/qvt_view_controller.h"
#include "app/shell/theme.h"
#include "platform/ui/object.h"
#include "platform/ui/table_view.h"

namespace qvt {

class PopupDelegate {
 public:
  virtual ~PopupDelegate() = default;
  // The backdrop was tapped: remove the menu.
  virtual void RemovePopupView() {}
  // A row was chosen: remove the menu and act on the code (PopTag for
  // delete, PopTag + 2 for rename).
  virtual void EditAccessoriesWith(int32_t /*code*/) {}
};

class QVTPopupViewController : public QVTViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate {
 public:
  static constexpr double kTitleRowHeight = 40;
  static constexpr double kRowHeight = kListRowHeight;
  static constexpr double kWidthShare = 0.8;
  static constexpr double kBackdropAlpha = 0.4;
  static constexpr const char* kCellIdentifier = "Cell";
  enum Row { kTitleRow = 0, kDeleteRow = 1, kRenameRow = 2 };

  QVTPopupViewController() = default;

  int32_t PopTag() const { return PopTag_; }
  void setPopTag(int32_t tag) { PopTag_ = tag; }
  // 2: title and delete; 3: title, delete and rename.
  int32_t PopRow() const { return PopRow_; }
  void setPopRow(int32_t rows) { PopRow_ = rows; }
  const std::string& PopTitle() const { return PopTitle_; }
  void setPopTitle(std::string title) { PopTitle_ = std::move(title); }
  PopupDelegate* delegate() const { return delegate_.get(); }
  void setDelegate(PopupDelegate* delegate) { delegate_ = delegate; }

  ui::TableView* PopupTable() const { return PopupTable_.get(); }
  ui::View* Backdrop() const { return backdrop_.get(); }
  // The list's height for a number of rows.
  static double ListHeight(int32_t rows) { return rows * kRowHeight - 20; }

  int NumberOfRows(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> CellForRow(ui::TableView& table, ui::IndexPath path) override;
  double HeightForRow(ui::TableView& table, ui::IndexPath path) override;
  bool ShouldHighlightRow(ui::TableView& table, ui::IndexPath path) override;
  void DidSelectRow(ui::TableView& table, ui::IndexPath path) override;

 protected:
  void ViewDidLoad() override;
  void ViewWillLayoutSubviews() override;

 private:
  int32_t PopTag_ = 0;
  int32_t PopRow_ = 2;
  std::string PopTitle_;
  ui::WeakRef<PopupDelegate> delegate_;
  std::shared_ptr<ui::View> backdrop_;
  std::shared_ptr<ui::TableView> PopupTable_;
};

}  // namespace qvt
