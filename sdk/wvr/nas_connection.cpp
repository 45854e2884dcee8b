/*
 * Implements the request, answer and callback side that every WVR link shares. Each get, set,
 * search and play request goes through QueueCommand, which builds the request text under api_lock_
 * and hands it to the link's SendCommand. Answers come back through DispatchAnswer, which looks at
 * the command's answer rule and does one of these: drops the answer, reports a set result, queues
 * a follow-up GetParam, parses a record, or unpacks a file list. The Report invokers pass results
 * to the callback slots. Playback frames are delivered first and then paced by pacer_ under
 * pacer_mutex_. That wait is ended by Stop or BreakPacing.
 */
#include "sdk/wvr/nas_connection.h"

#include <cstring>

#include "sdk/common/media_frame.h"

// A null login becomes a default-constructed loginInfo, so the base always holds a copy and
// Login() is valid from here on.
CAPNas::CAPNas(const loginInfo* login, qvt::Clock* clock)
    : LinkConnection(login ? *login : loginInfo{}, clock, kWorkerCount, kElementMax) {
  // Login() reads the base's copy, which is already built because base classes initialise before
  // members' use in the body.
  packet_.SetUser(Login().szUser, Login().szPwd);
  packet_.SetHost(Login().szIp, Login().nPort);
}

// Setting the break flag wakes any playback thread still inside a pacing wait, so it does not
// touch a half-destroyed pacer.
CAPNas::~CAPNas() { BreakPacing(true); }

int CAPNas::Start() {
  // Start only clears the mute flag and always returns 1; threads and sockets are the link's job.
  Unmute();
  return 1;
}

int CAPNas::Stop() {
  Mute();
  return 1;
}

int CAPNas::SetVideoCallback(NasMediaDataCallback callback, void* ctx) {
  video_callback_.Set(callback, ctx);
  return 1;
}
// The stream, sound and talk calls do nothing in the base and return 0 until a link overrides
// them.
int CAPNas::OpenStream(int, int) { return 0; }
int CAPNas::CloseStream(int) { return 0; }
int CAPNas::SetAudioCallback(NasMediaDataCallback callback, void* ctx) {
  audio_callback_.Set(callback, ctx);
  return 1;
}
int CAPNas::OpenSound(int, int) { return 0; }
int CAPNas::CloseSound(int) { return 0; }
int CAPNas::OpenTalk(int) { return 0; }
int CAPNas::CloseTalk(int) { return 0; }
int CAPNas::SendTalkData(int, const void*, int) { return 0; }

int CAPNas::SetEventCallback(NasEventCallback callback, void* ctx) {
  status_callback_.Set(callback, ctx);
  return 1;
}
int CAPNas::SetSearchRecordCallback(NasSearchRecordCallback callback, void* ctx) {
  record_callback_.Set(callback, ctx);
  return 1;
}
int CAPNas::SetPlaybackCallback(NasMediaDataCallback callback, void* ctx) {
  playback_callback_.Set(callback, ctx);
  return 1;
}
int CAPNas::SetP2pModeCallback(NasP2pModeCallback callback, void* ctx) {
  p2p_mode_callback_.Set(callback, ctx);
  return 1;
}
int CAPNas::SetAlarmCallback(NasAlarmCallback callback, void* ctx) {
  alarm_callback_.Set(callback, ctx);
  return 1;
}
int CAPNas::SetParamCallbacks(NasGetParamCallback get, NasSetParamCallback set, void* ctx) {
  get_callback_.Set(get, ctx);
  set_callback_.Set(set, ctx);
  return 1;
}

void CAPNas::OnLoginResult(int) {}

