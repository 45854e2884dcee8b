/*
 * Plays WVR disk records. On load it asks the device for its channel table and searches for
 * records between StartTime_ and EndTime_, lists each file the device reports, and plays the
 * chosen one in a 16:9 area above the list. Device answers arrive through the session as
 * WVRCameraParam, RemoteFile and UpdatePlayBackRecvSize; decoded pictures reach pictures_ through
 * PlaybackPictures, and its factory CreateWVRPlayBackGLView builds the renderer inside host_. The
 * rows live on the device object's MsgList, which the table reads on each draw. TearDown runs
 * once, from Leave, the destructor, or disappearing off the navigation stack, and the answer,
 * file, progress, renderer and timer callbacks check torn_down_ first.
 */
#include "app/wvr/wvr_remote_video_controller.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "app/kit/my_gl_view_controller.h"
#include "app/shell/theme.h"
#include "app/wvr/qvt_wvr_video_controller.h"
#include "app/wvr/wvr_remote_video_cell.h"
#include "device/msg.h"
#include "device/params.h"
#include "platform/ui/application.h"
#include "platform/ui/control.h"
#include "platform/ui/gestures.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/nib.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// Example: a 375-point-wide screen gives a 210.9375-point-high area.
constexpr double kAreaRatio = 16.0 / 9.0;

// A well-formed UTF-8 text: no stray or overlong sequences, no surrogates,
// nothing beyond U+10FFFF.
bool ValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    uint32_t cp = 0;
    // A byte below 0x80 is a whole character.
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3, cp = c & 0x07;
    } else {
      return false;
    }
    // n more bytes must follow, so i + n must still be an index. Example: a lone 0xC3 at the end
    // has i + n = 1 and size 1, and fails.
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms, such as 0xC0 0x80 decoding to 0 below 0x80, as well as values above
    // U+10FFFF and UTF-16 surrogates.
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

}  // namespace

// Disk playback pictures (channel -1) into the picture holder's one channel.
class QVTWVRRemoteVideoController::PlaybackPictures final : public QVTWVRImageDelegate {
 public:
  explicit PlaybackPictures(WVRChannelPictures& pictures) : pictures_(pictures) {}
  // Every picture goes to kPictureChannel, whatever channel the device reports.
  void YUVData(const uint8_t* yuv, int32_t len, int32_t width, int32_t height, int32_t /*channel*/) override {
    pictures_.YUVData(yuv, len, width, height, kPictureChannel);
  }

 private:
  WVRChannelPictures& pictures_;
};

QVTWVRRemoteVideoController::QVTWVRRemoteVideoController(const AppServices& services)
    : services_(services), session_(services) {
  // The factory ignores the channel and builds the renderer from the picture slot and its size
  // through CreateWVRPlayBackGLView.
  pictures_ = std::make_unique<WVRChannelPictures>(
      *services_.main_loop, [this](int, std::shared_ptr<YUVPictureSlot> picture, int width, int height) {
        return CreateWVRPlayBackGLView(std::move(picture), width, height);
      });
  playback_pictures_ = std::make_unique<PlaybackPictures>(*pictures_);
  // Pictures from the session go to the forwarder; the callback tears pictures_ down.
  session_.SetPictureReceiver<QVTWVRImageDelegate>(playback_pictures_.get(), [this] { pictures_->TearDown(); });
  // When the session gives out a picture lease, this page registers in it for record-file and
  // record-play callbacks.
  session_.AlsoOnPictureLease([this](ScreenDelegates& lease) { lease.RemoteFile(this).RecordPlay(this); });
}

// TearDown is guarded by torn_down_, so running it again after Leave does nothing.
QVTWVRRemoteVideoController::~QVTWVRRemoteVideoController() { TearDown(); }

int QVTWVRRemoteVideoController::SupportedInterfaceOrientations() const { return Orientation::kPortrait; }

std::string QVTWVRRemoteVideoController::SizeText(int32_t bytes) {
  char text[32];
  // Bytes to mebibytes with one decimal. Example: 1572864 gives "1.5 M".
  std::snprintf(text, sizeof(text), "%.1f M", bytes / 1024.0 / 1024.0);
  return text;
}

