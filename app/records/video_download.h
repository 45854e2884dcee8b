// The one download manager of the process: copies one record file off a
// camera's card into <Documents>/ID/DID/<name up to its first ".">.mp4 (a
// video) or .jpg (a picture), the folder made when missing and excluded
// from backup. Progress is the record bytes the device model's file writer
// took over TotalSize; at TotalSize the delegate hears DownloadFinish and
// the download stops. A download that made no progress between two checks
// 20 s apart is stopped (its partial file stays).
//
// Each download starts at Progress 0 with its own check, so a stalled
// download is stopped whatever came before it. Everything runs on the
// main loop: the device's progress reaches it through a main-thread
// adapter, and the check is a main-loop timer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/app_services.h"
#include "device/device.h"
#include "device/main_thread_delegates.h"
#include "platform/core/main_loop.h"

namespace qvt {

class DownloadFinishDelegate {
 public:
  virtual ~DownloadFinishDelegate() = default;
  virtual void DownloadFinish() {}
};

class VideoDownload final : public QVTRemoteRecordPlay {
 public:
  static constexpr Duration kCheckInterval = std::chrono::seconds(20);

  // The single manager, made on first use and never destroyed.
  static VideoDownload& sharedDownloadManager();

  // The device model it downloads through (the page hands its services).
  void setServices(const AppServices& services) { services_ = services; }
  void setDownloadIndex(int32_t index) { DownloadIndex_ = index; }
  int32_t DownloadIndex() const { return DownloadIndex_; }
  void setFileName(std::string name) { FileName_ = std::move(name); }
  const std::string& FileName() const { return FileName_; }
  void setTotalSize(int32_t size) { TotalSize_ = size; }
  int32_t TotalSize() const { return TotalSize_; }
  // 0 a video, anything else a picture.
  void setDownloadType(int32_t type) { DownloadType_ = type; }
  int32_t DownloadType() const { return DownloadType_; }
  // Not owned; cleared by a delegate that goes away.
  void setdelegate(DownloadFinishDelegate* d) { delegate_ = d; }
  DownloadFinishDelegate* delegate() const { return delegate_; }
  bool isDownloading() const { return isDownloading_; }
  float Progress() const { return Progress_; }
  bool Checking() const { return CheckTime_.IsValid(); }

  // The file of a card record, relative to the documents folder:
  // "ID/DID/<name up to its first ".">.jpg" (picture) or ".mp4". Nothing
  // for a name or DID that would not stay one folder step ("/", "\",
  // ".", "..", NUL, empty).
  static std::optional<std::string> RelativePath(int32_t id, std::string_view did, std::string_view fileName,
                                                 bool picture);

  void StartDownload();
  void StopDownload();
  // Deletes the current settings' file when no download runs.
  void DestroyFile();
  // Stops any download, cancels the check and gives the device's progress
  // slot back: for the end of the world it ran in (tests, the app's end).
  void Detach();

  // Main loop (through the adapter).
  void UpdatePlayBackRecvSize(int32_t bytes) override;

 private:
  VideoDownload() = default;
  void CheckProgress();
  std::optional<std::filesystem::path> TargetFile() const;

  AppServices services_;
  int32_t DownloadIndex_ = 0;
  std::string FileName_;
  int32_t TotalSize_ = 0;
  int32_t DownloadType_ = 0;
  DownloadFinishDelegate* delegate_ = nullptr;
  bool isDownloading_ = false;
  float Progress_ = 0;
  float BeforeProgress_ = 0;
  std::shared_ptr<QVTDevice> Device_;
  std::unique_ptr<ScreenDelegates> slot_;
  std::unique_ptr<TimerOwner> timers_;
  Timer CheckTime_;
};

}  // namespace qvt
