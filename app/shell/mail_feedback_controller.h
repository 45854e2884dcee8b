// The feedback page: one row with the maker's support contact.
#pragma once

#include <memory>
#include <string>

#include "app/shell/qvt_view_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_view.h"

namespace qvt {

// The feedback row from the nib "FeedbackCell": a label, two buttons and a
// text view, of which the page fills only the text view.
class FeedbackCell : public ui::TableViewCell {
 public:
  static constexpr const char* kNibName = "FeedbackCell";
  using ui::TableViewCell::TableViewCell;
  // Registers the nib's recipe (once).
  static void RegisterNib();
  // The text view takes the row's width.
  void LayoutSubviews() override;

  std::shared_ptr<ui::Label> InfoLabel;
  std::shared_ptr<ui::Button> InfoBtn1;
  std::shared_ptr<ui::Button> InfoBtn2;
  std::shared_ptr<ui::TextView> InfoTextView;
};

class QVTMailFeedbackController : public QVTViewController,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate {
 public:
  static constexpr const char* kCellIdentifier = "FeedCell";

  // `support_address`: the contact shown (a setting of the app).
  explicit QVTMailFeedbackController(std::string support_address);

  ui::TableView* FeedbackTable() const { return FeedbackTable_.get(); }
  ui::Label* lbTitle() const { return lbTitle_.get(); }
  // Set when the view loads.
  const std::string& ContactInfo() const { return ContactInfo_; }
  // Kept for the screens that would set them; nothing reads them.
  std::string FalmetCamInfo;
  std::string PhoneNub;

  // Table
  int NumberOfRows(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> CellForRow(ui::TableView& table, ui::IndexPath path) override;
  double HeightForRow(ui::TableView& table, ui::IndexPath path) override;
  void DidSelectRow(ui::TableView& table, ui::IndexPath path) override;

 protected:
  void ViewDidLoad() override;

 private:
  void CreateMailFeedBackUI();

  const std::string support_address_;
  std::string ContactInfo_;
  std::shared_ptr<ui::TableView> FeedbackTable_;
  std::shared_ptr<ui::Label> lbTitle_;
};

}  // namespace qvt