int CAPNas::QueueCommand(int commandId, const void* record, int length) {
  // The lock is held over both the build and the send, the same lock PtzControl takes, so the
  // shared packet_ builds one request at a time.
  CAutoLock lock(api_lock_);
  char text[kNasRequestCapacity] = {};
  int text_length = 0;
  if (!packet_.BuildCommand(commandId, record, length, text, sizeof(text), &text_length)) return 0;
  // The pacer forgets audio only after the play request was built, so a refused request leaves the
  // running playback's pacing as it was.
  if (commandId == kNasRecordPlay) ForgetPlaybackAudio();
  return SendCommand(commandId, text, text_length, 0);
}

// A users write changes nothing here: the connection keeps the login it
// was made with, and the restart that follows goes with it (the recorder
// takes the new accounts at that restart). The device model makes new
// connections with the new login.
int CAPNas::SetParam(int commandId, const void* record, int length) {
  return QueueCommand(commandId, record, length);
}
int CAPNas::GetParam(int commandId) { return QueueCommand(commandId, nullptr, 0); }
int CAPNas::GetParamEx(int commandId, const void* request, int length) {
  return QueueCommand(commandId, request, length);
}
int CAPNas::SearchRecordFile(const _Nas_Search_File_t* request) {
  return QueueCommand(kNasGetRecordFile, request, sizeof(_Nas_Search_File_t));
}
int CAPNas::PlayRecord(const tagNasRecordFilePlay* request) {
  return QueueCommand(kNasRecordPlay, request, sizeof(tagNasRecordFilePlay));
}

int CAPNas::PtzControl(int channel, int command) {
  CAutoLock lock(api_lock_);
  char text[kNasRequestCapacity] = {};
  int text_length = 0;
  // The PTZ number itself is passed to SendCommand as the command id.
  if (!packet_.BuildPtzCommand(channel, command, text, sizeof(text), &text_length)) return 1;
  return SendCommand(command, text, text_length, 0);
}

// Plain function pointer for the packet parser; `self` is the CAPNas passed in DispatchAnswer and
// is cast back to reach the record callback.
void CAPNas::RecordFileThunk(const tag_STRU_NAS_RECORD_FILE* record, void* self) {
  static_cast<CAPNas*>(self)->ReportRecordFile(record);
}

void CAPNas::DispatchAnswer(int commandId, int, const char* answer) {
  const NasCommandInfo* info = FindNasCommand(commandId);
  // An unknown command id or a null answer is ignored without any callback.
  if (!info || !answer) return;
  switch (info->answer) {
    case NasAnswerRule::kDrop:
      return;
    case NasAnswerRule::kSetResult: {
      const int result = CAPNasPacket::IsSetOk(answer);
      // The recorder restarts to take the new setting; its answer to that is
      // not looked at. Queued before the app hears of the result, as the app
      // may then reconnect and drop what this connection has not sent.
      if (result == 1 && info->follow_up) GetParam(info->follow_up);
      // The set callback gets the result whether it is 1 or 0.
      ReportSetParam(commandId, result);
      return;
    }
    case NasAnswerRule::kSetFollowUp:
      // The first step only starts the job; the second fetches its result.
      if (CAPNasPacket::IsSetOk(answer) == 1) GetParam(info->follow_up);
      return;
    case NasAnswerRule::kGetRecord: {
      // Stack buffer sized for the largest answer record; ParseAnswer refuses it unless
      // report_size matches the table and zeroes it before parsing.
      alignas(8) uint8_t record[kNasMaxAnswerRecordSize];
      if (CAPNasPacket::ParseAnswer(commandId, answer, record, info->report_size)) {
        // The record is reported under the table's report code, which need not equal commandId.
        ReportGetParam(info->report_code, record, info->report_size);
      }
      return;
    }
    case NasAnswerRule::kRecordList:
      // The parser calls RecordFileThunk once per file it finds, so each file reaches the
      // record-search callback separately.
      CAPNasPacket::UnPacketRecordFileListV2(answer, &CAPNas::RecordFileThunk, this);
      return;
    case NasAnswerRule::kLoginResult:
      OnLoginResult(CAPNasPacket::IsSetOk(answer));
      return;
  }
}

