// The scene-mode screen: one fixed entry, the default mode, under a bar
// with a manage button that does nothing, and a short prompt each time the
// screen is about to appear, taken away by a 2-s timer. The app delegate
// makes it in the second stage and keeps it, but it is not a tab and
// nothing opens it: until it is first shown (the tour does), only its tab
// item is set up.
#pragma once

#include <memory>

#include "app/shell/qvt_view_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

namespace qvt {

class QVTSceneModeViewController : public QVTViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate {
 public:
  static constexpr int kPromptTag = 100;
  static constexpr Duration kPromptTime = std::chrono::seconds(2);

  // The tab item's pictures and title; the prompt's layout follows
  // `screen`'s width.
  explicit QVTSceneModeViewController(const ui::Screen& screen);

  ui::TableView* SceneModeTab() const { return SceneModeTab_.get(); }
  ui::Label* lbTitle() const { return lbTitle_.get(); }
  ui::Button* btnManage() const { return btnManage_.get(); }
  // The label of the latest prompt.
  ui::Label* PromptLabel() const { return PromptLabel_.get(); }

  // The manage button's action: nothing.
  void btnManageClick() {}
  // Takes away every prompt (the subviews tagged 100).
  void hidenUI();

  // Table
  int NumberOfRows(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> CellForRow(ui::TableView& table, ui::IndexPath path) override;
  double HeightForRow(ui::TableView& table, ui::IndexPath path) override;
  double HeightForHeader(ui::TableView& table, int section) override;
  void DidSelectRow(ui::TableView& table, ui::IndexPath path) override;

 protected:
  void ViewDidLoad() override;
  void ViewWillAppear(bool animated) override;

 private:
  void createUI();
  void PromptDialogBox();

  const ui::Screen& screen_;
  std::shared_ptr<ui::TableView> SceneModeTab_;
  std::shared_ptr<ui::Label> lbTitle_;
  std::shared_ptr<ui::Button> btnManage_;
  std::shared_ptr<ui::Label> PromptLabel_;
};

}  // namespace qvt
