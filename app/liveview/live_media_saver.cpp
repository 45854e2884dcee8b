/*
 * Names each snapshot or recording by exclusively creating its file in the device's day folder,
 * trying same-second suffixes, and pairs it with a message row through the device manager.
 * Snapshots reach Stored either from a pending request served in OnPicture (JPEG conversion and an
 * atomic write) or from the device player under the snapshot lock. Stored records the row and the
 * last path, then plays the shutter and calls the screen's callback on the main loop while holding
 * the saver alive. Recordings write their row at the start and complete or delete it, with the
 * file, at the stop.
 */
#include "app/liveview/live_media_saver.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "app/liveview/yuv_to_rgb.h"
#include "base/log.h"
#include "device/media_layout.h"
#include "device/msg.h"
#include "platform/core/bundle.h"
#include "platform/core/dispatch.h"
#include "platform/core/files.h"
#include "platform/ui/application.h"
#include "platform/ui/localization.h"
#include "platform/ui/object.h"
#include "platform/ui/sound.h"
#include "platform/ui/text.h"

namespace qvt {

namespace {

constexpr Duration kNoticeFade = std::chrono::seconds(1);
constexpr Duration kReminderFade = std::chrono::seconds(2);

// Creates the file only if nothing is there yet: 1 made, 0 taken, -1 failed.
int CreateExclusively(const std::filesystem::path& path) {
  // O_EXCL makes the check and the creation one step, so two writers cannot claim the same name.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd >= 0) {
    ::close(fd);
    return 1;
  }
  // EEXIST returns 0 so Claim tries the next suffix; any other error ends the claim.
  return errno == EEXIST ? 0 : -1;
}

void PlayShutter() {
  const auto path = Bundle::Main().PathForResource(LiveMediaSaver::kShutterSound, LiveMediaSaver::kShutterSoundType);
  if (!path) {
    DebugPrint("snapshot: %s.%s is not in the bundle", LiveMediaSaver::kShutterSound,
               LiveMediaSaver::kShutterSoundType);
    return;
  }
  ui::SystemSoundID id = 0;
  if (ui::AudioServicesCreateSystemSoundID(*path, &id) != 0) return;
  ui::AudioServicesPlaySystemSound(id);
  ui::AudioServicesDisposeSystemSoundID(id);
}

}  // namespace

int32_t RecordFrameRate(bool hd, bool sd, bool fluent) {
  // hd alone gives 20; hd with sd or fluent gives 10; sd without fluent gives 15; fluent alone or
  // nothing gives 10.
  if (hd && !sd && !fluent) return 20;
  if (hd) return 10;
  if (sd && !fluent) return 15;
  return 10;
}

std::string RecordClockText(int32_t seconds) {
  if (seconds < 0) seconds = 0;
  char text[32];
  // 3725 seconds reads "01:02:05"; a negative count was already clamped to "00:00:00".
  std::snprintf(text, sizeof(text), "%02d:%02d:%02d", seconds / 3600, seconds % 3600 / 60, seconds % 60);
  return text;
}

void ShowSnapshotNotice(ui::View& screen) {
  auto notice = std::make_shared<ui::Label>();
  const ui::Font font = ui::Font::BoldSystem(17);
  const std::string text = ui::Localized("loc_SnapshotSuccess");
  notice->SetText(text);
  notice->SetFont(font);
  notice->SetTextColor(ui::Color::White());
  notice->SetBackgroundColor(ui::Color::Black());
  notice->SetTextAlignment(ui::TextAlignment::kCenter);
  // Ten points of padding are added to the measured text width.
  const double width = ui::MeasureText(text, font).width + 10;
  notice->SetFrame({0, 0, width, 30});
  notice->SetCenter(screen.bounds().Center());
  notice->SetUserInteractionEnabled(false);
  screen.AddSubview(notice);
  // The fade belongs to the notice: it goes with the screen.
  ui::Label* label = notice.get();
  notice->Animate(kNoticeFade, [label] { label->SetAlpha(0); }, [label](bool) {
    // The screen held the last reference: the notice goes after this call.
    ui::ReleaseLater(label->shared_from_this());
    label->RemoveFromSuperview();
  });
}

std::shared_ptr<ui::Label> MakeRecordReminder() {
  auto reminder = std::make_shared<ui::Label>();
  reminder->SetFont(ui::Font::BoldSystem(20));
  reminder->SetTextColor(ui::Color::White());
  reminder->SetBackgroundColor(ui::Color::Black());
  reminder->SetTextAlignment(ui::TextAlignment::kCenter);
  reminder->SetUserInteractionEnabled(false);
  reminder->SetHidden(true);
  return reminder;
}

