/*
 * Builds the shared table cells, from nib recipes or, for MyQVTTableViewCell, in code, and lays
 * out their views when the row's width differs from the layout width. Each recipe makes the root
 * cell and binds each outlet field while adding its view to the content view.
 * RegisterSharedCellNibs enters the recipes under their nib names once, and AwakeFromNib then
 * turns on shrink-to-fit for the bound labels. Each LayoutSubviews keeps the right-hand views at a
 * fixed distance from the content's right end through PinRight and centres views in the row's
 * height through CentreVertically.
 */
#include "app/shell/shared_cells.h"

#include <algorithm>
#include <mutex>

#include "app/shell/theme.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// The nibs are drawn for a 320-point row; the cell's width follows its
// table, and the views at the right end keep their distance from it.
constexpr double kRowWidth = kCellLayoutWidth;

// Every row label starts with this size and black text. Callers change the colour afterwards where
// needed, as the DID label does.
std::shared_ptr<Label> RowLabel(Rect frame, double size) {
  auto label = std::make_shared<Label>(frame);
  label->SetFont(Font::System(size));
  label->SetTextColor(Color::Black());
  return label;
}

void AboutCellRecipe(NibBuilder& nib) {
  // The frames below assume a kRowWidth-wide row; LayoutSubviews moves them when the real width
  // differs.
  auto cell = nib.Root(std::make_shared<QVTAboutCell>(TableViewCellStyle::kDefault, "AboutCell"));
  cell->SetFrame({0, 0, kRowWidth, 60});
  View* content = cell->content_view();
  auto& image = nib.Outlet("imgView", cell->imgView, std::make_shared<ImageView>(Rect(15, 15, 30, 30)), content);
  image.SetContentMode(ContentMode::kScaleAspectFit);
  nib.Outlet("lblMsg", cell->lblMsg, RowLabel(Rect(58, 15, 220, 30), 16), content);
}

void AddDeviceCellRecipe(NibBuilder& nib) {
  auto cell = nib.Root(std::make_shared<QVTAddDeviceCell>(TableViewCellStyle::kDefault, "AddDeviceCell"));
  cell->SetFrame({0, 0, kRowWidth, 60});
  View* content = cell->content_view();
  auto& image = nib.Outlet("imgView", cell->imgView, std::make_shared<ImageView>(Rect(15, 15, 30, 30)), content);
  image.SetContentMode(ContentMode::kScaleAspectFit);
  nib.Outlet("lblMsg", cell->lblMsg, RowLabel(Rect(58, 15, 190, 30), 16), content);
  // The 34-point button at x 268 ends 18 points short of the 320-point row, the same margin
  // PinRight keeps at any width.
  auto& refresh = nib.Outlet("RefreshBtn", cell->RefreshBtn, std::make_shared<Button>(Rect(268, 13, 34, 34)), content);
  refresh.SetImage(ui::Image::Named("cell_refresh"));
}

void SearchDeviceCellRecipe(NibBuilder& nib) {
  auto cell = nib.Root(std::make_shared<QVTSearchDeviceCell>(TableViewCellStyle::kDefault, "SearchCell"));
  cell->SetFrame({0, 0, kRowWidth, 60});
  View* content = cell->content_view();
  auto& image =
      nib.Outlet("DeviceTypeImage", cell->DeviceTypeImage, std::make_shared<ImageView>(Rect(15, 10, 40, 40)), content);
  image.SetContentMode(ContentMode::kScaleAspectFit);
  nib.Outlet("DeviceTypeLabel", cell->DeviceTypeLabel, RowLabel(Rect(68, 8, 230, 22), 16), content);
  auto& did = nib.Outlet("DeviceIDLabel", cell->DeviceIDLabel, RowLabel(Rect(68, 31, 230, 20), 13), content);
  did.SetTextColor(Color::DarkGray());
}

void MailSwitchCellRecipe(NibBuilder& nib) {
  auto cell = nib.Root(std::make_shared<QVTMailSwitchCell>(TableViewCellStyle::kDefault, "SwitchCell"));
  cell->SetFrame({0, 0, kRowWidth, 50});
  View* content = cell->content_view();
  nib.Outlet("MailLabel", cell->MailLabel, RowLabel(Rect(15, 10, 190, 30), 16), content);
  nib.Outlet("MailSwitch", cell->MailSwitch, std::make_shared<Switch>(Rect(254, 9, 51, 31)), content);
}

void SceneModeCellRecipe(NibBuilder& nib) {
  auto cell = nib.Root(std::make_shared<QVTSceneModeCell>(TableViewCellStyle::kDefault, "ModeCell"));
  cell->SetFrame({0, 0, kRowWidth, 60});
  View* content = cell->content_view();
  auto& image = nib.Outlet("ModeImage", cell->ModeImage, std::make_shared<ImageView>(Rect(15, 10, 40, 40)), content);
  image.SetContentMode(ContentMode::kScaleAspectFit);
  nib.Outlet("ModeLabel", cell->ModeLabel, RowLabel(Rect(68, 15, 170, 30), 16), content);
  nib.Outlet("SettingButton", cell->SettingButton, std::make_shared<Button>(Rect(240, 13, 34, 34)), content);
  // The mark is drawn 14 points from the right end and the button 10 points left of the mark, the
  // same gaps LayoutSubviews keeps.
  auto& mark = nib.Outlet("SelectImage", cell->SelectImage, std::make_shared<ImageView>(Rect(284, 19, 22, 22)), content);
  mark.SetContentMode(ContentMode::kScaleAspectFit);
}

}  // namespace

void QVTAboutCell::AwakeFromNib() {
  TableViewCell::AwakeFromNib();
  // Set here rather than in the recipe, so it applies to the label the nib bound.
  lblMsg->SetAdjustsFontSizeToFitWidth(true);
}

