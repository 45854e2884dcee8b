/*
 * Registers layout recipes for the three WVR cells under their nib names and adjusts the info cell
 * after it loads. Each recipe builds its cell at the list row's size and wires its labels and
 * pictures into the cell's outlets inside the content view. On each layout, the info cell
 * re-centres both labels vertically and stretches the value to the row's right margin.
 */
#include "app/wvr/wvr_cells.h"

#include <algorithm>
#include <mutex>

#include "app/shell/theme.h"
#include "platform/ui/nib.h"

namespace qvt {

using namespace qvt::ui;

namespace {

constexpr double kRowWidth = kCellLayoutWidth;
constexpr double kRowHeight = kListRowHeight;
constexpr double kMargin = kCellMargin;
// The value label starts 10 points past this width, at kMargin + 140, so the two labels never
// overlap at the recipe's size.
constexpr double kTitleWidth = 130;

void InfoRecipe(NibBuilder& nib) {
  auto cell = nib.Root(std::make_shared<QVTWVRInfoCell>(TableViewCellStyle::kDefault, QVTWVRInfoCell::kNibName));
  cell->SetFrame({0, 0, kRowWidth, kRowHeight});
  View* content = cell->content_view();
  auto title = std::make_shared<Label>(Rect(kMargin, 15, kTitleWidth, 30));
  title->SetFont(Font::System(kCalloutFontSize));
  title->SetTextColor(Color::Black());
  nib.Outlet("QVTWVRTitleLabel", cell->QVTWVRTitleLabel, title, content);
  auto value = std::make_shared<Label>(Rect(kMargin + kTitleWidth + 10, 15, 150, 30));
  value->SetFont(Font::System(kSubheadFontSize));
  value->SetTextColor(Color::DarkGray());
  value->SetTextAlignment(TextAlignment::kRight);
  nib.Outlet("QVTWVRInfoLabel", cell->QVTWVRInfoLabel, value, content);
}

constexpr double kPictureSize = 20;
// Text starts 15 points right of the picture, so the camera cell's title and subtitle share one
// left edge with the parts cell's title.
constexpr double kTextLeft = kMargin + kPictureSize + 15;

void CameraRecipe(NibBuilder& nib) {
  auto cell = nib.Root(std::make_shared<QVTWVRCameraCell>(TableViewCellStyle::kDefault, QVTWVRCameraCell::kIdentifier));
  cell->SetFrame({0, 0, kRowWidth, kRowHeight});
  View* content = cell->content_view();
  // The picture is centred vertically within the recipe's row height: (kRowHeight − 20) / 2 from
  // the top.
  nib.Outlet("WVRHeaderImage", cell->WVRHeaderImage,
             std::make_shared<ImageView>(Rect(kMargin, (kRowHeight - kPictureSize) / 2, kPictureSize, kPictureSize)),
             content);
  auto title = std::make_shared<Label>(Rect(kTextLeft, 9, kRowWidth - kTextLeft - kMargin, 22));
  title->SetFont(Font::System(kCalloutFontSize));
  title->SetTextColor(Color::Black());
  nib.Outlet("WVRHeaderTitle", cell->WVRHeaderTitle, title, content);
  auto subtitle = std::make_shared<Label>(Rect(kTextLeft, 32, kRowWidth - kTextLeft - kMargin, 18));
  subtitle->SetFont(Font::System(kFootnoteFontSize));
  subtitle->SetTextColor(Color::DarkGray());
  nib.Outlet("WVRSubtitle", cell->WVRSubtitle, subtitle, content);
}

void PartsRecipe(NibBuilder& nib) {
  auto cell = nib.Root(
      std::make_shared<QVTWVRPartsManagerCell>(TableViewCellStyle::kDefault, QVTWVRPartsManagerCell::kIdentifier));
  cell->SetFrame({0, 0, kRowWidth, kRowHeight});
  View* content = cell->content_view();
  nib.Outlet("WVRPartsImage", cell->WVRPartsImage,
             std::make_shared<ImageView>(Rect(kMargin, (kRowHeight - kPictureSize) / 2, kPictureSize, kPictureSize)),
             content);
  auto title = std::make_shared<Label>(Rect(kTextLeft, 15, kRowWidth - kTextLeft - kMargin, 30));
  title->SetFont(Font::System(kCalloutFontSize));
  title->SetTextColor(Color::Black());
  nib.Outlet("WVRPartsTitle", cell->WVRPartsTitle, title, content);
}

}  // namespace

void RegisterWVRCellNibs() {
  // Later calls do nothing, so any screen can call this before its tables load these cells.
  static std::once_flag once;
  std::call_once(once, [] {
    Nib::Register(QVTWVRInfoCell::kNibName, InfoRecipe);
    Nib::Register(QVTWVRCameraCell::kNibName, CameraRecipe);
    Nib::Register(QVTWVRPartsManagerCell::kNibName, PartsRecipe);
  });
}

void QVTWVRInfoCell::AwakeFromNib() {
  // The base class setup runs first; then both labels shrink their font instead of truncating when
  // the text is wider than the frame.
  QVTValueRowCell::AwakeFromNib();
  QVTWVRTitleLabel->SetAdjustsFontSizeToFitWidth(true);
  QVTWVRInfoLabel->SetAdjustsFontSizeToFitWidth(true);
}

void QVTWVRInfoCell::LayoutSubviews() {
  QVTValueRowCell::LayoutSubviews();
  // The value keeps its distance from the row's right end; both stay
  // centred in rows of any height.
  const Rect content = content_view()->bounds();
  for (Label* label : {QVTWVRTitleLabel.get(), QVTWVRInfoLabel.get()}) {
    Rect f = label->frame();
    // Centred in rows of any height: a 60-point row with a 30-point label gives y = 15.
    f.origin.y = (content.height() - f.height()) / 2;
    // Only the value label is resized. Its width runs from its own left edge to kMargin short of
    // the content's right end, clamped at zero for very narrow rows.
    if (label == QVTWVRInfoLabel.get()) f.size.width = std::max(0.0, content.width() - kMargin - f.MinX());
    label->SetFrame(f);
  }
}

}  // namespace qvt
