/*
 * Builds the settings cells' layouts in code and lays them out again at run time. Each recipe
 * makes a root cell of its type at the layout width, then adds labels, text fields or a button to
 * its content view as named outlets. RegisterSettingsCellNibs registers every recipe under its
 * cell's nib name, so a table can later make the cells by name. Each cell's AwakeFromNib runs its
 * base class's version first and then lets its labels shrink their text to fit. Its LayoutSubviews
 * runs the base layout, centres the label and stretches the field or value to the content's right
 * margin, so a recipe's widths only set where each view starts.
 */
#include "app/kit/settings_cells.h"

#include <algorithm>
#include <mutex>

#include "app/shell/shared_cells.h"
#include "app/shell/theme.h"
#include "platform/ui/nib.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// Recipe frames are laid out against this width; LayoutSubviews later fits the views to the real
// content width.
constexpr double kRowWidth = kCellLayoutWidth;
constexpr double kRowHeight = kListRowHeight;
constexpr double kMargin = kCellMargin;

// A black system-font label at 16 points unless `size` is given; the status, zone and Wi-Fi detail
// labels pass 15 or 14.
std::shared_ptr<Label> TextLabel(Rect frame, double size = 16) {
  auto label = std::make_shared<Label>(frame);
  label->SetFont(Font::System(size));
  label->SetTextColor(Color::Black());
  return label;
}

// A rounded-rect text field in the callout font, used by every field-row recipe.
std::shared_ptr<TextField> Field(Rect frame) {
  auto field = std::make_shared<TextField>(frame);
  field->SetFont(Font::System(kCalloutFontSize));
  field->SetBorderStyle(TextBorderStyle::kRoundedRect);
  return field;
}

// Makes the nib's root cell and frames it at the layout width. The nib name also goes into the
// cell, as the form does when it builds a cell itself. The height defaults to the list row height;
// the Wi-Fi cell passes 90.
template <class Cell>
std::shared_ptr<Cell> Root(NibBuilder& nib, double height = kRowHeight) {
  auto cell = nib.Root(std::make_shared<Cell>(TableViewCellStyle::kDefault, Cell::kNibName));
  cell->SetFrame({0, 0, kRowWidth, height});
  return cell;
}

// Stretches `view` to `margin` points from the content's right end and
// centres it in the row.
void StretchRight(const TableViewCell& cell, View* view, double margin = kMargin) {
  // A cell whose outlet is missing keeps its layout unchanged.
  if (!view) return;
  Rect f = view->frame();
  // The width runs from the view's left edge to `margin` short of the content's right end.
  // Example: a button at x 20 in 320-point content with margin 20 gets 320 - 20 - 20 = 280. It is
  // clamped at 0, so narrow content never gives a negative width.
  f.size.width = std::max(0.0, cell.content_view()->bounds().width() - margin - f.MinX());
  view->SetFrame(f);
  CentreVertically(cell, view);
}

// Only the field or value view is stretched; the label keeps its recipe width and is only centred.
void LayoutLabelAndField(const TableViewCell& cell, View* label, View* field) {
  CentreVertically(cell, label);
  StretchRight(cell, field);
}

void PassWordRecipe(NibBuilder& nib) {
  auto cell = Root<QVTPassWordSetUpCell>(nib);
  View* content = cell->content_view();
  // The label sits at the margin; the field starts at x 120, clear of the 100-point label.
  nib.Outlet("PassWordLabel", cell->PassWordLabel, TextLabel(Rect(kMargin, 15, 100, 30)), content);
  nib.Outlet("PassWordTextField", cell->PassWordTextField, Field(Rect(120, 13, 185, 34)), content);
}

void UserNameRecipe(NibBuilder& nib) {
  auto cell = Root<QVTUserNameSetUpCell>(nib);
  View* content = cell->content_view();
  nib.Outlet("UserNameLabel", cell->UserNameLabel, TextLabel(Rect(kMargin, 15, 100, 30)), content);
  nib.Outlet("UserNameTextField", cell->UserNameTextField, Field(Rect(120, 13, 185, 34)), content);
}

void MailFieldRecipe(NibBuilder& nib) {
  auto cell = Root<QVTMailFieldCell>(nib);
  View* content = cell->content_view();
  nib.Outlet("MailLabel", cell->MailLabel, TextLabel(Rect(kMargin, 15, 100, 30)), content);
  nib.Outlet("MailTextField", cell->MailTextField, Field(Rect(120, 13, 185, 34)), content);
}

