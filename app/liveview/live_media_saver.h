// What every live view keeps of the picture on screen: JPEG snapshots and
// MP4 recordings in the device's day folder, each with its message row, so
// the records tab lists them.
//
// Names come from one clock reading (DeviceMediaLayout). A name already
// taken in that second gets "-1", "-2"... before its extension, so a second
// snapshot or recording in the same second loses neither file nor row. A
// name is claimed by creating the file exclusively before anything is
// written to it; every road that ends without a row removes it again.
//
// Two snapshot routes:
//  - the picture route: a request (RequestSnapshot) is served by the next
//    picture on the decoder thread (OnPicture): converted to JPEG at the
//    best quality and written atomically;
//  - the player route (CapturePictures): the device's player writes its
//    next decoded picture, run on the global queue under the snapshot lock.
// A stored snapshot plays the shutter sound and calls the screen's notice
// on the main loop. Recordings are started and stopped on the main thread;
// the device's player writes the MP4; its message row is written at the
// start (a killed app leaves a listed recording) and completed at the stop.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "device/device.h"
#include "device/device_manager.h"
#include "platform/clock/clock.h"
#include "platform/core/main_loop.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace qvt {

// The frame rate of a recording from the watch-mode buttons: HD alone 20,
// else HD 10, else SD without fluent 15, else 10.
int32_t RecordFrameRate(bool hd, bool sd, bool fluent);

// The record clock: "%02d:%02d:%02d", hours not limited to two digits.
std::string RecordClockText(int32_t seconds);

// The snapshot notice: "loc_SnapshotSuccess", bold 17, white on black,
// centred over `screen`, faded out over a second and then removed.
void ShowSnapshotNotice(ui::View& screen);

// The record reminder (`RecordingRemind`): shown with `text` only while it
// is hidden, sized to the text, centred in `screen`, then faded out over two
// seconds and hidden. False when it was on show and the text was dropped.
bool ShowRecordReminder(ui::Label& reminder, ui::View& screen, const std::string& text);
// The reminder's look: white bold 20 on black, centred text, hidden.
std::shared_ptr<ui::Label> MakeRecordReminder();

class LiveMediaSaver : public std::enable_shared_from_this<LiveMediaSaver> {
 public:
  static constexpr const char* kShutterSound = "photoShutter";
  static constexpr const char* kShutterSoundType = "caf";
  // Same-second suffixes tried before a name counts as unavailable.
  static constexpr int kMaxSuffix = 99;

  // `manager` writes the message rows; `clock` names the files.
  LiveMediaSaver(std::shared_ptr<QVTDevice> device, QVTDeviceManager* manager, Clock& clock,
                 MainLoop& loop);
  ~LiveMediaSaver();
  LiveMediaSaver(const LiveMediaSaver&) = delete;
  LiveMediaSaver& operator=(const LiveMediaSaver&) = delete;

  // Main thread: called on the main loop after each stored snapshot (the
  // screen's notice). Detach drops it for good, at the screen's teardown.
  void SetSnapshotStored(std::function<void()> stored);
  void Detach();
  const std::shared_ptr<QVTDevice>& device() const { return device_; }

  // ---- Picture route
  // Any thread: the next picture becomes a snapshot. Requests made before
  // it arrives make one snapshot.
  void RequestSnapshot() { snapshot_requested_ = true; }
  bool snapshotRequested() const { return snapshot_requested_; }
  // Decoder thread, every picture (`len` bytes of I420, width x height):
  // serves a pending request and notes that a picture was seen.
  void OnPicture(const uint8_t* yuv, int32_t len, int32_t width, int32_t height);
  // A picture has arrived (`bSnapshotData`).
  bool hasPicture() const { return has_picture_; }

  // ---- Player route
  // Main thread: runs CapturePictures on the global queue.
  void CapturePicturesAsync();
  // Any thread but the main one (it waits for the next picture): with a
  // picture seen, asks the device's player for a JPEG of its next picture.
  // The relative path stored, or nothing.
  std::optional<std::string> CapturePictures();
  // A player-route snapshot runs (`isSnapshoting`).
  bool isSnapshoting() const { return snapshotting_; }
  // Each picture serves one player-route snapshot: a capture clears the
  // picture flag, so the next one waits for a new picture.
  void SetOneSnapshotPerPicture(bool on) { one_per_picture_ = on; }

  // ---- Recording, main thread
  // Claims the file, writes its message row (ending at its start) and asks
  // the device to record into it; the device's answer is not looked at (a
  // recording that did not start is found out when it stops). False only
  // when no file name could be claimed.
  bool StartLocalRecord(int32_t width, int32_t height, int32_t frameRate);
  enum class RecordEnd { kNone, kSaved, kFailed };
  // kSaved with its message row completed by its end, kFailed with the
  // file and its row deleted, kNone when nothing was recording.
  RecordEnd StopLocalRecord();
  bool isLocalRecording() const { return !record_file_.empty(); }
  // The running recording's path relative to the documents folder
  // (`DBFilePath`) and its start ("yyyy-MM-dd HH:mm:ss").
  const std::string& DBFilePath() const { return db_file_path_; }
  const std::string& RecordStartTime() const { return record_start_time_; }

  // The relative path of the last stored snapshot (any thread).
  std::string lastSnapshot() const;

 private:
  struct Claimed {
    std::string relative;
    std::filesystem::path full;
    std::chrono::system_clock::time_point when;
  };
  // The day folder (made and marked when missing) and a free name of the
  // kind ("Snapshot", ".jpg"), created empty so no other writer takes it.
  std::optional<Claimed> Claim(std::string_view prefix, std::string_view extension);
  std::optional<std::string> WritePictureSnapshot(std::span<const uint8_t> picture, int width, int height);
  // The row, then the sound and the notice on the main loop.
  void Stored(const Claimed& file);

  const std::shared_ptr<QVTDevice> device_;
  QVTDeviceManager* const manager_;
  Clock& clock_;
  MainLoop& loop_;
  TimerOwner owner_;

  std::atomic<bool> snapshot_requested_{false};
  std::atomic<bool> has_picture_{false};
  std::atomic<bool> snapshotting_{false};
  std::atomic<bool> one_per_picture_{false};
  std::mutex snapshot_lock_;  // `m_YUVDataLock`: one player-route snapshot at a time
  mutable std::mutex last_mutex_;
  std::string last_snapshot_;

  // Main thread.
  std::function<void()> stored_;
  bool detached_ = false;
  std::string db_file_path_;
  std::filesystem::path record_file_;
  std::string record_start_time_;
  int32_t record_row_ = -1;  // the recording's message row, once written
};

}  // namespace qvt
