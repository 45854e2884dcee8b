#include "app/shell/vep_hud.h"

#include <cmath>

#include "app/shell/theme.h"
#include "platform/ui/image.h"
#include "platform/ui/object.h"
#include "platform/ui/text.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// The shared views. Null until first used, and again after a reset.
struct SharedViews {
  std::shared_ptr<VepHUDBackgroundView> background;
  std::shared_ptr<VepHUDImageView> image;
  std::shared_ptr<VepHUDLabel> label;
  std::shared_ptr<VepHUDIndicator> indicator;
};

SharedViews& Shared() {
  static SharedViews views;
  return views;
}

VepHUDBackgroundView& Background() { return *VepHUDBackgroundView::shareHUDView(); }
VepHUDImageView& ImageBox() { return *VepHUDImageView::shareHUDView(); }
VepHUDLabel& Caption() { return *VepHUDLabel::shareHUDView(); }
VepHUDIndicator& Spinner() { return *VepHUDIndicator::shareHUDView(); }

Size ImageSize(double w, double h) { return {w / 2.5 - 5, h / 2.5 - 5}; }

}  // namespace

const std::shared_ptr<VepHUDBackgroundView>& VepHUDBackgroundView::shareHUDView() {
  auto& view = Shared().background;
  if (!view) {
    view = std::make_shared<VepHUDBackgroundView>();
    view->SetAlpha(0);
    view->SetClipsToBounds(true);
    view->SetCornerRadius(5);
    view->SetBarStyle(BarStyle::kBlackTranslucent);
  }
  return view;
}

const std::shared_ptr<VepHUDImageView>& VepHUDImageView::shareHUDView() {
  auto& view = Shared().image;
  if (!view) {
    view = std::make_shared<VepHUDImageView>();
    view->SetAlpha(0);
  }
  return view;
}

const std::shared_ptr<VepHUDLabel>& VepHUDLabel::shareHUDView() {
  auto& view = Shared().label;
  if (!view) {
    view = std::make_shared<VepHUDLabel>();
    view->SetNumberOfLines(0);
    view->SetAlpha(0);
    view->SetTextAlignment(TextAlignment::kCenter);
    view->SetBackgroundColor(Color::Clear());
    view->SetTextColor(Color::White());
  }
  return view;
}

const std::shared_ptr<VepHUDIndicator>& VepHUDIndicator::shareHUDView() {
  auto& view = Shared().indicator;
  if (!view) view = std::make_shared<VepHUDIndicator>(ActivityIndicatorStyle::kWhiteLarge, Rect(0, 0, 37, 37));
  return view;
}

void VepHUD::ResetSharedViews() {
  SharedViews& views = Shared();
  // The phases are chained on the background's animations.
  if (views.background) views.background->CancelTimers();
  for (View* v : std::initializer_list<View*>{views.background.get(), views.image.get(), views.label.get(),
                                               views.indicator.get()}) {
    if (v) v->RemoveFromSuperview();
  }
  views = {};
}

bool VepHUD::IsVisible() { return Shared().background && Shared().background->alpha() != 0; }

bool VepHUD::IsLoading() { return Shared().indicator && Shared().indicator->IsAnimating(); }

int VepHUD::textLength(std::string_view text) {
  int halves = 0;
  for (const CodePoint& cp : DecodeUtf8(text)) {
    if (cp.value >= 0x10000) {
      // Two UTF-16 units, neither of which is a character of its own: they
      // weigh as two others do.
      halves += 2;
    } else {
      halves += cp.value >= 0x800 ? 2 : 1;
    }
  }
  return (halves + 1) / 2;
}

// ---------------------------------------------------------------- steps

void VepHUD::comeTimeBounds(double w, double h) {
  Background().SetBounds({{0, 0}, {w, h}});
  ImageBox().SetBounds({{0, 0}, ImageSize(w, h)});
}

void VepHUD::goTimeBounds(double w, double h) {
  Background().SetBounds({0, 0, 1.5 * w, 1.5 * h});
  goImageBounds(w, h);
}

void VepHUD::goImageBounds(double w, double h) {
  const Size s = ImageSize(w, h);
  ImageBox().SetBounds({0, 0, 2 * s.width, 2 * s.height});
}

void VepHUD::comeTimeAlpha(double alpha, bool with_image) {
  Background().SetAlpha(alpha);
  Caption().SetAlpha(1);
  if (with_image) ImageBox().SetAlpha(1);
}

