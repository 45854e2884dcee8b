// The WVR live view's views and controls: the grid of tiles with their
// spinners, prompts and alarm labels, the top and bottom bars, the talk
// button, the pan-and-tilt arrows and the two picture panels; the gestures
// on the tiles, full screen, listen, hold-to-talk and the sliders.
#include <cstdio>
#include <string>

#include "app/wvr/qvt_wvr_video_controller.h"
#include "app/shell/theme.h"
#include "device/device_codes.h"
#include "device/params.h"
#include "platform/ui/application.h"
#include "platform/ui/image.h"
#include "platform/ui/localization.h"
#include "platform/ui/text.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// Picture names for one bottom-bar button: `normal` is its resting picture, and `second` is shown
// while pressed for the scene button or while selected for the others.
struct BarItem {
  const char* normal;
  const char* second;
};
// Indexed by the bar button's position i, which is also its tag offset from kBarButtonTag, so the
// order here fixes which picture each button gets.
const BarItem kBarItems[4] = {{"real_sound_on", "real_sound_on_over"},
                              {"real_contrast", "real_contrast_over"},
                              {"real_brightness", "real_brightness_over"},
                              {"cam_alarm", "cam_alarm_click"}};

// A picture's size times a phone's factor.
Size Scaled(const char* name, double factor) {
  // Example: a 40 x 30 picture with factor 1.5 gives 60 x 45.
  const Size s = ui::Image::Named(name).size();
  return {s.width * factor, s.height * factor};
}

// Example: centre (100, 50) and size 40 x 20 give the rect (80, 40, 40, 20).
Rect Centred(Point centre, Size size) {
  return {centre.x - size.width / 2, centre.y - size.height / 2, size.width, size.height};
}

// The turned screen, L x S: the root view takes this shape only when it
// appears, so nothing is laid out by its bounds before then.
Rect Landscape(const Screen& phone) {
  // Width and height are swapped: bounds 375 wide and 667 high give a rect 667 wide (L) and 375
  // high (S).
  const Size screen = phone.bounds().size;
  return {0, 0, screen.height, screen.width};
}

}  // namespace

// ---------------------------------------------------------------- building