void CAPNas::ReportStatus(int status) {
  // The status is stored even while muted, so status() stays current when no callback runs.
  status_ = status;
  // The false argument matches the header's rule that status and P2P-mode reports go out even
  // while muted.
  Report(status_callback_, false, status);
}

void CAPNas::ReportP2pMode(int mode) { Report(p2p_mode_callback_, false, mode); }

void CAPNas::ReportGetParam(int commandId, void* record, int size) {
  Report(get_callback_, true, commandId, record, size);
}

void CAPNas::ReportSetParam(int commandId, int result) { Report(set_callback_, true, commandId, result); }

void CAPNas::ReportRecordFile(const tag_STRU_NAS_RECORD_FILE* record) {
  Report(record_callback_, true, record);
}

void CAPNas::ReportVideoData(const void* frame, int length) { Report(video_callback_, true, frame, length); }

void CAPNas::ReportAudioData(const void* frame, int length) { Report(audio_callback_, true, frame, length); }

void CAPNas::ReportAlarm(int channel, int alarmCode) { Report(alarm_callback_, true, channel, alarmCode); }

void CAPNas::ReportPlaybackData(const void* frame, int length) {
  Report(playback_callback_, true, frame, length);
  // A frame too short to hold a media header is still delivered but is not paced.
  if (!frame || length < static_cast<int>(kMediaFrameHeaderSize)) return;
  const MediaFrameHeader header = ReadMediaFrameHeader(static_cast<const uint8_t*>(frame));
  uint32_t delay;
  {
    // PlayRecord's ForgetPlaybackAudio runs on the caller's thread while this runs on the playback
    // thread, so both take pacer_mutex_. Example: video frame 11 stamped 6 s 20 ms after frame 10
    // at 5 s 980 ms waits 40 ms; an audio frame waits 125 ms, and video frames after it wait 0.
    std::lock_guard<std::mutex> lock(pacer_mutex_);
    delay = pacer_.NextDelayMs(header);
  }
  // Zero means no wait, as for video frames once audio has been seen.
  if (delay == 0) return;
  // Stop (the mute flag) and BreakPacing end the wait, so closing the
  // connection this thread reads never waits out a pacing delay.
  WaitUnlessMuted(std::chrono::milliseconds(delay), [&] { return pacing_break_; });
}

void CAPNas::BreakPacing(bool on) {
  // ChangeAndWake changes the flag under the wake lock and wakes waiters, so a wait already in
  // progress sees the new value.
  ChangeAndWake([&] { pacing_break_ = on; });
}

void CAPNas::ForgetPlaybackAudio() {
  std::lock_guard<std::mutex> lock(pacer_mutex_);
  pacer_.ForgetAudio();
}

// Unknown worker indexes get the generic name instead of null.
const char* CAPNas::WorkerName(int worker) const {
  switch (worker) {
    case kSendWorker: return "wvr-send";
    case kRecvWorker: return "wvr-recv";
    case kVideoWorker: return "wvr-video";
    case kAudioWorker: return "wvr-audio";
    case kPlaybackWorker: return "wvr-playback";
    case kAlarmWorker: return "wvr-alarm";
    case kLoginCheckWorker: return "wvr-login";
    default: return "wvr-worker";
  }
}

// Dispatches each worker index to its thread body; the base bodies are empty except the pure
// SendCommandProcess, and an unknown index returns at once.
void CAPNas::RunWorker(int worker) {
  switch (worker) {
    case kSendWorker: SendCommandProcess(); break;
    case kRecvWorker: RecvCommandProcess(); break;
    case kVideoWorker: VideoProcess(); break;
    case kAudioWorker: AudioProcess(); break;
    case kPlaybackWorker: PlaybackProcess(); break;
    case kAlarmWorker: AlarmProcess(); break;
    case kLoginCheckWorker: CheckAccountProcess(); break;
    default: break;
  }
}