std::string QVTWVRRemoteVideoController::ChannelText(const tagNasCameraParam& cameras, int32_t channel) {
  // An out-of-range channel falls back to the localized "Channel" text plus its number.
  if (channel >= 0 && channel < kNasChannelCount) {
    const char* alias = cameras.cameras[channel].alias;
    // strnlen is bounded by the field's size, so an alias without a terminator is not read past
    // its field.
    const std::string_view text(alias, strnlen(alias, sizeof(cameras.cameras[channel].alias)));
    // An alias that is not valid UTF-8 falls back too; an empty alias is valid and gives an empty
    // text.
    if (ValidUtf8(text)) return std::string(text);
  }
  return Localized("loc_Channel") + std::to_string(channel);
}

// ---------------------------------------------------------------- opening

void QVTWVRRemoteVideoController::ViewDidLoad() {
  QVTViewController::ViewDidLoad();
  // Going to the background leaves the page without animation.
  Observe(SystemNotification::kDidEnterBackground, [this](const Notification&) { CloseWVRRemotreView(); });
  // The screen stays lit while the page is open; leaving puts it back.
  idle_timer_was_disabled_ = Application::Shared().idle_timer_disabled();
  Application::Shared().SetIdleTimerDisabled(true);
  // TearDown puts back the saved value, not just false, and only when this flag is set.
  holds_idle_timer_ = true;
  if (navBar()) navBar()->SetHidden(true);
  view()->SetBackgroundColor(Color::White());

  // A missing device manager or device leaves Device_ null; then nothing is asked and the no-video
  // notice follows after kNoVideoCheck.
  Device_ = services_.device_manager ? services_.device_manager->DeviceAtIndex(WVRVideoIndex_) : nullptr;
  recorder_ = Device_ ? Device_->AsRecorder() : nullptr;
  if (Device_) {
    // A list left by an earlier page is not this window's.
    Device_->setMsgList({});
    // The channel table on one lease, the records on another: a screen that
    // borrows the parameter slot meanwhile (an alarm banner) leaves the
    // records with this page.
    session_.Attach(Device_);
    session_.Answers().WVRParam(this);
    session_.Answers().Take();
    Device_->GetParam(kNasGetCamera);
    session_.TakePictureSlot();
    if (recorder_) {
      // Zero-initialised, then partition, alarm type and channel 0; the start and end times are
      // truncated to 32 bits.
      _Nas_Search_File_t search{};
      search.partition = 0;
      search.mode = kSearchMode;
      search.alarmtype = 0;
      search.channel = 0;
      search.startdate = static_cast<uint32_t>(StartTime_);
      search.enddate = static_cast<uint32_t>(EndTime_);
      recorder_->SearchWVRRecordFile(search);
    }
  }
  CreateWVRVideoUI();
  // After kNoVideoCheck the list spinner stops; the notice shows only if no rows arrived.
  no_video_timer_ = PerformAfter(kNoVideoCheck, [this] { StopActivity(); });
}

void QVTWVRRemoteVideoController::ViewWillAppear(bool animated) {
  QVTViewController::ViewWillAppear(animated);
  // After teardown, coming back claims nothing.
  if (torn_down_) return;
  // Coming back to this page, it takes the answer and picture slots again.
  if (session_.HasAnswers()) session_.Answers().Take();
  session_.TakePictureSlot();
}

void QVTWVRRemoteVideoController::ViewDidDisappear(bool animated) {
  QVTViewController::ViewDidDisappear(animated);
  // Off the navigation stack: left.
  if (!navigation_controller()) TearDown();
}