void QVTWVRVideoController::BuildViews() {
  // Every frame below is computed from these two values, not from the root view's bounds.
  const double L = Landscape(*services_.screen).width(), S = Landscape(*services_.screen).height();
  View& root = *view();
  root.SetBackgroundColor(Color::Black());

  // With no device the channel is -1, which the range test on the next line rejects.
  const int alarm_channel = device_ ? device_->AlarmChannel() : -1;
  // True only when an alarm notice opened the screen and its channel names one of the tiles.
  const bool alarm_full = alarm_notice_ && alarm_channel >= 0 && alarm_channel < kChannels;
  for (int i = 0; i < kChannels; ++i) {
    ChannelViews& c = channels_[static_cast<size_t>(i)];
    // An odd channel takes the right half, and a channel with i / 2 nonzero takes the bottom half.
    // With L 667 and S 375, channel 3 gets (333.5, 187.5, 333.5, 187.5).
    const Rect grid(i % 2 ? L / 2 : 0, i / 2 ? S / 2 : 0, L / 2, S / 2);
    c.tile = std::make_shared<View>(grid);
    // The tag is kTileTag plus the channel.
    c.tile->SetTag(kTileTag + i);
    c.tile->SetBackgroundColor(Color::Black());
    // Children are drawn only inside the tile, so a host framed larger than a grid tile is cut at
    // the tile's edge.
    c.tile->SetClipsToBounds(true);
    root.AddSubview(c.tile);
    // The host is added first, so the spinner, prompt and alarm label added after it draw over the
    // picture.
    c.host = LiveSession::MakeHost();
    c.tile->AddSubview(c.host);
    c.spinner = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::kWhiteLarge, Rect(0, 0, 100, 100));
    // Taps on the spinner pass through to the tile's gesture recognisers.
    c.spinner->SetUserInteractionEnabled(false);
    c.tile->AddSubview(c.spinner);
    c.spinner->StartAnimating();
    c.prompt = std::make_shared<Label>(Rect(0, 0, grid.width(), 20));
    c.prompt->SetTextColor(Color::White());
    c.prompt->SetTextAlignment(TextAlignment::kCenter);
    c.prompt->SetHidden(true);
    c.tile->AddSubview(c.prompt);
    c.alarm = std::make_shared<Label>(Rect(0, 15, grid.width(), 20));
    c.alarm->SetTextColor(Color::Red());
    c.alarm->SetFont(Font::BoldSystem(kLargeFontSize));
    c.alarm->SetTextAlignment(TextAlignment::kRight);
    // A camera's or an accessory's name with its alarm is often wider than
    // a grid tile: drawn smaller rather than losing its end.
    ShrinkToFit(*c.alarm);
    c.alarm->SetHidden(true);
    c.tile->AddSubview(c.alarm);
    // The grid rect is kept in full_screen_rect_ so that NarrowFourVideoWith can shrink the tile
    // back to it.
    if (alarm_full && i == alarm_channel) {
      // Opened for this channel's alarm: it fills the screen at once.
      full_screen_rect_ = grid;
      c.tile->SetFrame({0, 0, L, S});
      is_full_screen_ = true;
      click_channel_ = i;
    }
    // This runs after a possible full-screen frame, so the spinner, prompt and alarm label are
    // placed for the tile's final size.
    const Rect bounds = c.tile->bounds();
    c.spinner->SetCenter(bounds.Center());
    c.prompt->SetFrame(Centred(bounds.Center(), {bounds.width(), 20}));
    c.alarm->SetFrame({0, 15, bounds.width(), 20});
    AddGestures(c, i);
  }
  // Later tiles were added above this one, so it is raised to cover the whole screen.
  if (alarm_full) root.BringSubviewToFront(channels_[static_cast<size_t>(alarm_channel)].tile.get());

  // These are one-point dividers between the four quarters. They are hidden whenever alarm_notice_
  // is set, and are shown again when a full-screen tile narrows.
  VerticalLine_ = std::make_shared<View>(Rect(L / 2, 0, 1, S));
  HorizontalLine_ = std::make_shared<View>(Rect(0, S / 2, L, 1));
  for (const auto& line : {VerticalLine_, HorizontalLine_}) {
    line->SetBackgroundColor(Color::Gray());
    line->SetUserInteractionEnabled(false);
    line->SetHidden(alarm_notice_);
    root.AddSubview(line);
  }
  // The bars and controls are added after the tiles, so they stack above them.
  createTopView();
  createBottomView();
  createControls();
  if (is_full_screen_) BringControlsToFront();
}

void QVTWVRVideoController::createTopView() {
  const double L = Landscape(*services_.screen).width();
  // The bar starts just above the screen (y = -kBarHeight), and a single tap slides it in.
  TopView_ = std::make_shared<View>(Rect(0, -kBarHeight, L, kBarHeight));
  TopView_->SetBackgroundColor(ControlBarColor());
  view()->AddSubview(TopView_);

  // The button starts 30 points left of the edge, so 52 of its 82 points show.
  auto arrow = std::make_shared<Button>(Rect(-30, 0, 82, kBarHeight));
  arrow->SetTag(kBackImageTag);
  arrow->SetImage(ui::Image::Named("add_top_left_esc_over"));
  arrow->SetImage(ui::Image::Named("add_top_left_esc"), ControlStates::kHighlighted);
  // The arrow and the text button both lead to WVRBackButtonClick.
  arrow->AddTarget(this, ControlEvent::kTouchUpInside, [this] { WVRBackButtonClick(); });
  TopView_->AddSubview(arrow);
  const Font font = Font::BoldSystem(kCalloutFontSize);
  const std::string title = Localized("loc_Back");
  // The button is as wide as the localised title in the bold callout font plus 10 points.
  auto back = std::make_shared<Button>(Rect(30, 0, TextWidth(title, font) + 10, kBarHeight));
  back->SetTag(kBackTextTag);
  back->SetTitle(title);
  back->title_label().SetFont(font);
  back->SetTitleColor(Color::White());
  back->SetTitleColor(AppGreen(), ControlStates::kHighlighted);
  back->AddTarget(this, ControlEvent::kTouchUpInside, [this] { WVRBackButtonClick(); });
  TopView_->AddSubview(back);
}