void MailSelectedRecipe(NibBuilder& nib) {
  auto cell = Root<QVTMailSelectedCell>(nib);
  View* content = cell->content_view();
  nib.Outlet("MailLabel", cell->MailLabel, TextLabel(Rect(kMargin, 15, 110, 30)), content);
  // The reference Outlet returns lets the recipe style the value label once it is in place.
  auto& value = nib.Outlet("MailSelectedLabel", cell->MailSelectedLabel, TextLabel(Rect(130, 15, 175, 30)), content);
  value.SetTextColor(Color::DarkGray());
  value.SetTextAlignment(TextAlignment::kRight);
}

void SDCardStatusRecipe(NibBuilder& nib) {
  auto cell = Root<QVTSDCardStatusCell>(nib);
  View* content = cell->content_view();
  nib.Outlet("TitleLabel", cell->TitleLabel, TextLabel(Rect(kMargin, 5, 125, 50)), content);
  auto& status = nib.Outlet("StatusLabel", cell->StatusLabel, TextLabel(Rect(145, 5, 160, 50), 15), content);
  status.SetTextColor(Color::DarkGray());
  status.SetTextAlignment(TextAlignment::kRight);
}

void TimeZoneRecipe(NibBuilder& nib) {
  auto cell = Root<QVTTimeZoneCell>(nib);
  View* content = cell->content_view();
  nib.Outlet("QVTTitleLabel", cell->QVTTitleLabel, TextLabel(Rect(kMargin, 15, 95, 30)), content);
  // Zero lines lets the zone text wrap inside the 50-point-high frame.
  auto& zone = nib.Outlet("QVTTimeZoneLabel", cell->QVTTimeZoneLabel, TextLabel(Rect(115, 5, 190, 50), 14), content);
  zone.SetTextColor(Color::DarkGray());
  zone.SetTextAlignment(TextAlignment::kRight);
  zone.SetNumberOfLines(0);
  // The longest zones ("Brussels, Paris, Berlin, ...") take three lines.
  ShrinkToFit(zone);
}

void TimeButtonRecipe(NibBuilder& nib) {
  auto cell = Root<QVTTimeButtonCell>(nib);
  // The recipe frame leaves 20 points on each side, the same margin
  // QVTTimeButtonCell::LayoutSubviews keeps.
  auto& button = nib.Outlet("TimeButton", cell->TimeButton,
                            std::make_shared<Button>(ButtonType::kCustom, Rect(20, 10, 280, 40)), cell->content_view());
  button.SetBackgroundColor(AppBlue());
  button.SetTitleColor(Color::White());
  // The white title turns green while the button is pressed.
  button.SetTitleColor(AppGreen(), ControlStates::kHighlighted);
  button.title_label().SetFont(Font::BoldSystem(kCalloutFontSize));
}

void WifiRecipe(NibBuilder& nib) {
  // At 90 points the name takes the top line, and the security and signal labels share the line
  // below.
  auto cell = Root<QVTWIFICell>(nib, 90);
  View* content = cell->content_view();
  auto& name = nib.Outlet("WIFINameLabel", cell->WIFINameLabel, TextLabel(Rect(kMargin, 14, 290, 28)), content);
  name.SetFont(Font::BoldSystem(kBodyFontSize));
  auto& safety = nib.Outlet("WIFISafetyLabel", cell->WIFISafetyLabel, TextLabel(Rect(kMargin, 50, 140, 24), 14), content);
  safety.SetTextColor(Color::DarkGray());
  auto& signal = nib.Outlet("WIFISignalLabel", cell->WIFISignalLabel, TextLabel(Rect(160, 50, 145, 24), 14), content);
  signal.SetTextColor(Color::DarkGray());
  signal.SetTextAlignment(TextAlignment::kRight);
}

}  // namespace

void QVTPassWordSetUpCell::AwakeFromNib() {
  // The base class sets up first; only then is the label made to shrink its text.
  QVTFieldRowCell::AwakeFromNib();
  PassWordLabel->SetAdjustsFontSizeToFitWidth(true);
}
void QVTPassWordSetUpCell::LayoutSubviews() {
  QVTFieldRowCell::LayoutSubviews();
  LayoutLabelAndField(*this, PassWordLabel.get(), PassWordTextField.get());
}

void QVTUserNameSetUpCell::AwakeFromNib() {
  QVTFieldRowCell::AwakeFromNib();
  UserNameLabel->SetAdjustsFontSizeToFitWidth(true);
}
void QVTUserNameSetUpCell::LayoutSubviews() {
  QVTFieldRowCell::LayoutSubviews();
  LayoutLabelAndField(*this, UserNameLabel.get(), UserNameTextField.get());
}