void QVTWVRRemoteVideoController::CreateWVRVideoUI() {
  // Sizes come from the screen, not the view, so the layout doesn't depend on the view's current
  // frame.
  const double W = services_.screen->bounds().width();
  const double H = services_.screen->bounds().height();
  const double area_height = W / kAreaRatio;
  View& root = *view();

  auto strip = std::make_shared<View>(Rect(0, 0, W, kTopStrip));
  strip->SetBackgroundColor(Color::Black());
  root.AddSubview(strip);

  PlaybackView_ = std::make_shared<View>(Rect(0, kTopStrip, W, area_height));
  PlaybackView_->SetBackgroundColor(Color::Black());
  PlaybackView_->SetClipsToBounds(true);
  PlaybackView_->SetOutletName("PlaybackView");
  auto tap = std::make_shared<TapGestureRecognizer>();
  // A tap on the area toggles the controls; ShouldReceiveTouch filters out taps on controls.
  tap->AddTarget(this, [this](GestureRecognizer&) { SingleGesture(); });
  tap->SetDelegate(this);
  PlaybackView_->AddGestureRecognizer(tap);
  root.AddSubview(PlaybackView_);

  host_ = LiveSession::MakeHost();
  PlaybackView_->AddSubview(host_);

  PlayAct_ = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::kWhite, Rect(0, 0, 50, 50));
  PlayAct_->SetCenter(PlaybackView_->bounds().Center());
  // Touches pass through the spinner to the area's tap.
  PlayAct_->SetUserInteractionEnabled(false);
  PlaybackView_->AddSubview(PlayAct_);

  BackBtn_ = std::make_shared<Button>(Rect(15, 15, 44, 45));
  BackBtn_->SetImage(ui::Image::Named("esc"));
  BackBtn_->SetOutletName("BackBtn");
  BackBtn_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { BackBtnClick(); });
  PlaybackView_->AddSubview(BackBtn_);

  PlayBtn_ = std::make_shared<Button>(Rect(0, 0, 65, 65));
  PlayBtn_->SetCenter(PlaybackView_->bounds().Center());
  PlayBtn_->SetImage(ui::Image::Named("play"));
  PlayBtn_->SetImage(ui::Image::Named("play"), ControlStates::kHighlighted);
  // Selected means playing, so the button shows the stop image.
  PlayBtn_->SetImage(ui::Image::Named("stop"), ControlStates::kSelected);
  PlayBtn_->SetImage(ui::Image::Named("stop"), ControlStates::kSelected | ControlStates::kHighlighted);
  // Hidden until the first tap on the area shows the controls.
  PlayBtn_->SetHidden(true);
  PlayBtn_->SetOutletName("PlayBtn");
  PlayBtn_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { PlayBtnClick(); });
  PlaybackView_->AddSubview(PlayBtn_);

  // The control bar lies along the area's bottom and starts hidden.
  auto bar = std::make_shared<ImageView>(Rect(0, area_height - kControlBarHeight, W, kControlBarHeight));
  bar->SetImageNamed("full_scree_bg");
  bar->SetUserInteractionEnabled(true);
  bar->SetHidden(true);
  bar->SetOutletName("ProgressBarBgView");
  ProgressBarBgView_ = bar;
  PlaybackView_->AddSubview(ProgressBarBgView_);

  FullScreenBtn_ = std::make_shared<Button>(Rect(W - 70, 0, 66, kControlBarHeight));
  FullScreenBtn_->SetImage(ui::Image::Named("full_scree"));
  FullScreenBtn_->SetOutletName("FullScreenBtn");
  FullScreenBtn_->AddTarget(this, ControlEvent::kTouchUpInside, [this] { FullScreenBtnClick(); });
  ProgressBarBgView_->AddSubview(FullScreenBtn_);

  // The maximum is set for each record from its size in bytes.
  WVRPlaySlider_ = std::make_shared<Slider>(Rect(25, kControlBarHeight / 2 - 15, W - 100, 31));
  WVRPlaySlider_->SetMinimumValue(0);
  WVRPlaySlider_->SetValue(0);
  WVRPlaySlider_->SetThumbImage(ui::Image::Named("step_ball"));
  WVRPlaySlider_->SetMinimumTrackTintColor(AppGreen());
  WVRPlaySlider_->SetOutletName("WVRPlaySlider");
  // Touching the slider pauses the stream while it is dragged.
  WVRPlaySlider_->AddTarget(this, ControlEvent::kTouchDown, [this] { WVRPausePlaying(); });
  // A finger lifted outside the slider (or a cancelled touch) seeks as one
  // lifted inside: the stream is never left paused under a playing button.
  WVRPlaySlider_->AddTarget(this, ControlEvent::kTouchUpInside | ControlEvent::kTouchUpOutside | ControlEvent::kTouchCancel,
                            [this] { WVRFinalValue(); });
  ProgressBarBgView_->AddSubview(WVRPlaySlider_);

  const double list_y = kTopStrip + area_height;
  RemoteVideoTable_ = std::make_shared<TableView>(Rect(0, list_y, W, H - list_y));
  QVTWVRRemoteVideoCell::RegisterNib();
  // The nib is registered just above, before the table looks it up by name.
  RemoteVideoTable_->RegisterNib(Nib::Named(QVTWVRRemoteVideoCell::kNibName), QVTWVRRemoteVideoCell::kReuseIdentifier);
  RemoteVideoTable_->SetRowHeight(kRowHeight);
  RemoteVideoTable_->SetTableFooterView(std::make_shared<View>(Rect(0, 0, W, 0)));
  RemoteVideoTable_->SetDataSource(this);
  RemoteVideoTable_->SetDelegate(this);
  // The list stays hidden until RefreshWVRRemoteUI shows it.
  RemoteVideoTable_->SetHidden(true);
  RemoteVideoTable_->SetOutletName("RemoteVideoTable");
  root.AddSubview(RemoteVideoTable_);

  // The list spinner and the notice are centred in the space below the area.
  const Point list_centre{W / 2, list_y + (H - list_y) / 2};
  Activity_ = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::kGray, Rect(0, 0, 50, 50));
  Activity_->SetCenter(list_centre);
  root.AddSubview(Activity_);
  Activity_->StartAnimating();

  NoticeLabel_ = std::make_shared<Label>(Rect(0, list_centre.y - 15, W, 30));
  NoticeLabel_->SetFont(Font::BoldSystem(kLargeFontSize));
  NoticeLabel_->SetTextColor(Color::Black());
  NoticeLabel_->SetTextAlignment(TextAlignment::kCenter);
  NoticeLabel_->SetOutletName("NoticeLabel");
  root.AddSubview(NoticeLabel_);
}