void QVTWVRVideoController::createBottomView() {
  const Rect area = Landscape(*services_.screen);
  // The bar starts just below the screen (y = S) and is hidden by nothing here. SingleGestureClick
  // slides it up in full screen.
  BottomView_ = std::make_shared<View>(Rect(0, area.height(), area.width(), kBarHeight));
  BottomView_->SetBackgroundColor(ControlBarColor());
  view()->AddSubview(BottomView_);
  // Five gaps are shared out around four buttons counted 50 wide. With L 667 each gap is 93.4, and
  // button i starts at gap + i * (gap + kBarButtonWidth).
  const double gap = (area.width() - 50 * 4) / 5;
  for (int i = 0; i < 4; ++i) {
    auto button = std::make_shared<Button>(Rect(gap + i * (gap + kBarButtonWidth), 3, kBarButtonWidth, kBarButtonHeight));
    button->SetTag(kBarButtonTag + i);
    const BarItem& item = kBarItems[i];
    button->SetImage(ui::Image::Named(item.normal));
    // The scene button shows its second picture only while pressed. The other buttons show it
    // while selected.
    if (i == kSceneButton) {
      button->SetImage(ui::Image::Named(item.second), ControlStates::kHighlighted);
    } else {
      // No button darkens its picture while pressed.
      button->SetImage(ui::Image::Named(item.normal), ControlStates::kHighlighted);
      button->SetImage(ui::Image::Named(item.second), ControlStates::kSelected);
      button->SetImage(ui::Image::Named(item.second), ControlStates::kSelected | ControlStates::kHighlighted);
    }
    // Listen toggles on lift inside the button, while the other buttons act as soon as they are
    // touched.
    if (i == kListenButton) {
      button->AddTarget(this, ControlEvent::kTouchUpInside, [this](Control& b) { MonitorBtnClick(static_cast<Button&>(b)); });
    } else {
      button->AddTarget(this, ControlEvent::kTouchDown, [this](Control& b) { BottomBarBtnClick(static_cast<Button&>(b)); });
    }
    BottomView_->AddSubview(button);
    // The buttons are kept for BarButtonAt and for CloseListenAndTalk, which deselects all of
    // them.
    bar_buttons_[static_cast<size_t>(i)] = button;
  }
}