void QVTMailFieldCell::AwakeFromNib() {
  QVTFieldRowCell::AwakeFromNib();
  MailLabel->SetAdjustsFontSizeToFitWidth(true);
}
void QVTMailFieldCell::LayoutSubviews() {
  QVTFieldRowCell::LayoutSubviews();
  LayoutLabelAndField(*this, MailLabel.get(), MailTextField.get());
}

void QVTMailSelectedCell::AwakeFromNib() {
  QVTValueRowCell::AwakeFromNib();
  MailLabel->SetAdjustsFontSizeToFitWidth(true);
  MailSelectedLabel->SetAdjustsFontSizeToFitWidth(true);
}
void QVTMailSelectedCell::LayoutSubviews() {
  QVTValueRowCell::LayoutSubviews();
  LayoutLabelAndField(*this, MailLabel.get(), MailSelectedLabel.get());
}

void QVTSDCardStatusCell::AwakeFromNib() {
  QVTValueRowCell::AwakeFromNib();
  // Both labels wrap and shrink, so a long title or status stays inside the row.
  for (Label* label : {TitleLabel.get(), StatusLabel.get()}) {
    label->SetAdjustsFontSizeToFitWidth(true);
    label->SetNumberOfLines(0);
  }
}
void QVTSDCardStatusCell::LayoutSubviews() {
  QVTValueRowCell::LayoutSubviews();
  LayoutLabelAndField(*this, TitleLabel.get(), StatusLabel.get());
}

void QVTTimeZoneCell::AwakeFromNib() {
  QVTValueRowCell::AwakeFromNib();
  QVTTitleLabel->SetAdjustsFontSizeToFitWidth(true);
}
void QVTTimeZoneCell::LayoutSubviews() {
  QVTValueRowCell::LayoutSubviews();
  LayoutLabelAndField(*this, QVTTitleLabel.get(), QVTTimeZoneLabel.get());
}

// Uses the plain cell layout, with a 20-point margin instead of kMargin to match the recipe.
void QVTTimeButtonCell::LayoutSubviews() {
  TableViewCell::LayoutSubviews();
  StretchRight(*this, TimeButton.get(), 20);
}

// Takes any cell, so it fits a row's Dress hook. Any other cell type, or a cell without a button,
// is left as it is.
void QVTTimeButtonCell::Rounded(TableViewCell& cell) {
  auto* c = dynamic_cast<QVTTimeButtonCell*>(&cell);
  if (!c || !c->TimeButton) return;
  c->TimeButton->SetCornerRadius(10);
  c->TimeButton->SetBorderWidth(1);
  c->TimeButton->SetBorderColor(Color::Blue());
}

void QVTWIFICell::LayoutSubviews() {
  TableViewCell::LayoutSubviews();
  const double width = content_view()->bounds().width();
  Rect name = WIFINameLabel->frame();
  // The name stretches to the right margin from wherever it starts.
  name.size.width = std::max(0.0, width - kMargin - name.MinX());
  WIFINameLabel->SetFrame(name);
  Rect signal = WIFISignalLabel->frame();
  // The signal label keeps its width and is pinned to the right margin. Example: in 320-point
  // content with a 15-point margin, a 145-wide label goes to x 160.
  signal.origin.x = width - kMargin - signal.width();
  WIFISignalLabel->SetFrame(signal);
}

void RegisterSettingsCellNibs() {
  // SetUpTable calls this for every form, so call_once registers the recipes only on the first
  // call, even if that call comes from several threads.
  static std::once_flag once;
  std::call_once(once, [] {
    Nib::Register(QVTPassWordSetUpCell::kNibName, PassWordRecipe);
    Nib::Register(QVTUserNameSetUpCell::kNibName, UserNameRecipe);
    Nib::Register(QVTMailFieldCell::kNibName, MailFieldRecipe);
    Nib::Register(QVTMailSelectedCell::kNibName, MailSelectedRecipe);
    Nib::Register(QVTSDCardStatusCell::kNibName, SDCardStatusRecipe);
    Nib::Register(QVTTimeZoneCell::kNibName, TimeZoneRecipe);
    Nib::Register(QVTTimeButtonCell::kNibName, TimeButtonRecipe);
    Nib::Register(QVTWIFICell::kNibName, WifiRecipe);
  });
}

}  // namespace qvt