// ---------------------------------------------------------------- the list

void QVTWVRRemoteVideoController::WVRCameraParam(const tagNasCameraParam& record) {
  if (torn_down_) return;
  // The rows read it as they are drawn next; the list is not reloaded for it.
  ChannelParam_ = record;
}

void QVTWVRRemoteVideoController::RemoteFile(const std::string& name, int32_t total, int32_t number,
                                             const std::string& startDate, const std::string& endDate,
                                             int32_t size, int32_t channel) {
  if (torn_down_ || !Device_) return;
  // Each file is appended to the device's list, which the rows read.
  Device_->AppendToMsgList(CardFileMsg(name, startDate, endDate, size, channel));
  // The list is shown and reloaded once, when the last file arrives. Example: with total 3, after
  // the third.
  if (number == total) RefreshWVRRemoteUI();
}

void QVTWVRRemoteVideoController::RefreshWVRRemoteUI() {
  Activity_->StopAnimating();
  RemoteVideoTable_->SetHidden(false);
  RemoteVideoTable_->ReloadData();
}

void QVTWVRRemoteVideoController::StopActivity() {
  if (torn_down_) return;
  Activity_->StopAnimating();
  // Rows that arrived keep the list; otherwise it is hidden and the notice shown.
  if (Device_ && !Device_->MsgList().empty()) return;
  RemoteVideoTable_->SetHidden(true);
  NoticeLabel_->SetText(Localized("loc_ThisTimeThereIsNoVideo"));
}

int QVTWVRRemoteVideoController::NumberOfRows(TableView&, int) {
  return Device_ ? static_cast<int>(Device_->MsgList().size()) : 0;
}

double QVTWVRRemoteVideoController::HeightForRow(TableView&, IndexPath) { return kRowHeight; }

std::shared_ptr<TableViewCell> QVTWVRRemoteVideoController::CellForRow(TableView& table, IndexPath path) {
  auto cell = std::dynamic_pointer_cast<QVTWVRRemoteVideoCell>(
      table.DequeueReusableCell(QVTWVRRemoteVideoCell::kReuseIdentifier, path));
  if (!cell) return std::make_shared<TableViewCell>(TableViewCellStyle::kDefault, "");
  const MsgArray list = Device_ ? Device_->MsgList() : MsgArray{};
  // A row outside the list gets the dequeued cell unfilled.
  if (path.row < 0 || static_cast<size_t>(path.row) >= list.size()) return cell;
  const QVTMsg& msg = *list[static_cast<size_t>(path.row)];
  cell->QVTWVRRemoteTitleLabel->SetText(msg.HappenDate);
  cell->QVTWVRRemoteSizeLabel->SetText(SizeText(msg.RecordSize));
  cell->QVTWVRRemoteDeviceLabel->SetText(ChannelText(ChannelParam_, msg.Channel));
  return cell;
}

// ---------------------------------------------------------------- playing