void QVTWVRVideoController::createControls() {
  const Rect area = Landscape(*services_.screen);
  const double L = area.width(), S = area.height();
  View& root = *view();

  // Talk: press and hold, offered while listening.
  Talkback_ = std::make_shared<Button>(Centred({0.85 * L, 0.7 * S}, Scaled("real_call", kTalkFactor)));
  Talkback_->SetTag(kTalkTag);
  Talkback_->SetImage(ui::Image::Named("real_call"));
  Talkback_->SetImage(ui::Image::Named("real_call_over"), ControlStates::kHighlighted);
  // It stays hidden until MonitorBtnClick selects listen.
  Talkback_->SetHidden(true);
  Talkback_->AddTarget(this, ControlEvent::kTouchDown, [this] { buttonTouchDown(); });
  // A finger lifted outside, or a cancelled touch, ends talking too.
  Talkback_->AddTarget(this, ControlEvent::kTouchUpInside | ControlEvent::kTouchUpOutside | ControlEvent::kTouchCancel,
                       [this] { buttonTouchUpInside(); });
  root.AddSubview(Talkback_);

  // The arrows ignore touches and start hidden. FlashArrow shows each one briefly after a swipe.
  auto arrow = [&](const char* name, Point centre) {
    auto v = std::make_shared<ImageView>(ui::Image::Named(name));
    v->SetFrame(Centred(centre, Scaled(name, kArrowFactor)));
    v->SetHidden(true);
    v->SetUserInteractionEnabled(false);
    root.AddSubview(v);
    return v;
  };
  // The arrows sit a third of the way from each edge, around the screen's centre.
  UpDirection_ = arrow("ctrl_up_cl", {L / 2, S / 3});
  DownDirection_ = arrow("ctrl_down_cl", {L / 2, 2 * S / 3});
  LeftDirection_ = arrow("ctrl_left_cl", {L / 3, S / 2});
  RightDirection_ = arrow("ctrl_right_cl", {2 * L / 3, S / 2});

  // Each panel is a translucent background centred on the screen, holding a slider and its value
  // label. Interaction is turned on for the background that holds the slider.
  auto panel = [&](int tag, std::shared_ptr<ImageView>* bg, std::shared_ptr<Slider>* slider,
                   std::shared_ptr<Label>* label) {
    *bg = std::make_shared<ImageView>(ui::Image::Named("real_re_window_bg"));
    (*bg)->SetFrame(Centred(area.Center(), Scaled("real_re_window_bg", kPanelFactor)));
    (*bg)->SetAlpha(0.8);
    (*bg)->SetUserInteractionEnabled(true);
    (*bg)->SetHidden(true);
    root.AddSubview(*bg);
    // The slider sits 20 points in from each side at 55% of the panel's height. Its range is 0 to
    // 255 with 128 to start, matching the label's first text.
    const double w = (*bg)->bounds().width(), h = (*bg)->bounds().height();
    *slider = std::make_shared<Slider>(Rect(20, 0.55 * h, w - 40, 30));
    (*slider)->SetTag(tag);
    (*slider)->SetMinimumValue(0);
    (*slider)->SetMaximumValue(255);
    (*slider)->SetValue(128);
    (*slider)->SetMinimumTrackTintColor(AppGreen());
    (*slider)->AddTarget(this, ControlEvent::kValueChanged, [this](Control& s) { SliderChangeValue(static_cast<Slider&>(s)); });
    // Let go past the slider's end (outside it): the end's value is sent.
    (*slider)->AddTarget(this, ControlEvent::kTouchUpInside | ControlEvent::kTouchUpOutside | ControlEvent::kTouchCancel,
                         [this](Control& s) { SliderFinalValue(static_cast<Slider&>(s)); });
    (*bg)->AddSubview(*slider);
    *label = std::make_shared<Label>(Centred({w / 2, h / 3}, {100, 30}), "128/255");
    (*label)->SetTextColor(Color::White());
    (*label)->SetTextAlignment(TextAlignment::kCenter);
    (*bg)->AddSubview(*label);
  };
  // The slider's tag tells SliderChangeValue and SliderFinalValue which label and which parameter
  // a slider is for.
  panel(kContrastSliderTag, &ContrastBgImage_, &ContrastSlider_, &ContrastLabel_);
  panel(kBrightnessSliderTag, &BrightnessBgImage_, &BrightnessSlider_, &BrightnessLabel_);
}

// The single tap waits for the double tap to fail, so a double tap never runs the single-tap
// handler as well. Each tile also gets one swipe recogniser per direction.
void QVTWVRVideoController::AddGestures(ChannelViews& c, int channel) {
  auto twice = std::make_shared<TapGestureRecognizer>();
  twice->SetNumberOfTapsRequired(2);
  twice->AddTarget(this, [this, channel](GestureRecognizer&) { DoubleGestureClick(channel); });
  auto once = std::make_shared<TapGestureRecognizer>();
  once->RequireGestureRecognizerToFail(twice.get());
  once->AddTarget(this, [this, channel](GestureRecognizer&) { SingleGestureClick(channel); });
  c.tile->AddGestureRecognizer(once);
  c.tile->AddGestureRecognizer(twice);
  for (const int direction : {SwipeDirection::kUp, SwipeDirection::kDown, SwipeDirection::kLeft, SwipeDirection::kRight}) {
    auto swipe = std::make_shared<SwipeGestureRecognizer>();
    swipe->SetDirection(direction);
    swipe->AddTarget(this, [this, direction](GestureRecognizer&) { MovingGesture(direction); });
    c.tile->AddGestureRecognizer(swipe);
  }
}

