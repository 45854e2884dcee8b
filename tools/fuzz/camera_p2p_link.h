// A camera's P2P link (CAPP2pCamera) on a scripted session for the camera
// P2P targets: every callback registered and checked, the link started,
// run until each of its readers has ended with its stream, and stopped.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <thread>

#include "sdk/camera/camera_commands.h"
#include "sdk/camera/camera_p2p.h"
#include "sdk/camera/camera_records.h"
#include "sdk/common/media_frame.h"
#include "tools/fuzz/fuzz_support.h"
#include "tools/fuzz/scripted_p2p.h"

namespace qvt::fuzz {

// A DID whose family takes its command key from the key word, and one whose
// family derives it from the DID.
inline constexpr char kCameraKeyWordDid[] = "TSTA-000001-ABCDE";
inline constexpr char kCameraDerivedKeyDid[] = "TSTM-000001-ABCDE";

class CameraP2pRun {
 public:
  CameraP2pRun(const char* did, bool wants_playback) {
    loginInfo login{};
    snprintf(login.szUser, sizeof(login.szUser), "admin");
    snprintf(login.szPwd, sizeof(login.szPwd), "s3cret-pw");
    snprintf(login.szDid, sizeof(login.szDid), "%s", did);
    camera_ = std::make_unique<CAPP2pCamera>(login, &clock_, p2p_);
    camera_->SetEventCallback(&OnStatus, this);
    camera_->SetP2pModeCallback(&OnMode, this);
    camera_->SetAlarmCallback(&OnAlarm, this);
    camera_->SetVideoCallback(&OnVideo, const_cast<uint32_t*>(&kP2pVideoPayloadMax));
    camera_->SetAudioCallback(&OnAudio, const_cast<uint32_t*>(&kP2pAudioPayloadMax));
    if (wants_playback) camera_->SetPlaybackCallback(&OnPlayback, const_cast<uint32_t*>(&kP2pPlaybackPayloadMax));
    camera_->SetParamCallbacks(&OnGet, &OnSet, this);
    camera_->SetSearchRecordCallback(&OnRecordFile, this);
    camera_->SetRecordNameCallback(&OnRecordName, this);
    wants_playback_ = wants_playback;
  }
  ~CameraP2pRun() {
    camera_->Stop();
    camera_.reset();
  }

  ScriptedP2p& p2p() { return p2p_; }

  // Starts the link and waits until every reader has ended: the input's
  // streams are then read as far as the link reads them.
  void Run() {
    camera_->Start();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      bool all = true;
      for (CameraWorker w : {CameraWorker::kRecvCommand, CameraWorker::kVideo, CameraWorker::kAudio,
                             CameraWorker::kAlarm, CameraWorker::kPlayback}) {
        if (w == CameraWorker::kPlayback && !wants_playback_) continue;
        all = all && camera_->WorkerEnded(static_cast<int>(w));
      }
      if (all) break;
      Require(std::chrono::steady_clock::now() < limit, "camera p2p", "the readers end with their streams");
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    camera_->Stop();
  }

 private:
  static void Check(bool ok, const char* what) { Require(ok, "camera p2p", what); }

  // Reading every byte handed over lets AddressSanitizer see a short buffer.
  static void Touch(const void* bytes, int length) {
    volatile uint8_t sum = 0;
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (int i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + p[i]);
  }

  static void OnStatus(int status, void*) {
    Check((status >= 0 && status <= 5) || (status >= 9 && status <= 12) || status == 100 || status == 101,
          "a connection status");
  }
  static void OnMode(int mode, void*) { Check(mode == 6 || mode == 7, "a P2P mode"); }
  static void OnAlarm(int, void*) {}
  static void OnFrame(const void* frame, int length, void* limit) {
    Check(frame && length >= static_cast<int>(kMediaFrameHeaderSize), "a frame holds its header");
    const MediaFrameHeader header = ReadMediaFrameHeader(static_cast<const uint8_t*>(frame));
    Check(header.len > 0 && header.len <= *static_cast<const uint32_t*>(limit), "a frame within its limit");
    Check(kMediaFrameHeaderSize + header.len == static_cast<size_t>(length), "a frame is header and payload");
    Touch(frame, length);
  }
  static void OnVideo(const void* frame, int length, void* limit) { OnFrame(frame, length, limit); }
  static void OnAudio(const void* frame, int length, void* limit) { OnFrame(frame, length, limit); }
  static void OnPlayback(const void* frame, int length, void* limit) { OnFrame(frame, length, limit); }
  static void OnGet(int command, void* record, int size, void*) {
    Check(size >= 0 && size <= kP2pAnswerCap, "an answer's size");
    Check(record != nullptr || size == 0, "an answer's bytes");
    if (size > 0) Touch(record, size);
    // A record goes out at the size of a command that reports under this code.
    bool record_code = false, record_size = false;
    for (const CameraCommandInfo& c : CameraCommands()) {
      if (c.answer != CameraAnswerRule::kRecord || c.report_as != command) continue;
      record_code = true;
      record_size = record_size || size == c.answer_size;
    }
    Check(!record_code || record_size, "a record of its command's size");
    const CameraCommandInfo* info = FindCameraCommand(command);
    if (!record_code && info &&
        (info->answer == CameraAnswerRule::kDeviceText || info->answer == CameraAnswerRule::kFileMd5)) {
      Check(size < info->answer_size && strnlen(static_cast<const char*>(record), static_cast<size_t>(size) + 1) ==
                                            static_cast<size_t>(size),
            "a text within its buffer");
    }
  }
  static void OnSet(int, int, void*) {}
  static void OnRecordFile(const tag_STRU_SDCARD_RECORD_FILE* file, void*) {
    Check(file != nullptr && strnlen(file->name, sizeof(file->name)) < sizeof(file->name),
          "a record file name is terminated");
  }
  static void OnRecordName(const char* name, const char* text, int size, void*) {
    Check(name && text && size >= 0, "a record name");
    Touch(name, static_cast<int>(strlen(name)));
  }

  QuickClock clock_;
  ScriptedP2p p2p_;
  std::unique_ptr<CAPP2pCamera> camera_;
  bool wants_playback_ = false;
};

}  // namespace qvt::fuzz