void QVTWVRRemoteVideoController::DidSelectRow(TableView&, IndexPath path) {
  if (torn_down_ || !recorder_) return;
  // recorder_ is only set when Device_ is, so Device_ is not null here.
  const MsgArray list = Device_->MsgList();
  if (path.row < 0 || static_cast<size_t>(path.row) >= list.size()) return;
  const MsgPtr msg = list[static_cast<size_t>(path.row)];
  // The record playing so far goes first, with its renderer, even when it
  // has shown nothing yet.
  StopRecord();
  // The slider runs over the record's size in bytes; a negative size gives 0.
  WVRPlaySlider_->SetMaximumValue(std::max(0, msg->RecordSize));
  session_.TakePictureSlot();
  // Plays from the start of the record.
  recorder_->PlayRecord(msg->picPath, 0, 0, 0, 0);
  // StopRecord and TearDown send StopPlayRecord only when this flag shows a record was asked for.
  record_requested_ = true;
  PlayBtn_->SetSelected(true);
  // The area's spinner turns until the first picture builds a renderer.
  PlayAct_->StartAnimating();
}

void QVTWVRRemoteVideoController::StopRecord() {
  // Stop is sent only while this page holds the picture slot, so another page's playback is left
  // alone.
  if (record_requested_ && recorder_ && session_.HoldsPictureSlot()) recorder_->StopPlayRecord();
  record_requested_ = false;
  // The host lets go of the GL view before the renderer goes.
  host_->SetGLView(nullptr);
  host_->SetHidden(true);
  pictures_->Drop(kPictureChannel);
  // Reset so the slider and full-screen button ignore input until the next picture arrives.
  isPlaying_ = false;
  Progress_ = 0;
  WVRPlaySlider_->SetValue(0);
  PlayBtn_->SetSelected(false);
}

std::unique_ptr<gl::GLViewController> QVTWVRRemoteVideoController::CreateWVRPlayBackGLView(
    std::shared_ptr<YUVPictureSlot> picture, int width, int height) {
  if (torn_down_) return nullptr;
  // isPlaying_ enables slider seeks and the full-screen button.
  isPlaying_ = true;
  CameraWidth_ = width;
  CameraHeight_ = height;
  // The renderer lives in host_; FitRenderer then frames host_ to the picture's size.
  auto renderer = session_.MakeRendererIn(*host_, std::move(picture));
  FitRenderer();
  host_->SetHidden(false);
  // The controls stay above the newly shown host.
  PlaybackView_->BringSubviewToFront(BackBtn_.get());
  PlaybackView_->BringSubviewToFront(PlayBtn_.get());
  PlaybackView_->BringSubviewToFront(ProgressBarBgView_.get());
  PlayAct_->StopAnimating();
  return renderer;
}

void QVTWVRRemoteVideoController::FitRenderer() {
  // Before the first picture there is no size to fit.
  if (CameraWidth_ <= 0 || CameraHeight_ <= 0) return;
  // host_ is framed within the area for the camera's width and height, and the GL view then fills
  // it.
  host_->SetFrame(QVTWVRVideoController::FitInTile(PlaybackView_->bounds(), CameraWidth_, CameraHeight_));
  if (gl::GLView* gl_view = host_->gl_view()) gl_view->SetFrame({0, 0, host_->bounds().width(), host_->bounds().height()});
}

void QVTWVRRemoteVideoController::UpdatePlayBackRecvSize(int32_t bytes) {
  if (torn_down_) return;
  // Bytes received, the same unit as the slider's maximum.
  Progress_ = bytes;
  UpdateWVRProgressBar();
}

void QVTWVRRemoteVideoController::UpdateWVRProgressBar() { WVRPlaySlider_->SetValue(Progress_); }

// ---------------------------------------------------------------- controls

bool QVTWVRRemoteVideoController::ShouldReceiveTouch(GestureRecognizer&, const Touch& touch) {
  // Walks up from the touched view to the area; a control on the way (a button or the slider)
  // keeps the tap from toggling the controls.
  for (const View* v = touch.view.get(); v && v != PlaybackView_.get(); v = v->superview()) {
    if (dynamic_cast<const Control*>(v)) return false;
  }
  return true;
}

void QVTWVRRemoteVideoController::SingleGesture() {
  // The play button's hidden state decides, and all three toggle together.
  const bool show = PlayBtn_->hidden();
  PlayBtn_->SetHidden(!show);
  BackBtn_->SetHidden(!show);
  ProgressBarBgView_->SetHidden(!show);
}

void QVTWVRRemoteVideoController::PlayBtnClick() {
  if (torn_down_ || !recorder_) return;
  // Selected after the toggle means resume; otherwise pause.
  PlayBtn_->SetSelected(!PlayBtn_->selected());
  if (PlayBtn_->selected()) {
    // The picture slot is taken again before resuming, as another page may hold it.
    session_.TakePictureSlot();
    recorder_->ResumePlayRecord();
  } else {
    recorder_->PausePlayRecord();
  }
}