// Each listed view is raised in turn, so the last one, the top bar, ends up uppermost. Views not
// yet made are skipped.
void QVTWVRVideoController::BringControlsToFront() {
  View& root = *view();
  for (View* v : std::initializer_list<View*>{VerticalLine_.get(), HorizontalLine_.get(), Talkback_.get(),
                                              UpDirection_.get(), DownDirection_.get(), LeftDirection_.get(),
                                              RightDirection_.get(), BottomView_.get(), ContrastBgImage_.get(),
                                              BrightnessBgImage_.get(), TopView_.get()}) {
    if (v) root.BringSubviewToFront(v);
  }
}

// ---------------------------------------------------------------- accessors

ui::View* QVTWVRVideoController::Tile(int channel) const {
  // These accessors return null for a channel outside 0 to kChannels - 1.
  return channel >= 0 && channel < kChannels ? channels_[static_cast<size_t>(channel)].tile.get() : nullptr;
}
ui::GLHostView* QVTWVRVideoController::Host(int channel) const {
  return channel >= 0 && channel < kChannels ? channels_[static_cast<size_t>(channel)].host.get() : nullptr;
}
ui::ActivityIndicator* QVTWVRVideoController::Spinner(int channel) const {
  return channel >= 0 && channel < kChannels ? channels_[static_cast<size_t>(channel)].spinner.get() : nullptr;
}
ui::Label* QVTWVRVideoController::Prompt(int channel) const {
  return channel >= 0 && channel < kChannels ? channels_[static_cast<size_t>(channel)].prompt.get() : nullptr;
}
ui::Label* QVTWVRVideoController::AlarmLabel(int channel) const {
  return channel >= 0 && channel < kChannels ? channels_[static_cast<size_t>(channel)].alarm.get() : nullptr;
}
// The bottom bar holds four buttons.
ui::Button* QVTWVRVideoController::BarButtonAt(int i) const {
  return i >= 0 && i < 4 ? bar_buttons_[static_cast<size_t>(i)].get() : nullptr;
}
// Each swipe maps to the arrow of the opposite name: a swipe up flashes DownDirection_ and a swipe
// left flashes RightDirection_.
ui::View* QVTWVRVideoController::Arrow(int direction) const {
  switch (direction) {
    case SwipeDirection::kUp: return DownDirection_.get();
    case SwipeDirection::kDown: return UpDirection_.get();
    case SwipeDirection::kLeft: return RightDirection_.get();
    case SwipeDirection::kRight: return LeftDirection_.get();
    default: return nullptr;
  }
}

// ---------------------------------------------------------------- gestures

void QVTWVRVideoController::WVRBackButtonClick() {
  // In full screen, Back returns to the grid rather than leaving.
  if (is_full_screen_) {
    NarrowFourVideoWith(click_channel_);
    return;
  }
  // The delegate releases the screen: keep it alive to the end of this call.
  auto keep = weak_from_this().lock();
  if (delegate_) delegate_->RemoveWVRPlayView();
}

void QVTWVRVideoController::SingleGestureClick(int /*channel*/) {
  Application::Shared().SetStatusBarHidden(true);
  const double L = Landscape(*services_.screen).width(), S = Landscape(*services_.screen).height();
  // The top bar counts as hidden while its y is negative, i.e. when it is parked above the screen.
  const bool top_hidden = TopView_->frame().y() < 0;
  if (is_full_screen_) {
    // While an alert shows, the tap is ignored in full screen.
    if (is_showing_alert_) return;
    // An open contrast or brightness panel is closed and its button deselected before the bars
    // move.
    if (BeforeView_ && !BeforeView_->hidden()) {
      BeforeView_->SetHidden(true);
      if (BeforeButton_) BeforeButton_->SetSelected(false);
    }
    BottomView_->SetHidden(false);
    view()->BringSubviewToFront(BottomView_.get());
    // Both bars move together. For example, a hidden top bar slides to y = 0 and the bottom bar to
    // S - kBarHeight, and otherwise both slide off again.
    Animate(kBarsSlide, [this, top_hidden, S, L] {
      TopView_->SetFrame({0, top_hidden ? 0 : -kBarHeight, L, kBarHeight});
      BottomView_->SetFrame({0, top_hidden ? S - kBarHeight : S, L, kBarHeight});
    });
    return;
  }
  // In the grid only the top bar toggles.
  Animate(kBarsSlide, [this, top_hidden, L] { TopView_->SetFrame({0, top_hidden ? 0 : -kBarHeight, L, kBarHeight}); });
}

