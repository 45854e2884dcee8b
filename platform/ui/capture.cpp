/*
 * Reads QR codes from frames taken out of a picture or video file. Process-wide settings (source
 * path, authorization status, the answer a request gets) sit behind one mutex. A CaptureSession
 * runs a repeating main-loop timer whose Tick pulls the next frame, hands it to every live preview
 * view, then offers it to the MetadataOutput, which turns the rectangle of interest to grey,
 * decodes it with zbar and tells its delegate once per run.
 */
#include "platform/ui/capture.h"

#include <zbar.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace qvt::ui {

using namespace zbar;  // the C API lives in this namespace under C++

namespace {

// Shared by all the static CaptureDevice functions, each of which takes the mutex; answer matters
// only while status is still undetermined.
struct CaptureSettings {
  std::mutex mutex;
  std::optional<std::filesystem::path> source;
  CaptureAuthorization status = CaptureAuthorization::kNotDetermined;
  bool answer = true;
};

CaptureSettings& Settings() {
  // Allocated once and never deleted, so the reference stays usable even during static
  // destruction.
  static CaptureSettings* s = new CaptureSettings;
  return *s;
}

bool IsStill(const std::filesystem::path& p) {
  std::string ext = p.extension().string();
  // Case is ignored, so photo.JPG counts as a still; any other extension is opened as a video.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

}  // namespace

// ---------------------------------------------------------------- device

std::shared_ptr<CaptureDevice> CaptureDevice::DefaultVideoDevice() {
  auto source = SourceFile();
  return source ? std::make_shared<CaptureDevice>(*source) : nullptr;
}

void CaptureDevice::SetSourceFile(std::optional<std::filesystem::path> file) {
  CaptureSettings& s = Settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.source = std::move(file);
}

std::optional<std::filesystem::path> CaptureDevice::SourceFile() {
  CaptureSettings& s = Settings();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.source) return s.source;
  }
  // An explicit setting wins over the environment, and an empty variable counts as unset.
  const char* env = std::getenv("QVT_CAMERA_SOURCE");
  if (env && *env) return std::filesystem::path(env);
  return std::nullopt;
}

CaptureAuthorization CaptureDevice::AuthorizationStatus() {
  CaptureSettings& s = Settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.status;
}

void CaptureDevice::SetAuthorizationStatus(CaptureAuthorization status) {
  CaptureSettings& s = Settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.status = status;
}

void CaptureDevice::SetAccessAnswer(bool granted) {
  CaptureSettings& s = Settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.answer = granted;
}

void CaptureDevice::RequestAccess(std::function<void(bool granted)> completion) {
  CaptureSettings& s = Settings();
  bool granted;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // Only a request made while undetermined turns the configured answer into the status; later
    // SetAccessAnswer calls change nothing.
    if (s.status == CaptureAuthorization::kNotDetermined) {
      s.status = s.answer ? CaptureAuthorization::kAuthorized : CaptureAuthorization::kDenied;
    }
    granted = s.status == CaptureAuthorization::kAuthorized;
  }
  // The completion is posted even when the status was already known, so it never runs before
  // RequestAccess returns.
  if (completion) MainLoop::Main().RunAsync([completion = std::move(completion), granted] { completion(granted); });
}

// ---------------------------------------------------------------- metadata output

MetadataOutput::MetadataOutput() {
  zbar_image_scanner_t* scanner = zbar_image_scanner_create();
  // Every symbology is switched off first and then QR alone is enabled.
  zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
  zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
  scanner_ = scanner;
}

MetadataOutput::~MetadataOutput() { zbar_image_scanner_destroy(static_cast<zbar_image_scanner_t*>(scanner_)); }