void QVTWVRRemoteVideoController::WVRPausePlaying() {
  // Ignored before the first picture.
  if (torn_down_ || !recorder_ || !isPlaying_) return;
  recorder_->PausePlayRecord();
}

void QVTWVRRemoteVideoController::WVRFinalValue() {
  if (torn_down_ || !recorder_ || !isPlaying_) return;
  session_.TakePictureSlot();
  // The slider value is a byte offset into the record.
  recorder_->ChangePlayRecordPos(static_cast<int32_t>(WVRPlaySlider_->value()));
  // The stream plays again from the new offset, whatever the button showed.
  PlayBtn_->SetSelected(true);
}

void QVTWVRRemoteVideoController::FullScreenBtnClick() {
  // Only while a picture is playing.
  if (!isPlaying_) return;
  isFullScreen_ = true;
  Application::Shared().SetStatusBarHidden(true);
  // Landscape while the page stays portrait: the area alone is turned.
  const Rect frame = services_.screen->ApplicationFrame();
  // A quarter turn; the status bar is hidden first.
  PlaybackView_->SetTransform(Transform::Rotation(std::numbers::pi / 2));
  // Bounds are swapped. Example: a 375 x 667 frame gives 667 x 375 bounds centred on the frame.
  PlaybackView_->SetBounds({0, 0, frame.height(), frame.width()});
  PlaybackView_->SetCenter(frame.Center());
  // The centre of the turned bounds.
  PlayBtn_->SetCenter({frame.height() / 2, frame.width() / 2});
  FitRenderer();
  // The bar runs along the bottom of the turned area, which is the frame's width high.
  ProgressBarBgView_->SetFrame({0, frame.width() - kControlBarHeight, frame.height(), kControlBarHeight});
  WVRPlaySlider_->SetFrame({25, 9, frame.height() - 100, 31});
  FullScreenBtn_->SetHidden(true);
  RemoteVideoTable_->SetHidden(true);
  view()->BringSubviewToFront(PlaybackView_.get());
}

void QVTWVRRemoteVideoController::BackBtnClick() {
  // Outside full screen, Back leaves the page with animation.
  if (!isFullScreen_) {
    Leave(true);
    return;
  }
  isFullScreen_ = false;
  Application::Shared().SetStatusBarHidden(false);
  const double W = services_.screen->bounds().width();
  const double area_height = W / kAreaRatio;
  // Undoes the turn and puts the area, renderer and controls back in portrait.
  PlaybackView_->SetTransform(Transform::Identity());
  PlaybackView_->SetFrame({0, kTopStrip, W, area_height});
  FitRenderer();
  PlayBtn_->SetCenter(PlaybackView_->bounds().Center());
  ProgressBarBgView_->SetFrame({0, area_height - kControlBarHeight, W, kControlBarHeight});
  WVRPlaySlider_->SetFrame({25, 9, W - 100, 31});
  FullScreenBtn_->SetHidden(false);
  RemoteVideoTable_->SetHidden(false);
}

// ---------------------------------------------------------------- leaving

void QVTWVRRemoteVideoController::CloseWVRRemotreView() {
  Application::Shared().SetStatusBarHidden(false);
  Leave(false);
}

void QVTWVRRemoteVideoController::Leave(bool animated) {
  // Popping may release the page: keep it to the end of this call.
  auto keep = weak_from_this().lock();
  NavigationController* nav = navigation_controller();
  TearDown();
  if (!nav) return;
  nav->RemoveViewController(this, animated);
}

void QVTWVRRemoteVideoController::TearDown() {
  // Runs once; later calls return.
  if (torn_down_) return;
  torn_down_ = true;
  CancelTimers();
  StopObserving();
  if (isFullScreen_) Application::Shared().SetStatusBarHidden(false);
  // What a newer page of the same WVR took stays with it: its playback,
  // its slots and its rows.
  const bool holds = session_.HoldsPictureSlot();
  // The session runs this on teardown: stop is sent only when this page asked for a record and
  // held the picture slot, then host_ lets go of its GL view.
  session_.TearDown([this, holds] {
    if (record_requested_ && holds && recorder_) recorder_->StopPlayRecord();
    if (host_) host_->SetGLView(nullptr);
  });
  if (holds && Device_) Device_->setMsgList({});
  // Restores the idle timer value saved on load.
  if (holds_idle_timer_) Application::Shared().SetIdleTimerDisabled(idle_timer_was_disabled_);
}

}  // namespace qvt
