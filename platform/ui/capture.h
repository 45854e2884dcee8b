// Camera capture for reading QR codes. The camera is a stand-in: its
// frames come from a picture or a video file named by a setting
// (CaptureDevice::SetSourceFile, else the environment variable
// QVT_CAMERA_SOURCE); with neither there is no camera. A running session
// takes a frame ten times a second on the main loop, shows it in its
// preview views and hands it to its metadata output, which decodes QR
// codes with zbar inside its rectangle of interest and reports the first
// code found once per run.
//
// Frames are taken as the sensor sees them: the rectangle of interest is
// in the frame's own normalised coordinates (x across, y down, 0 to 1).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/media_file.h"
#include "platform/ui/object.h"
#include "platform/ui/video_view.h"

namespace qvt::ui {

enum class CaptureAuthorization { kNotDetermined, kRestricted, kDenied, kAuthorized };

class CaptureDevice {
 public:
  // The camera, or null when no source is set.
  static std::shared_ptr<CaptureDevice> DefaultVideoDevice();
  static void SetSourceFile(std::optional<std::filesystem::path> file);
  static std::optional<std::filesystem::path> SourceFile();

  // The user's answer (injectable); not determined until asked.
  static CaptureAuthorization AuthorizationStatus();
  static void SetAuthorizationStatus(CaptureAuthorization status);
  // Asks when not determined (the answer given by SetAccessAnswer, yes by
  // default, becomes the status); the completion runs on the main loop.
  static void RequestAccess(std::function<void(bool granted)> completion);
  static void SetAccessAnswer(bool granted);

  const std::filesystem::path& source() const { return source_; }

  explicit CaptureDevice(std::filesystem::path source) : source_(std::move(source)) {}

 private:
  std::filesystem::path source_;
};

inline constexpr std::string_view kMetadataObjectTypeQRCode = "org.iso.QRCode";

struct MetadataObject {
  std::string type;
  std::string string_value;
  Rect bounds;  // normalised frame coordinates
};

class MetadataOutput;

class MetadataOutputDelegate {
 public:
  virtual ~MetadataOutputDelegate() = default;
  virtual void DidOutputMetadataObjects(MetadataOutput& output, const std::vector<MetadataObject>& objects) = 0;
};

class MetadataOutput {
 public:
  MetadataOutput();
  ~MetadataOutput();
  MetadataOutput(const MetadataOutput&) = delete;
  MetadataOutput& operator=(const MetadataOutput&) = delete;

  void SetDelegate(MetadataOutputDelegate* d) { delegate_ = d; }
  // Only QR codes are read; other types are ignored.
  void SetMetadataObjectTypes(std::vector<std::string> types) { types_ = std::move(types); }
  const std::vector<std::string>& metadata_object_types() const { return types_; }
  const Rect& rect_of_interest() const { return interest_; }
  void SetRectOfInterest(const Rect& r) { interest_ = r; }

  // Decodes one RGB frame; the codes found in the rectangle of interest.
  std::vector<MetadataObject> Scan(const qvt::Image& frame);

 private:
  friend class CaptureSession;
  void Offer(const qvt::Image& frame);

  WeakRef<MetadataOutputDelegate> delegate_;
  std::vector<std::string> types_;
  Rect interest_{0, 0, 1, 1};
  bool reported_ = false;
  void* scanner_ = nullptr;  // zbar_image_scanner_t
};

class CaptureSession : public Trackable, public TimerHost {
 public:
  static constexpr Duration kFrameInterval = std::chrono::milliseconds(100);

  CaptureSession() = default;
  ~CaptureSession() override;

  const std::string& preset() const { return preset_; }
  void SetPreset(std::string preset) { preset_ = std::move(preset); }
  bool CanAddInput(const std::shared_ptr<CaptureDevice>& device) const { return device && !input_; }
  void AddInput(std::shared_ptr<CaptureDevice> device);
  bool CanAddOutput(const std::shared_ptr<MetadataOutput>& output) const { return output && !output_; }
  void AddOutput(std::shared_ptr<MetadataOutput> output);

  void StartRunning();
  void StopRunning();
  bool running() const { return static_cast<bool>(timer_); }
  int64_t frames() const { return frames_; }

  // A preview that shows the session's frames (the preview layer).
  std::shared_ptr<VideoView> MakePreviewView();

 private:
  std::optional<qvt::Image> NextFrame();
  void Tick();

  std::string preset_ = "high";
  std::shared_ptr<CaptureDevice> input_;
  std::shared_ptr<MetadataOutput> output_;
  std::vector<std::weak_ptr<VideoView>> previews_;
  std::unique_ptr<MediaFile> video_;
  std::optional<qvt::Image> still_;
  bool source_failed_ = false;
  Timer timer_;
  int64_t frames_ = 0;
};

}  // namespace qvt::ui