void QVTSceneModeCell::AwakeFromNib() {
  TableViewCell::AwakeFromNib();
  ModeLabel->SetAdjustsFontSizeToFitWidth(true);
}

void QVTMailSwitchCell::AwakeFromNib() {
  TableViewCell::AwakeFromNib();
  MailLabel->SetAdjustsFontSizeToFitWidth(true);
}

namespace {
// Puts `right` `margin` points from the content's right end and stretches
// `left` up to it.
void PinRight(const TableViewCell& cell, View* left, View* right, double margin) {
  // Does nothing when either view is missing, for example a cell whose outlets were never bound.
  if (!left || !right) return;
  const Rect c = cell.content_view()->bounds();
  Rect r = right->frame();
  // With content 375 wide, margin 18 and a 34-point button, the button goes to x 323. A label
  // starting at 58 then gets 323 - 8 - 58 = 257 points, and its width never drops below zero.
  r.origin.x = c.width() - margin - r.width();
  right->SetFrame(r);
  Rect l = left->frame();
  l.size.width = std::max(0.0, r.MinX() - 8 - l.MinX());
  left->SetFrame(l);
  CentreVertically(cell, left);
  CentreVertically(cell, right);
}
}  // namespace

void QVTAboutCell::LayoutSubviews() {
  TableViewCell::LayoutSubviews();
  CentreVertically(*this, imgView.get());
  CentreVertically(*this, lblMsg.get());
}

void QVTAddDeviceCell::LayoutSubviews() {
  TableViewCell::LayoutSubviews();
  // This is checked at each layout, so showing or hiding the button takes effect at the next
  // layout pass.
  if (RefreshBtn && RefreshBtn->hidden() && lblMsg) {
    // Without its button (the four-view drawer) the text runs to the edge.
    Rect l = lblMsg->frame();
    l.size.width = std::max(0.0, content_view()->bounds().width() - 8 - l.MinX());
    lblMsg->SetFrame(l);
    CentreVertically(*this, lblMsg.get());
  } else {
    PinRight(*this, lblMsg.get(), RefreshBtn.get(), 18);
  }
  CentreVertically(*this, imgView.get());
}

void QVTMailSwitchCell::LayoutSubviews() {
  TableViewCell::LayoutSubviews();
  PinRight(*this, MailLabel.get(), MailSwitch.get(), 15);
}

void QVTSceneModeCell::LayoutSubviews() {
  TableViewCell::LayoutSubviews();
  // The mark at the right end, the button left of it, the name up to it.
  const double width = content_view()->bounds().width();
  Rect mark = SelectImage->frame();
  // At a 320-point width a 22-point mark lands at 320 - 14 - 22 = 284. The margin passed on is 320
  // - 284 + 10 = 46, so a 34-point button goes to 240 and the name from 68 gets 240 - 8 - 68 = 164
  // points.
  mark.origin.x = width - 14 - mark.width();
  SelectImage->SetFrame(mark);
  PinRight(*this, ModeLabel.get(), SettingButton.get(), width - mark.MinX() + 10);
  CentreVertically(*this, ModeImage.get());
  CentreVertically(*this, SelectImage.get());
}

MyQVTTableViewCell::MyQVTTableViewCell(TableViewCellStyle style, std::string reuse_identifier)
    : TableViewCell(style, std::move(reuse_identifier)) {
  View* content = content_view();
  imgView = std::make_shared<ImageView>(Rect(15, 15, 30, 30));
  imgView->SetContentMode(ContentMode::kScaleAspectFit);
  content->AddSubview(imgView);
  // Shrink-to-fit is set at construction, since a cell made in code has no AwakeFromNib step.
  lblMsg = RowLabel(Rect(58, 15, 190, 30), 16);
  lblMsg->SetAdjustsFontSizeToFitWidth(true);
  content->AddSubview(lblMsg);
  RefreshBtn = std::make_shared<Button>(Rect(268, 13, 34, 34));
  RefreshBtn->SetImage(ui::Image::Named("cell_refresh"));
  content->AddSubview(RefreshBtn);
}

void MyQVTTableViewCell::LayoutSubviews() {
  TableViewCell::LayoutSubviews();
  PinRight(*this, lblMsg.get(), RefreshBtn.get(), 18);
  CentreVertically(*this, imgView.get());
}

std::shared_ptr<QVTAddDeviceCell> QVTAddDeviceCell::FromNib() {
  // Registers first, so the nib name resolves even when RegisterSharedCellNibs was never called.
  RegisterSharedCellNibs();
  return Nib::Named(kNibName)->InstantiateFirst<QVTAddDeviceCell>();
}

void CentreVertically(const ui::TableViewCell& cell, ui::View* view) {
  if (!view) return;
  ui::Rect f = view->frame();
  // A 30-point view in a 60-point row gets y 15. A view taller than the row gets a negative y and
  // overhangs both edges.
  f.origin.y = (cell.content_view()->bounds().height() - f.height()) / 2;
  view->SetFrame(f);
}

void RegisterSharedCellNibs() {
  static std::once_flag once;
  // call_once runs the registration a single time even when several threads call at once; later
  // calls return without registering again.
  std::call_once(once, [] {
    Nib::Register(QVTAboutCell::kNibName, AboutCellRecipe);
    Nib::Register(QVTAddDeviceCell::kNibName, AddDeviceCellRecipe);
    Nib::Register(QVTSearchDeviceCell::kNibName, SearchDeviceCellRecipe);
    Nib::Register(QVTMailSwitchCell::kNibName, MailSwitchCellRecipe);
    Nib::Register(QVTSceneModeCell::kNibName, SceneModeCellRecipe);
  });
}

}  // namespace qvt
