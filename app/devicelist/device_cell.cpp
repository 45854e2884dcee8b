/*
 * Builds the device list's row cell from a registered recipe and lays out its four action buttons
 * from the right edge. The recipe places snapshot, type icon, name, status, buttons and a warning
 * label at fixed frames in a 320-point row. On each layout, LayoutSubviews recomputes the button
 * frames from which buttons are hidden. It then narrows the status and warning to end 6 points
 * before the leftmost visible button. FromNib registers the recipe before instantiating it.
 */
#include "app/devicelist/device_cell.h"

#include <algorithm>
#include <mutex>

#include "app/shell/theme.h"
#include "platform/ui/nib.h"

namespace qvt {

using namespace qvt::ui;

namespace {

constexpr double kButton = 30;
constexpr double kButtonGap = 6;
// With all four buttons on show (an alarm camera with a weak login) they
// stand closer, so the warning beside them keeps room for its words.
constexpr double kCompactButton = 26;
constexpr double kCompactButtonGap = 4;
constexpr double kRightMargin = 10;
constexpr double kButtonTop = 34;
constexpr double kTextLeft = 96;

std::shared_ptr<Label> RowLabel(Rect frame, Font font, Color color) {
  auto label = std::make_shared<Label>(frame);
  label->SetFont(font);
  label->SetTextColor(color);
  label->SetBackgroundColor(Color::Clear());
  return label;
}

void DeviceCellRecipe(NibBuilder& nib) {
  // The cell is built 320 wide; LayoutSubviews fits the buttons and labels to the real width.
  auto cell = nib.Root(std::make_shared<QVTDeviceCell>(TableViewCellStyle::kDefault, "DeviceListCellIdentity"));
  cell->SetFrame({0, 0, 320, QVTDeviceCell::kRowHeight});
  View* content = cell->content_view();
  auto& snapshot =
      nib.Outlet("imgSnapshot", cell->imgSnapshot, std::make_shared<ImageView>(Rect(8, 5, 80, 60)), content);
  snapshot.SetContentMode(ContentMode::kScaleAspectFill);
  snapshot.SetClipsToBounds(true);
  snapshot.SetCornerRadius(3);
  auto& type = nib.Outlet("imgDeviceType", cell->imgDeviceType,
                          std::make_shared<ImageView>(Rect(kTextLeft, 8, 20, 20)), content);
  type.SetContentMode(ContentMode::kScaleAspectFit);
  nib.Outlet("lbDeviceName", cell->lbDeviceName,
             RowLabel(Rect(kTextLeft + 26, 6, 320 - kTextLeft - 26 - kRightMargin, 24), Font::BoldSystem(16),
                      Color::Black()),
             content);
  nib.Outlet("lbStatus", cell->lbStatus, RowLabel(Rect(kTextLeft, 32, 120, 18), Font::System(13), Color::DarkGray()),
             content);
  nib.Outlet("lbAlarmIPCBtn", cell->lbAlarmIPCBtn, std::make_shared<Button>(Rect(0, kButtonTop, kButton, kButton)),
             content);
  nib.Outlet("lbPartsManBtn", cell->lbPartsManBtn, std::make_shared<Button>(Rect(0, kButtonTop, kButton, kButton)),
             content);
  nib.Outlet("lbSetBtn", cell->lbSetBtn, std::make_shared<Button>(Rect(0, kButtonTop, kButton, kButton)), content);
  nib.Outlet("lbUserBtn", cell->lbUserBtn, std::make_shared<Button>(Rect(0, kButtonTop, kButton, kButton)), content);
  nib.Outlet("passwordToast", cell->passwordToast,
             RowLabel(Rect(kTextLeft, 50, 120, 16), Font::System(12), Color::RGB(224, 70, 60)), content);
}

}  // namespace

void RegisterDeviceCellNib() {
  static std::once_flag once;
  std::call_once(once, [] { Nib::Register(QVTDeviceCell::kNibName, DeviceCellRecipe); });
}

// Registration comes first so Nib::Named finds the recipe.
std::shared_ptr<QVTDeviceCell> QVTDeviceCell::FromNib() {
  RegisterDeviceCellNib();
  return Nib::Named(kNibName)->InstantiateFirst<QVTDeviceCell>();
}

void QVTDeviceCell::AwakeFromNib() {
  TableViewCell::AwakeFromNib();
  // The name shrinks its text to fit; the status and the warning, which end
  // at the buttons, too.
  ShrinkToFit(*lbDeviceName);
  ShrinkToFit(*lbStatus);
  ShrinkToFit(*passwordToast);
}

void QVTDeviceCell::LayoutSubviews() {
  TableViewCell::LayoutSubviews();
  const Rect content = content_view()->bounds();
  // Compact only when the arm, accessory and user buttons all show; the settings button is not
  // checked.
  const bool compact = !lbAlarmIPCBtn->hidden() && !lbPartsManBtn->hidden() && !lbUserBtn->hidden();
  const double side = compact ? kCompactButton : kButton;
  const double gap = compact ? kCompactButtonGap : kButtonGap;
  // Buttons sit at kButtonTop unless a short row lifts them to leave 4 points below, and compact
  // buttons are centred in the 30-point slot. A 60-point row gives min(34, 26) = 26, plus 2 when
  // compact.
  const double top = std::min(kButtonTop, std::max(0.0, content.height() - kButton - 4)) + (kButton - side) / 2;
  // Slots from the right end: settings, accessories, arm, warning.
  auto slot = [&](int n) {
    // Slot n counts leftward from the margin: in a 320-point row, normal slots start at x 280,
    // 244, 208 and 172.
    return Rect(content.width() - kRightMargin - side - n * (side + gap), top, side, side);
  };
  lbSetBtn->SetFrame(slot(0));
  lbPartsManBtn->SetFrame(slot(1));
  Rect arm = slot(2);
  const ui::Image level = lbAlarmIPCBtn->BackgroundImageForState(ControlStates::kNormal);
  // A wider-than-tall arm image keeps its aspect: a 40×20 image in a 30-point slot gets height 15,
  // dropped 7.5 points.
  if (level.size().width > level.size().height && level.size().height > 0) {
    const double height = side * level.size().height / level.size().width;
    arm = Rect(arm.MinX(), arm.MinY() + (side - height) / 2, side, height);
  }
  lbAlarmIPCBtn->SetFrame(arm);
  const bool alone = lbAlarmIPCBtn->hidden() && lbPartsManBtn->hidden();
  // The user button takes the arm's slot when arm and accessories are both hidden.
  lbUserBtn->SetFrame(alone ? slot(2) : slot(3));

  double right = content.width() - kRightMargin;
  // right ends at the leftmost visible button's x, or at the margin when none shows.
  for (const auto& button : {lbSetBtn, lbPartsManBtn, lbAlarmIPCBtn, lbUserBtn}) {
    if (!button->hidden()) right = std::min(right, button->frame().MinX());
  }
  for (const auto& label : {lbStatus, passwordToast}) {
    Rect f = label->frame();
    // Both labels end 6 points before that edge, clamped at 0: right 172 with the label at x 96
    // gives width 70.
    f.size.width = std::max(0.0, right - 6 - f.MinX());
    label->SetFrame(f);
  }
}

}  // namespace qvt