bool ShowRecordReminder(ui::Label& reminder, ui::View& screen, const std::string& text) {
  // A reminder still fading keeps its text; the caller gets false.
  if (!reminder.hidden()) return false;
  if (reminder.superview() != &screen) screen.AddSubview(reminder.shared_from_this());
  screen.BringSubviewToFront(&reminder);
  const ui::Rect area = screen.bounds();
  const ui::Size size = ui::MeasureText(text, ui::Font::BoldSystem(20), {area.height(), 40});
  reminder.SetFrame({0, 0, size.width + 10, 40});
  reminder.SetCenter(area.Center());
  // Alpha goes back to 1 because the previous fade left it at 0.
  reminder.SetAlpha(1);
  reminder.SetHidden(false);
  reminder.SetText(text);
  ui::Label* label = &reminder;
  reminder.Animate(kReminderFade, [label] { label->SetAlpha(0); }, [label](bool) { label->SetHidden(true); });
  return true;
}

// ---------------------------------------------------------------- the saver

LiveMediaSaver::LiveMediaSaver(std::shared_ptr<QVTDevice> device, QVTDeviceManager* manager, Clock& clock,
                               MainLoop& loop)
    : device_(std::move(device)), manager_(manager), clock_(clock), loop_(loop) {}

LiveMediaSaver::~LiveMediaSaver() = default;

void LiveMediaSaver::SetSnapshotStored(std::function<void()> stored) { stored_ = std::move(stored); }

void LiveMediaSaver::Detach() {
  detached_ = true;
  // Clearing the callback as well means a main-loop job queued by Stored finds nothing to call
  // after the screen goes.
  stored_ = nullptr;
}

std::string LiveMediaSaver::lastSnapshot() const {
  std::lock_guard<std::mutex> lock(last_mutex_);
  return last_snapshot_;
}

std::optional<LiveMediaSaver::Claimed> LiveMediaSaver::Claim(std::string_view prefix, std::string_view extension) {
  if (!device_) return std::nullopt;
  const int32_t id = device_->ID();
  // One clock reading names every suffix tried, so all candidates share the same day folder and
  // time.
  const auto when = clock_.WallNow();
  const auto stamp = DeviceMediaLayout::StampAt(when);
  DeviceMediaLayout::EnsureDayFolder(id, stamp);
  const std::string base = DeviceMediaLayout::DayFolder(id, stamp) + "/" + std::string(prefix) + "-" + stamp.time;
  // Up to kMaxSuffix + 1 names: base.jpg, then base-1.jpg through base-99.jpg.
  for (int n = 0; n <= kMaxSuffix; ++n) {
    std::string relative = base + (n ? "-" + std::to_string(n) : std::string()) + std::string(extension);
    std::filesystem::path full = DeviceMediaLayout::FullPath(relative);
    const int made = CreateExclusively(full);
    if (made > 0) return Claimed{std::move(relative), std::move(full), when};
    if (made < 0) {
      DebugPrint("media: cannot create %s", full.filename().c_str());
      return std::nullopt;
    }
  }
  DebugPrint("media: every name of %s is taken", base.c_str());
  return std::nullopt;
}

void LiveMediaSaver::Stored(const Claimed& file) {
  // Without a manager the row counts as -1, which is only logged; the file stays.
  const int32_t row = manager_ ? manager_->InsertSnapshotMsg(device_->ID(), file.relative, device_->DeviceName()) : -1;
  if (row < 0) DebugPrint("snapshot: no message row for %s", file.relative.c_str());
  {
    // Under the mutex because lastSnapshot may be read from any thread.
    std::lock_guard<std::mutex> lock(last_mutex_);
    last_snapshot_ = file.relative;
  }
  // The screen goes before a job it owns runs; the saver may outlive it.
  auto self = shared_from_this();
  loop_.RunAsync([self] {
    PlayShutter();
    if (!self->detached_ && self->stored_) self->stored_();
  });
}

// ---------------------------------------------------------------- picture route

void LiveMediaSaver::OnPicture(const uint8_t* yuv, int32_t len, int32_t width, int32_t height) {
  // The exchange clears the request before the picture is checked, so any number of earlier
  // requests make at most one snapshot, and a request met by an empty picture is cleared with
  // nothing written.
  if (snapshot_requested_.exchange(false) && yuv && len > 0) {
    WritePictureSnapshot({yuv, static_cast<size_t>(len)}, width, height);
  }
  has_picture_ = true;
}