void QVTWVRVideoController::DoubleGestureClick(int channel) {
  Application::Shared().SetStatusBarHidden(true);
  // In full screen a double tap on any tile narrows click_channel_, the one that is enlarged.
  if (is_full_screen_) {
    if (is_showing_alert_) return;
    NarrowFourVideoWith(click_channel_);
    return;
  }
  // No enlargement happens without a renderer. Once status is known it also needs the camera to be
  // online, and once the list is known the channel must be configured.
  if (!HasRenderer(channel)) return;
  if (is_get_device_status_ && CameraStatus_.cam_status[channel] != kNasCameraOnline) return;
  if (is_get_device_list_ && !Configured(channel)) return;
  VerticalLine_->SetHidden(true);
  HorizontalLine_->SetHidden(true);
  click_channel_ = channel;
  EnlargeFullScreenWith(channel);
}

void QVTWVRVideoController::EnlargeFullScreenWith(int channel) {
  if (channel < 0 || channel >= kChannels) return;
  ChannelViews& c = channels_[static_cast<size_t>(channel)];
  // The grid frame is saved before the tile grows, so that NarrowFourVideoWith can restore it.
  full_screen_rect_ = c.tile->frame();
  record_channel_ = channel;
  click_channel_ = channel;
  // The channel's stream is reopened with kSingleStreamId for full screen. NarrowFourVideoWith
  // switches it back to kGridStreamId.
  if (recorder_) {
    recorder_->CloseStream(channel);
    recorder_->OpenStream(channel, kSingleStreamId);
  }
  view()->BringSubviewToFront(c.tile.get());
  const Rect whole = Landscape(*services_.screen);
  ChannelViews* cv = &c;
  Animate(
      kEnlarge,
      [this, cv, channel, whole] {
        cv->tile->SetFrame(whole);
        LayOutRenderer(channel, {0, 0, whole.width(), whole.height()});
        // The alarm label is hidden while the tile grows and shown again at its new width when the
        // animation ends.
        cv->alarm->SetHidden(true);
      },
      [this, cv](bool) {
        // is_full_screen_ turns true only when the animation completes.
        is_full_screen_ = true;
        VerticalLine_->SetHidden(true);
        HorizontalLine_->SetHidden(true);
        ShowAlarmLabel(*cv);
      });
  // The controls are raised above the enlarged tile. BottomView_ is not in this list;
  // SingleGestureClick raises it when it shows the bars.
  for (View* v : std::initializer_list<View*>{Talkback_.get(), UpDirection_.get(), DownDirection_.get(),
                                              LeftDirection_.get(), RightDirection_.get(), ContrastBgImage_.get(),
                                              BrightnessBgImage_.get(), TopView_.get()}) {
    view()->BringSubviewToFront(v);
  }
}

void QVTWVRVideoController::NarrowFourVideoWith(int channel) {
  if (channel < 0 || channel >= kChannels) return;
  ChannelViews& c = channels_[static_cast<size_t>(channel)];
  // Listen and talk are closed and every bar button is deselected before the tile shrinks.
  CloseListenAndTalk();
  ContrastBgImage_->SetHidden(true);
  BrightnessBgImage_->SetHidden(true);
  BottomView_->SetHidden(true);
  if (recorder_) {
    recorder_->CloseStream(channel);
    recorder_->OpenStream(channel, kGridStreamId);
  }
  ChannelViews* cv = &c;
  const Rect back = full_screen_rect_;
  Animate(
      kNarrow,
      [this, cv, channel, back] {
        cv->tile->SetFrame(back);
        const Rect bounds{0, 0, back.width(), back.height()};
        LayOutRenderer(channel, bounds);
        // The spinner is recentred for the smaller bounds.
        cv->spinner->SetCenter(bounds.Center());
        cv->alarm->SetHidden(true);
      },
      [this, cv](bool) {
        ShowAlarmLabel(*cv);
        VerticalLine_->SetHidden(false);
        HorizontalLine_->SetHidden(false);
        // is_full_screen_ turns false only when the animation completes.
        is_full_screen_ = false;
        view()->BringSubviewToFront(VerticalLine_.get());
        view()->BringSubviewToFront(HorizontalLine_.get());
        view()->BringSubviewToFront(TopView_.get());
      });
}