void VepHUD::stayTimeAlpha(double alpha) {
  // Too small a change to see: it makes the stay a timed phase of its own.
  Background().SetAlpha(alpha - 0.01);
}

void VepHUD::goTimeInit() {
  Background().SetAlpha(0);
  ImageBox().SetAlpha(0);
  Caption().SetAlpha(0);
  Spinner().StopAnimating();
}

// ---------------------------------------------------------------- the forms

void VepHUD::showHUDWithText(std::string_view text, int type, bool enabled) {
  const Rect b = window_.bounds();
  showHUDWithText(text, type, enabled, {0, 0, kBoxSize, kBoxSize}, {b.width() / 2, b.height() / 2},
                  kBackgroundAlpha, kComeTime, kStayTime, kGoTime);
}

void VepHUD::showHUDWithText(std::string_view text, int type, bool enabled, Rect bounds, Point center,
                             double background_alpha, double come_time, double stay_time, double go_time) {
  const double w = bounds.width();
  const double h = bounds.height();
  // 1. On this window, above everything on it.
  window_.AddSubview(VepHUDBackgroundView::shareHUDView());
  window_.AddSubview(VepHUDImageView::shareHUDView());
  window_.AddSubview(VepHUDLabel::shareHUDView());
  window_.AddSubview(VepHUDIndicator::shareHUDView());
  // 2.
  Background().SetCenter(center);
  Caption().SetCenter({center.x, center.y + h / 3.5});
  ImageBox().SetCenter({center.x, center.y - h / 6});
  Spinner().SetCenter({center.x, center.y - h / 6});
  // 3. A box on show jumps to the go size at once.
  goTimeBounds(w, h);
  // 4.
  Caption().SetBounds({0, 0, w, h / 2 - 10});
  // 5. The label is shared: the smaller font stays for later captions.
  if (17 * textLength(text) + 10 >= w) Caption().SetFont(Font::System(kSubheadFontSize));
  // 6.
  window_.SetUserInteractionEnabled(enabled);
  // 7.
  const Phases p{w, h, background_alpha, come_time, stay_time, go_time};
  switch (type) {
    case kVepHUDLoading:
      return showLoadingWithText(text, p);
    case kVepHUDSuccess:
      return showPhotoWithText(text, "HUD_YES", p);
    case kVepHUDFailure:
      return showPhotoWithText(text, "HUD_NO", p);
    case kVepHUDDismiss:
      return showDismissWithText(p);
    default:
      return;
  }
}

void VepHUD::showLoadingWithText(std::string_view text, const Phases& p) {
  // Something on show keeps its caption.
  if (Background().alpha() != 0) return;
  Caption().SetText(std::string(text));
  Spinner().StopAnimating();
  ImageBox().SetAlpha(0);
  // Shrinks from the go size into place while it fades in, and stays.
  Background().Animate(Seconds(p.come), [p] {
    comeTimeBounds(p.w, p.h);
    comeTimeAlpha(p.alpha, false);
    Spinner().StartAnimating();
  });
}

void VepHUD::showPhotoWithText(std::string_view text, const char* picture, const Phases& p) {
  if (Spinner().IsAnimating()) {
    // The picture shrinks into place out of the spinner's box.
    Spinner().StopAnimating();
    goImageBounds(p.w, p.h);
  } else if (Background().alpha() != 0) {
    // Another picture is on show: its phases run on.
    return;
  } else {
    goTimeBounds(p.w, p.h);
    goTimeInit();
  }
  Caption().SetText(std::string(text));
  ImageBox().SetImage(ui::Image::Named(picture));
  // Come, stay, go: each phase starts when the one before ends.
  Background().Animate(
      Seconds(p.come),
      [p] {
        comeTimeBounds(p.w, p.h);
        comeTimeAlpha(p.alpha, true);
      },
      [p](bool) {
        Background().Animate(
            Seconds(p.stay), [p] { stayTimeAlpha(p.alpha); },
            [p](bool) {
              Background().Animate(Seconds(p.go), [p] {
                goTimeBounds(p.w, p.h);
                goTimeInit();
              });
            });
      });
}

void VepHUD::showDismissWithText(const Phases& p) {
  if (Spinner().IsAnimating()) Spinner().StopAnimating();
  Caption().SetText({});
  ImageBox().SetImage({});
  // The box fades out empty, growing by half.
  Background().Animate(Seconds(p.go), [p] {
    goTimeBounds(p.w, p.h);
    goTimeInit();
  });
}

}  // namespace qvt
