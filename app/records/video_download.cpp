#include "app/records/video_download.h"

#include <system_error>

#include "base/log.h"
#include "device/device_manager.h"
#include "device/media_layout.h"
#include "platform/core/files.h"

namespace qvt {

namespace fs = std::filesystem;

namespace {

// One folder step: the name cannot climb, descend or be empty.
bool OneStep(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace

VideoDownload& VideoDownload::sharedDownloadManager() {
  // Never destroyed: whoever holds it may outlive any order of static
  // destruction. A function-local static is made once, under a lock.
  static VideoDownload* manager = new VideoDownload();
  return *manager;
}

std::optional<std::string> VideoDownload::RelativePath(int32_t id, std::string_view did, std::string_view fileName,
                                                       bool picture) {
  const std::string_view stem = fileName.substr(0, fileName.find('.'));
  // The whole card name is checked, not just its stem: "a/b.jpg" names
  // another folder on the card and nothing of ours.
  if (!OneStep(did) || !OneStep(fileName) || !OneStep(stem)) return std::nullopt;
  return std::to_string(id) + "/" + std::string(did) + "/" + std::string(stem) + (picture ? ".jpg" : ".mp4");
}

std::optional<fs::path> VideoDownload::TargetFile() const {
  if (!Device_) return std::nullopt;
  const auto relative = RelativePath(Device_->ID(), Device_->DeviceID(), FileName_, DownloadType_ != 0);
  if (!relative) return std::nullopt;
  return DeviceMediaLayout::FullPath(*relative);
}

void VideoDownload::StartDownload() {
  DevicePtr device = services_.device_manager ? services_.device_manager->DeviceAtIndex(DownloadIndex_) : nullptr;
  if (!device) {
    DebugPrint("VideoDownload: no device at %d", DownloadIndex_);
    return;
  }
  if (device != Device_) {
    slot_.reset();  // the earlier device's slot goes back first
    Device_ = std::move(device);
  }
  if (!slot_) {
    slot_ = std::make_unique<ScreenDelegates>(*services_.main_loop, Device_);
    slot_->RecordPlay(this);
  }
  slot_->Take();

  const auto file = TargetFile();
  if (!file) {
    DebugPrint("VideoDownload: the card file %s cannot be stored", FileName_.c_str());
    return;
  }
  const fs::path folder = file->parent_path();
  std::error_code error;
  if (!fs::exists(folder, error)) {
    if (!CreateFolder(folder, &error)) {
      DebugPrint("VideoDownload: cannot make %s: %s", folder.c_str(), error.message().c_str());
      return;
    }
    addSkipBackupAttributeToItemAtURL(folder);
  }
  if (!Device_->StartDownloadRecord(FileName_, file->string())) {
    DebugPrint("VideoDownload: %s did not start", FileName_.c_str());
    return;
  }
  // A fresh start and a fresh check: an earlier download's fraction must
  // not keep this one alive.
  Progress_ = 0;
  BeforeProgress_ = 0;
  isDownloading_ = true;
  CheckTime_.Invalidate();
  if (!timers_) timers_ = std::make_unique<TimerOwner>();
  MainLoop& loop = *services_.main_loop;
  CheckTime_ = loop.ScheduleTimer(kCheckInterval, true, [this] { CheckProgress(); }, timers_.get());
}

void VideoDownload::UpdatePlayBackRecvSize(int32_t bytes) {
  // A late report of a download that ended (posted before its stop) is
  // no progress.
  if (!isDownloading_) return;
  Progress_ = TotalSize_ > 0 ? static_cast<float>(bytes) / static_cast<float>(TotalSize_) : 1.0F;
  DebugPrint("size:%d--TotalSize:%d", bytes, TotalSize_);
  if (TotalSize_ <= bytes) {
    if (delegate_) delegate_->DownloadFinish();
    StopDownload();
  }
}

void VideoDownload::CheckProgress() {
  DebugPrint("%f--%f", static_cast<double>(BeforeProgress_), static_cast<double>(Progress_));
  if (BeforeProgress_ == Progress_ && Progress_ < 1.0F) StopDownload();
  BeforeProgress_ = Progress_;
}

void VideoDownload::StopDownload() {
  if (Device_ && Device_->StopDownloadRecord(FileName_)) isDownloading_ = false;
  CheckTime_.Invalidate();
  DebugPrint("VideoDownload: stopped %s", FileName_.c_str());
}

void VideoDownload::DestroyFile() {
  if (isDownloading_) return;
  if (const auto file = TargetFile()) {
    std::error_code error;
    fs::remove(*file, error);
    DebugPrint("VideoDownload: removed %s", file->filename().c_str());
  }
}

void VideoDownload::Detach() {
  if (isDownloading_) StopDownload();
  isDownloading_ = false;
  CheckTime_.Invalidate();
  timers_.reset();
  slot_.reset();
  Device_.reset();
  delegate_ = nullptr;
  services_ = {};
  Progress_ = BeforeProgress_ = 0;
}

}  // namespace qvt