// The prompt is always recentred. The host is resized only once a picture of positive width and
// height has been seen, and otherwise it keeps its old frame.
void QVTWVRVideoController::LayOutRenderer(int channel, const Rect& tile_bounds) {
  ChannelViews& c = channels_[static_cast<size_t>(channel)];
  c.prompt->SetFrame(Centred(tile_bounds.Center(), {tile_bounds.width(), 20}));
  const int w = pictures_->last_width(channel), h = pictures_->last_height(channel);
  if (w <= 0 || h <= 0) return;
  c.host->SetFrame(FitInTile(tile_bounds, w, h));
  // The GL view, when present, fills the host.
  if (gl::GLView* gl_view = c.host->gl_view()) gl_view->SetFrame({0, 0, c.host->bounds().width(), c.host->bounds().height()});
}

void QVTWVRVideoController::ShowAlarmLabel(ChannelViews& c) {
  // An empty alarm text leaves the label hidden.
  if (c.alarm->text().empty()) return;
  c.alarm->SetFrame({0, 15, c.tile->bounds().width(), 20});
  c.alarm->SetHidden(false);
}

void QVTWVRVideoController::MovingGesture(int direction) {
  // Swipes do nothing in the grid.
  if (!is_full_screen_) return;
  int32_t command = 0;
  switch (direction) {
    case SwipeDirection::kUp: command = 2; break;
    case SwipeDirection::kDown: command = 0; break;
    case SwipeDirection::kLeft: command = 6; break;
    case SwipeDirection::kRight: command = 4; break;
    // A direction not listed returns before any command is sent.
    default: return;
  }
  // The command goes to record_channel_, the enlarged channel.
  if (recorder_) recorder_->PtzControl(record_channel_, command);
  if (View* arrow = Arrow(direction)) FlashArrow(*arrow);
}

void QVTWVRVideoController::FlashArrow(View& arrow) {
  // The arrow is shown fully opaque, fades to 0 over kArrowFade, then is hidden with its alpha put
  // back to 1 for the next flash.
  arrow.SetHidden(false);
  arrow.SetAlpha(1);
  View* a = &arrow;
  Animate(kArrowFade, [a] { a->SetAlpha(0); }, [a](bool) {
    a->SetHidden(true);
    a->SetAlpha(1);
  });
}

// ---------------------------------------------------------------- listen and talk

void QVTWVRVideoController::MonitorBtnClick(Button& button) {
  if (is_showing_alert_) return;
  // Selecting the button opens sound on record_channel_ and shows the talk button. Deselecting it
  // closes sound and hides the talk button.
  button.SetSelected(!button.selected());
  if (button.selected()) {
    if (recorder_) recorder_->OpenSound(record_channel_);
    Talkback_->SetHidden(false);
  } else {
    if (recorder_) recorder_->CloseSound(record_channel_);
    Talkback_->SetHidden(true);
  }
}

void QVTWVRVideoController::buttonTouchDown() {
  // Any pending start is cancelled, so only the latest press schedules one. Talking begins only if
  // the finger is still down after kTalkDelay.
  talk_timer_.Invalidate();
  talk_timer_ = PerformAfter(kTalkDelay, [this] { lazyButtontouchDown(); });
}

void QVTWVRVideoController::lazyButtontouchDown() {
  if (!recorder_) return;
  // Sound is closed before talk opens. buttonTouchUpInside reverses this: it closes talk and
  // reopens sound.
  recorder_->CloseSound(record_channel_);
  recorder_->OpenTalk(record_channel_);
}

