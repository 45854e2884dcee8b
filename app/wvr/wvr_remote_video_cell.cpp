/*
 * Registers a nib recipe that builds the disk-record row in code and hooks each view to its public
 * outlet. The row has a 30-point picture at the left, a bold title line and a smaller grey line
 * beside it, and a right-aligned size label near the right end. The recipe lays out for kRowWidth;
 * LayoutSubviews then moves the size label to 12 points from the content view's right edge and
 * stretches both text labels to end 8 points before it.
 */
#include "app/wvr/wvr_remote_video_cell.h"

#include <algorithm>
#include <mutex>

#include "app/shell/theme.h"
#include "platform/ui/image.h"
#include "platform/ui/nib.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// Drawn for a 320-point row; LayoutSubviews keeps the size at the right end.
constexpr double kRowWidth = kCellLayoutWidth;
constexpr double kRowHeight = kListRowHeight;
// The size label's fixed width; LayoutSubviews keeps it and moves only its x.
constexpr double kSizeWidth = 80;

// Every label shrinks its text to fit its width instead of clipping it.
std::shared_ptr<Label> RowLabel(const Rect& frame, double size, bool bold, const Color& color) {
  auto label = std::make_shared<Label>(frame);
  label->SetFont(bold ? Font::BoldSystem(size) : Font::System(size));
  label->SetTextColor(color);
  label->SetAdjustsFontSizeToFitWidth(true);
  return label;
}

void RemoteVideoRecipe(NibBuilder& nib) {
  // The cell is made with the same reuse identifier the list registers the nib under.
  auto cell = nib.Root(std::make_shared<QVTWVRRemoteVideoCell>(TableViewCellStyle::kDefault,
                                                                QVTWVRRemoteVideoCell::kReuseIdentifier));
  cell->SetFrame({0, 0, kRowWidth, kRowHeight});
  View* content = cell->content_view();
  auto picture = std::make_shared<ImageView>(Rect(12, 15, 30, 30));
  picture->SetImage(ui::Image::Named("recorde"));
  nib.Outlet("QVTWVRRemoteImage", cell->QVTWVRRemoteImage, picture, content);
  nib.Outlet("QVTWVRRemoteTitleLabel", cell->QVTWVRRemoteTitleLabel,
             RowLabel({54, 8, 170, 22}, 15, true, Color::Black()), content);
  nib.Outlet("QVTWVRRemoteDeviceLabel", cell->QVTWVRRemoteDeviceLabel,
             RowLabel({54, 32, 170, 20}, 14, false, Color::DarkGray()), content);
  // Starts 12 points from the right of the design width; LayoutSubviews re-places it for the real
  // width.
  auto size = RowLabel({kRowWidth - kSizeWidth - 12, 20, kSizeWidth, 20}, 14, false, Color::DarkGray());
  size->SetTextAlignment(TextAlignment::kRight);
  nib.Outlet("QVTWVRRemoteSizeLabel", cell->QVTWVRRemoteSizeLabel, size, content);
}

}  // namespace

void QVTWVRRemoteVideoCell::RegisterNib() {
  static std::once_flag once;
  // call_once keeps registration to one time even when several threads call this.
  std::call_once(once, [] { Nib::Register(kNibName, RemoteVideoRecipe); });
}

void QVTWVRRemoteVideoCell::LayoutSubviews() {
  TableViewCell::LayoutSubviews();
  const double width = content_view()->bounds().width();
  Rect size = QVTWVRRemoteSizeLabel->frame();
  // Clamped at 0 so a very narrow content view doesn't push the label off the left edge.
  size.origin.x = std::max(0.0, width - size.width() - 12);
  QVTWVRRemoteSizeLabel->SetFrame(size);
  for (Label* label : {QVTWVRRemoteTitleLabel.get(), QVTWVRRemoteDeviceLabel.get()}) {
    Rect f = label->frame();
    // Example: a 375-point content view puts the 80-point size label at x 283, so the title at x
    // 54 gets 283 - 8 - 54 = 221 points.
    f.size.width = std::max(0.0, size.MinX() - 8 - f.MinX());
    label->SetFrame(f);
  }
}

}  // namespace qvt
