/*
 * Builds three onboarding pieces. The field row's layout comes from a nib recipe registered once
 * by name; its AwakeFromNib shrinks the title to fit, and LayoutSubviews pins the help button to
 * the right and stretches the field up to it. QVTNotesView::NotesWith fills the view with a tagged
 * container holding a backdrop, a card and a drawing of a sample label, and a tap on the container
 * asks the delegate to close it. The shake controller sizes its view to the screen width, becomes
 * first responder once shown, and on a finished shake vibrates and asks its delegate to search.
 */
#include "app/shell/onboarding_views.h"

#include <algorithm>
#include <mutex>

#include "app/shell/theme.h"
#include "base/log.h"
#include "platform/ui/application.h"
#include "platform/ui/gestures.h"
#include "platform/ui/image.h"
#include "platform/ui/localization.h"
#include "platform/ui/nib.h"
#include "platform/ui/sound.h"

namespace qvt {

using namespace qvt::ui;

namespace {

constexpr double kCellWidth = kCellLayoutWidth;

std::shared_ptr<Label> CellLabel(Rect frame, double size) {
  auto label = std::make_shared<Label>(frame);
  label->SetFont(Font::System(size));
  label->SetTextColor(Color::Black());
  return label;
}

void InputDeviceInfoCellRecipe(NibBuilder& nib) {
  auto cell = nib.Root(std::make_shared<QVTInputDeviceInfoCell>(TableViewCellStyle::kDefault,
                                                                "TextFieldCell"));
  // The nib frames are only the starting layout. LayoutSubviews moves the button and the field to
  // fit the real row width.
  cell->SetFrame({0, 0, kCellWidth, 60});
  View* content = cell->content_view();
  auto& icon = nib.Outlet("DeviceImage", cell->DeviceImage, std::make_shared<ImageView>(Rect(12, 17, 26, 26)), content);
  icon.SetContentMode(ContentMode::kScaleAspectFit);
  // The title column holds two short words ("Host address"; "Network name"
  // a little smaller), the field a hint of three ("Enter the user name").
  nib.Outlet("DeviceLabel", cell->DeviceLabel, CellLabel(Rect(44, 15, 90, 30), 15), content);
  auto& field = nib.Outlet("DeviceTextField", cell->DeviceTextField,
                           std::make_shared<TextField>(Rect(138, 13, 136, 34)), content);
  field.SetFont(Font::System(kSubheadFontSize));
  field.SetBorderStyle(TextBorderStyle::kNone);
  field.SetClearButtonMode(FieldViewMode::kWhileEditing);
  nib.Outlet("AccessoryBtn", cell->AccessoryBtn, std::make_shared<Button>(ButtonType::kCustom, Rect(280, 15, 30, 30)),
             content);
}

}  // namespace

void RegisterInputDeviceInfoCellNib() {
  static std::once_flag once;
  // call_once keeps repeated calls from registering the recipe twice.
  std::call_once(once, [] { Nib::Register(QVTInputDeviceInfoCell::kNibName, InputDeviceInfoCellRecipe); });
}

// ---------------------------------------------------------------- field row

void QVTInputDeviceInfoCell::AwakeFromNib() {
  TableViewCell::AwakeFromNib();
  ShrinkToFit(*DeviceLabel);
}

void QVTInputDeviceInfoCell::LayoutSubviews() {
  TableViewCell::LayoutSubviews();
  // The help button keeps to the right end; the field takes the width up to it.
  const Rect c = content_view()->bounds();
  Rect button = AccessoryBtn->frame();
  // Example: in a 320-wide content view the 30-wide button goes to x 280, 10 from the right edge.
  // The field starting at 138 then gets width 280 - 6 - 138 = 136, which is its nib width.
  button.origin.x = c.width() - 10 - button.width();
  button.origin.y = (c.height() - button.height()) / 2;
  AccessoryBtn->SetFrame(button);
  Rect field = DeviceTextField->frame();
  field.size.width = std::max(0.0, button.MinX() - 6 - field.MinX());
  field.origin.y = (c.height() - field.height()) / 2;
  DeviceTextField->SetFrame(field);
}

// ---------------------------------------------------------------- hint overlay

void QVTNotesView::NotesWith(const std::string& title, const std::string& content) {
  const Rect b = bounds();
  // The tap recognizer goes on this full-size container, so a tap anywhere on the hint closes it.
  auto container = std::make_shared<View>(b);
  container->SetTag(kContainerTag);
  container->SetBackgroundColor(Color::Clear());
  AddSubview(container);

  auto backdrop = std::make_shared<View>(b);
  backdrop->SetBackgroundColor(Color::Black());
  backdrop->SetAlpha(0.8);
  container->AddSubview(backdrop);

  const ui::Image card_picture = ui::Image::Named("notes_bg");
  // The 210 by 220 card is centred in the view. On a 320 by 480 view it sits at x 55, y 130.
  auto card = std::make_shared<ImageView>(Rect((b.width() - 210) / 2, (b.height() - 220) / 2, 210, 220));
  card->SetImage(card_picture);
  container->AddSubview(card);

  auto title_label = std::make_shared<Label>(Rect(15, 6, 180, 20));
  title_label->SetText(title);
  title_label->SetFont(Font::BoldSystem(kSmallFontSize));
  title_label->SetTextColor(Color::Black());
  title_label->SetBackgroundColor(Color::White());
  title_label->SetAdjustsFontSizeToFitWidth(true);
  card->AddSubview(title_label);

  // Each block is placed from the previous one's bottom edge. The title ends at 26, so the text
  // runs from 41 to 111 and the ID bar starts at 115.
  auto content_label = std::make_shared<Label>(Rect(15, title_label->frame().MaxY() + 15, 180, 70));
  content_label->SetText(content);
  content_label->SetFont(Font::BoldSystem(kFootnoteFontSize));
  content_label->SetTextColor(Color::Black());
  content_label->SetNumberOfLines(0);
  card->AddSubview(content_label);

  // The device's label as printed on it.
  const double label_top = content_label->frame().MaxY() + 4;
  auto long_bar = std::make_shared<ImageView>(Rect(15, label_top, 180, 22));
  long_bar->SetImage(ui::Image::Named("notes_bar_l"));
  card->AddSubview(long_bar);
  auto id_text = std::make_shared<Label>(Rect(4, 0, 172, 22));
  id_text->SetText(std::string("ID:") + kSampleDeviceID);
  id_text->SetFont(Font::BoldSystem(kSmallFontSize));
  id_text->SetAdjustsFontSizeToFitWidth(true);
  long_bar->AddSubview(id_text);

  auto code = std::make_shared<ImageView>(Rect(15, long_bar->frame().MaxY() + 4, 70, 70));
  code->SetImage(ui::Image::Named("notes_codebar"));
  card->AddSubview(code);
  const char* bar_texts[] = {"User:admin", "Pwd:none"};
  // The two short bars beside the code start 2 below its top and step down by 25, and the power
  // line takes the next step. With the code at y 141, the bars sit at 143 and 168 and the power
  // line at 193.
  double bar_y = code->frame().MinY() + 2;
  for (const char* text : bar_texts) {
    auto bar = std::make_shared<ImageView>(Rect(code->frame().MaxX() + 8, bar_y, 102, 20));
    bar->SetImage(ui::Image::Named("notes_bar_s"));
    card->AddSubview(bar);
    auto bar_label = std::make_shared<Label>(Rect(4, 0, 96, 20));
    bar_label->SetText(text);
    bar_label->SetFont(Font::BoldSystem(kSmallFontSize));
    bar_label->SetAdjustsFontSizeToFitWidth(true);
    bar->AddSubview(bar_label);
    bar_y += 25;
  }
  auto power = std::make_shared<Label>(Rect(code->frame().MaxX() + 8, bar_y, 102, 20));
  power->SetText("DC:5V 2000mA");
  power->SetFont(Font::BoldSystem(kSmallFontSize));
  power->SetAdjustsFontSizeToFitWidth(true);
  card->AddSubview(power);

  auto tap = std::make_shared<TapGestureRecognizer>();
  tap->AddTarget(this, [this](GestureRecognizer& g) {
    // Only a recognized tap closes the hint; every other gesture state is ignored.
    if (g.state() == kGestureRecognized) TapGesture();
  });
  container->AddGestureRecognizer(tap);
}

void QVTNotesView::TapGesture() {
  // When delegate_ yields no delegate, the tap does nothing.
  if (QVTNotesViewDelegate* d = delegate_.get()) d->CloseNotesView();
}

// ---------------------------------------------------------------- shake

void QVTYaoYiYaoController::ViewDidLoad() {
  ViewController::ViewDidLoad();
  View& root = *view();
  const double width = screen_.bounds().width();
  // The view is as wide as the screen and fixed at kViewHeight, whatever frame it had before.
  root.SetFrame(Rect(0, 0, width, kViewHeight));
  root.SetBackgroundColor(Color::White());
  const ui::Image picture = ui::Image::Named("yyy");
  shake_image_ = std::make_shared<ImageView>(Rect(Point{0, 0}, picture.size()));
  shake_image_->SetImage(picture);
  shake_image_->SetContentMode(ContentMode::kScaleAspectFit);
  // The picture keeps its own size and is centred in the view, while the label fills the bottom 30
  // points.
  shake_image_->SetCenter(Point{width / 2, kViewHeight / 2});
  root.AddSubview(shake_image_);
  shake_label_ = std::make_shared<Label>(Rect(0, kViewHeight - 30, width, 30));
  shake_label_->SetText(Localized("loc_Shake") + " " + Localized("loc_SearchDevice"));
  shake_label_->SetTextAlignment(TextAlignment::kCenter);
  root.AddSubview(shake_label_);
}

void QVTYaoYiYaoController::ViewDidAppear(bool animated) {
  ViewController::ViewDidAppear(animated);
  // Motion reaches only the first responder.
  BecomeFirstResponder();
}

void QVTYaoYiYaoController::MotionBegan(MotionType /*motion*/) { DebugPrint("shake: motion began"); }

void QVTYaoYiYaoController::MotionCancelled(MotionType /*motion*/) { DebugPrint("shake: motion cancelled"); }

void QVTYaoYiYaoController::MotionEnded(MotionType /*motion*/) {
  // Only the end of a shake acts; a shake that begins or is cancelled is only logged.
  AudioServicesPlaySystemSound(kSystemSoundID_Vibrate);
  if (QVTYaoYiYaoDelegate* d = delegate_.get()) d->SearchDevice();
}

}  // namespace qvt