void QVTWVRVideoController::buttonTouchUpInside() {
  if (recorder_) {
    recorder_->CloseTalk(record_channel_);
    recorder_->OpenSound(record_channel_);
  }
  // A press shorter than the delay never starts talking.
  talk_timer_.Invalidate();
}

void QVTWVRVideoController::CloseListenAndTalk() {
  // The pending talk start is dropped even when listen is off.
  talk_timer_.Invalidate();
  // This needs createBottomView to have filled bar_buttons_.
  Button& listen = *bar_buttons_[kListenButton];
  // Talk and sound are closed only when listen was on.
  if (listen.selected()) {
    Talkback_->SetHidden(true);
    if (recorder_) {
      recorder_->CloseTalk(record_channel_);
      recorder_->CloseSound(record_channel_);
    }
  }
  for (const auto& b : bar_buttons_) b->SetSelected(false);
}

// ---------------------------------------------------------------- bar buttons and panels

void QVTWVRVideoController::BottomBarBtnClick(Button& button) {
  // Bar buttons are ignored while an alert shows.
  if (is_showing_alert_) return;
  button.SetSelected(!button.selected());
  // Pressing a different button deselects the previous one and hides its panel.
  if (BeforeButton_ && BeforeButton_ != &button) {
    BeforeButton_->SetSelected(false);
    if (BeforeView_) BeforeView_->SetHidden(true);
    BeforeView_ = nullptr;
  }
  BeforeButton_ = &button;
  // The button's index comes from its tag, e.g. tag kBarButtonTag + 2 gives 2.
  const int i = button.tag() - kBarButtonTag;
  // Each panel's visibility follows its button's selection. BeforeView_ records the panel only
  // while it is open.
  if (i == kContrastButton || i == kBrightnessButton) {
    View* panel = i == kContrastButton ? ContrastBgImage_.get() : BrightnessBgImage_.get();
    panel->SetHidden(!button.selected());
    BeforeView_ = button.selected() ? panel : nullptr;
    return;
  }
  if (i != kSceneButton) return;
  // The scene screen takes the channel over until it closes.
  if (!scene_maker_) {
    button.SetSelected(false);
    return;
  }
  // The renderer is dropped and listen and talk are closed before the scene screen opens.
  // CloseListenAndTalk also deselects this button.
  if (record_channel_ >= 0 && record_channel_ < kChannels) DropRenderer(record_channel_);
  CloseListenAndTalk();
  auto scenes = scene_maker_(wvr_index_, record_channel_, this);
  if (scenes) PresentViewController(std::move(scenes), true);
}

void QVTWVRVideoController::ReopenVideo() {
  // Nothing is reopened once the controller is torn down.
  if (torn_down_) return;
  session_.TakePictureSlot();
  // The scene screen gave the parameter slot back: answers reach us again.
  if (session_.HasAnswers()) session_.Answers().Take();
  // The enlarged channel's single stream is reopened.
  if (recorder_) recorder_->OpenStream(record_channel_, kSingleStreamId);
}

void QVTWVRVideoController::SliderChangeValue(Slider& slider) {
  char text[32];
  // The value is truncated, so 200.7 shows as "200/255".
  std::snprintf(text, sizeof(text), "%d/255", static_cast<int>(slider.value()));
  (slider.tag() == kContrastSliderTag ? ContrastLabel_ : BrightnessLabel_)->SetText(text);
}

void QVTWVRVideoController::SliderFinalValue(Slider& slider) {
  // Values are sent only on release, and nothing is sent without a device.
  if (!device_) return;
  // The record is zeroed first, so fields not set below go as zero.
  NasCameraControlParam control{};
  control.channel = record_channel_;
  // The contrast slider sends param 2 and the brightness slider sends param 1.
  control.param = slider.tag() == kContrastSliderTag ? 2 : 1;
  control.value = static_cast<int32_t>(slider.value());
  device_->SetParam(&control, kNasCameraControl, sizeof(control));
}

}  // namespace qvt