std::vector<MetadataObject> MetadataOutput::Scan(const qvt::Image& frame) {
  std::vector<MetadataObject> found;
  // Nothing is scanned unless the QR type is among the requested types; the list starts empty, so
  // SetMetadataObjectTypes must name it first.
  if (frame.empty() || !frame.valid() ||
      std::find(types_.begin(), types_.end(), kMetadataObjectTypeQRCode) == types_.end()) {
    return found;
  }
  // The rectangle of interest in pixels, as grey levels.
  const Rect r = interest_;
  // The start edge truncates and the end edge rounds: an interest at x 0.25, width 0.5 on a
  // 640-pixel frame gives x0 160 and x1 int(480.5) = 480, so 320 columns.
  const int x0 = std::clamp(static_cast<int>(r.MinX() * frame.width), 0, frame.width);
  const int y0 = std::clamp(static_cast<int>(r.MinY() * frame.height), 0, frame.height);
  const int x1 = std::clamp(static_cast<int>(r.MaxX() * frame.width + 0.5), x0, frame.width);
  const int y1 = std::clamp(static_cast<int>(r.MaxY() * frame.height + 0.5), y0, frame.height);
  const int w = x1 - x0, h = y1 - y0;
  if (w <= 0 || h <= 0) return found;
  const size_t grey_size = static_cast<size_t>(w) * static_cast<size_t>(h);
  // malloc, because the zbar image takes the buffer and frees it through zbar_image_free_data when
  // zbar_image_destroy runs below.
  auto* grey = static_cast<unsigned char*>(std::malloc(grey_size));
  if (!grey) return found;
  const int channels = frame.channels();
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = frame.pixels.data() + static_cast<size_t>(y0 + y) * frame.stride() + static_cast<size_t>(x0) * channels;
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = row + static_cast<size_t>(x) * channels;
      // Weights sum to 256, so the shift divides by 256: a white pixel gives (77+150+29)*255 >> 8
      // = 255. The first three channels are read as red, green, blue.
      grey[static_cast<size_t>(y) * w + x] = static_cast<unsigned char>((77 * p[0] + 150 * p[1] + 29 * p[2]) >> 8);
    }
  }
  zbar_image_t* image = zbar_image_create();
  zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
  zbar_image_set_size(image, static_cast<unsigned>(w), static_cast<unsigned>(h));
  zbar_image_set_data(image, grey, grey_size, zbar_image_free_data);
  if (zbar_scan_image(static_cast<zbar_image_scanner_t*>(scanner_), image) > 0) {
    for (const zbar_symbol_t* s = zbar_image_first_symbol(image); s; s = zbar_symbol_next(s)) {
      if (zbar_symbol_get_type(s) != ZBAR_QRCODE) continue;
      MetadataObject object{std::string(kMetadataObjectTypeQRCode),
                            std::string(zbar_symbol_get_data(s), zbar_symbol_get_data_length(s)), {}};
      const unsigned points = zbar_symbol_get_loc_size(s);
      if (points > 0) {
        double minx = 1e9, miny = 1e9, maxx = -1e9, maxy = -1e9;
        for (unsigned i = 0; i < points; ++i) {
          // Corners are relative to the crop, so its origin is added back before normalising by
          // the whole frame: crop x 0 to 100 with x0 160 on a 640-wide frame gives x 0.25, width
          // 0.15625.
          const double px = x0 + zbar_symbol_get_loc_x(s, i), py = y0 + zbar_symbol_get_loc_y(s, i);
          minx = std::min(minx, px);
          maxx = std::max(maxx, px);
          miny = std::min(miny, py);
          maxy = std::max(maxy, py);
        }
        object.bounds = {minx / frame.width, miny / frame.height, (maxx - minx) / frame.width, (maxy - miny) / frame.height};
      }
      found.push_back(std::move(object));
    }
  }
  zbar_image_destroy(image);
  return found;
}

void MetadataOutput::Offer(const qvt::Image& frame) {
  // reported_ latches after the first non-empty scan, so the delegate hears once per run.
  if (reported_) return;
  auto objects = Scan(frame);
  if (objects.empty()) return;
  reported_ = true;
  // The delegate is held weakly; if it is gone the codes are dropped but the latch stays set.
  if (MetadataOutputDelegate* d = delegate_.get()) d->DidOutputMetadataObjects(*this, objects);
}

// ---------------------------------------------------------------- session

CaptureSession::~CaptureSession() { CancelTimers(); }

void CaptureSession::AddInput(std::shared_ptr<CaptureDevice> device) {
  if (CanAddInput(device)) input_ = std::move(device);
}

void CaptureSession::AddOutput(std::shared_ptr<MetadataOutput> output) {
  if (CanAddOutput(output)) output_ = std::move(output);
}

std::shared_ptr<VideoView> CaptureSession::MakePreviewView() {
  auto view = std::make_shared<VideoView>();
  view->SetGravity(VideoGravity::kResizeAspectFill);
  previews_.push_back(view);
  return view;
}

void CaptureSession::StartRunning() {
  if (running()) return;
  // Clearing the latch lets a restarted session report a code again.
  if (output_) output_->reported_ = false;
  timer_ = ScheduleTimer(kFrameInterval, true, [this] { Tick(); });
  // The first frame is taken at once, not after a full interval.
  Tick();
}

void CaptureSession::StopRunning() {
  timer_.Invalidate();
  timer_ = {};
}

std::optional<qvt::Image> CaptureSession::NextFrame() {
  // source_failed_ is only ever set, so after one failed read this session yields no more frames.
  if (!input_ || source_failed_) return std::nullopt;
  const std::filesystem::path& source = input_->source();
  if (IsStill(source)) {
    if (!still_) {
      still_ = LoadImageFile(source, PixelFormat::kRgb);
      if (!still_) {
        std::fprintf(stderr, "camera: cannot read %s\n", source.c_str());
        source_failed_ = true;
      }
    }
    return still_;
  }
  if (!video_) {
    std::string error;
    video_ = MediaFile::Open(source, &error);
    if (!video_ || !video_->has_video()) {
      std::fprintf(stderr, "camera: %s\n", error.empty() ? "no video in the source" : error.c_str());
      video_.reset();
      source_failed_ = true;
      return std::nullopt;
    }
  }
  auto picture = video_->NextPicture();
  // At the end the video is rewound once; if that fails or gives no picture, this tick yields
  // nothing.
  if (!picture && video_->Rewind()) picture = video_->NextPicture();  // the camera keeps looking: loop
  if (!picture) return std::nullopt;
  return std::move(picture->image);
}

void CaptureSession::Tick() {
  auto frame = NextFrame();
  if (!frame) return;
  ++frames_;
  std::erase_if(previews_, [](const auto& p) { return p.expired(); });
  for (const auto& p : previews_) {
    if (auto view = p.lock()) view->SetPicture(*frame);
  }
  // A local reference keeps the output alive through Offer, whatever the delegate does to the
  // session.
  auto keep = output_;  // the delegate may stop the session
  if (keep) keep->Offer(*frame);
}

}  // namespace qvt::ui