std::optional<std::string> LiveMediaSaver::WritePictureSnapshot(std::span<const uint8_t> picture, int width,
                                                                int height) {
  const auto jpeg = YUV420ToJpeg(picture, width, height, 1.0);
  if (!jpeg) return std::nullopt;
  const auto file = Claim("Snapshot", ".jpg");
  if (!file) return std::nullopt;
  std::error_code error;
  if (!WriteFileAtomically(file->full, *jpeg, &error)) {
    DebugPrint("snapshot: writing %s failed: %s", file->full.filename().c_str(), error.message().c_str());
    // The claimed file is removed so no snapshot file is left without its row.
    RemoveItem(file->full);
    return std::nullopt;
  }
  Stored(*file);
  return file->relative;
}

// ---------------------------------------------------------------- player route

void LiveMediaSaver::CapturePicturesAsync() {
  auto self = shared_from_this();
  ConcurrentQueue::Global().Async([self] { self->CapturePictures(); });
}

std::optional<std::string> LiveMediaSaver::CapturePictures() {
  // The lock lets only one player-route snapshot run at a time; a second caller waits.
  std::lock_guard<std::mutex> lock(snapshot_lock_);
  std::optional<std::string> stored;
  CameraOperations* camera = device_ ? device_->AsCamera() : nullptr;
  if (has_picture_ && camera) {
    snapshotting_ = true;
    if (const auto file = Claim("Snapshot", ".jpg")) {
      if (camera->CapturePictures(file->full.string())) {
        Stored(*file);
        stored = file->relative;
      } else {
        // The player failed: the claimed empty file goes again.
        RemoveItem(file->full);
      }
    }
    // The picture flag is cleared even when the claim or the capture failed.
    if (one_per_picture_) has_picture_ = false;
  }
  // Reset outside the branch, so it ends false whether or not a capture ran.
  snapshotting_ = false;
  return stored;
}

// ---------------------------------------------------------------- recording

bool LiveMediaSaver::StartLocalRecord(int32_t width, int32_t height, int32_t frameRate) {
  // A running recording is kept as it is; no second file is claimed.
  if (isLocalRecording()) return true;
  const auto file = Claim("LocalRecord", ".mp4");
  if (!file) return false;
  record_start_time_ = LocalTimeText(std::chrono::system_clock::to_time_t(file->when));
  db_file_path_ = file->relative;
  // From this assignment isLocalRecording reads true.
  record_file_ = file->full;
  // The row goes in now, ending where it starts until the stop completes
  // it: the file a killed app leaves plays up to its last fragment, and is
  // listed.
  record_row_ = manager_ ? manager_->InsertLocalRecordMsg(device_->ID(), record_start_time_, record_start_time_,
                                                          db_file_path_, 0, device_->DeviceName())
                         : -1;
  if (manager_ && record_row_ < 0) DebugPrint("recording: no message row yet for %s", db_file_path_.c_str());
  if (CameraOperations* camera = device_->AsCamera()) {
    camera->StartRecord(record_file_.string(), width, height, frameRate);
  }
  return true;
}

LiveMediaSaver::RecordEnd LiveMediaSaver::StopLocalRecord() {
  if (!isLocalRecording()) return RecordEnd::kNone;
  CameraOperations* camera = device_->AsCamera();
  // Without a camera the stop counts as 0, so the recording is treated as failed.
  const int32_t closed = camera ? camera->StopRecord() : 0;
  RecordEnd end = RecordEnd::kFailed;
  if (closed != 0) {
    const std::string ended = LocalTimeText(std::chrono::system_clock::to_time_t(clock_.WallNow()));
    if (manager_ && record_row_ >= 0) {
      manager_->CompleteLocalRecordMsg(record_row_, ended);
    } else if (manager_) {
      manager_->InsertLocalRecordMsg(device_->ID(), record_start_time_, ended, db_file_path_, 0,
                                     device_->DeviceName());
    }
    end = RecordEnd::kSaved;
  } else {
    // Row and file go together.
    if (manager_ && record_row_ >= 0) manager_->RemoveMessage(record_row_);
    RemoveItem(record_file_);
  }
  // Every field is cleared on both roads, so isLocalRecording reads false and a new recording can
  // start.
  record_row_ = -1;
  record_start_time_.clear();
  db_file_path_.clear();
  record_file_.clear();
  return end;
}

}  // namespace qvt
