// CAPNas: the common base of the two kinds of WVR connection (LAN and P2P).
// It owns what both links share: the login copy, the request builder, the
// command queue, the callbacks with their invokers, the get and set
// requests, the answer dispatcher, playback pacing and the start and stop of
// the worker threads. A link supplies the transport: how a queued command
// reaches the recorder and how answers, media and alarms come back.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "base/callback_slot.h"
#include "platform/clock/clock.h"
#include "sdk/common/link_connection.h"
#include "sdk/wvr/nas_api_types.h"
#include "sdk/wvr/nas_pacing.h"
#include "sdk/wvr/nas_packet.h"

class CAPNas : public LinkConnection {
 public:
  static constexpr int kCommandQueueBytes = LinkCommandQueue::kDefaultCapacity;
  // The most bytes a queued command element carries after its head.
  static constexpr int kElementMax = static_cast<int>(kNasRequestCapacity) - 20;
  // Status before any was reported.
  static constexpr int kNoStatus = -1;

  // Copies the login record and gives the request builder its credentials,
  // host and port. `clock` times the pacing and idle waits (tests pass a
  // manual one); the system clock when null.
  explicit CAPNas(const loginInfo* login, qvt::Clock* clock = nullptr);
  // Wakes a pacing wait. A link's destructor stops the link before this runs.
  ~CAPNas() override;

  // The base clears (Start) or sets (Stop) the mute flag and returns 1; the
  // links add their threads and connections.
  virtual int Start();
  virtual int Stop();

  // Live video, audio and talk of a channel; the base does nothing (0).
  virtual int SetVideoCallback(NasMediaDataCallback callback, void* ctx);
  virtual int OpenStream(int streamId, int channel);
  virtual int CloseStream(int channel);
  virtual int SetAudioCallback(NasMediaDataCallback callback, void* ctx);
  virtual int OpenSound(int streamId, int channel);
  virtual int CloseSound(int channel);
  virtual int OpenTalk(int channel);
  virtual int CloseTalk(int channel);
  virtual int SendTalkData(int channel, const void* data, int length);

  virtual int SetEventCallback(NasEventCallback callback, void* ctx);
  // Pan and tilt, queued under the PTZ command number (its answer is then
  // ignored). A number outside the builder's ranges queues nothing and still
  // gives 1.
  virtual int PtzControl(int channel, int command);
  virtual int SetSearchRecordCallback(NasSearchRecordCallback callback, void* ctx);
  // get_record_file.cgi; each file found comes to the record-search callback.
  virtual int SearchRecordFile(const _Nas_Search_File_t* request);
  virtual int SetPlaybackCallback(NasMediaDataCallback callback, void* ctx);
  // nas_recordplay.cgi; a new playback is paced by video again.
  virtual int PlayRecord(const tagNasRecordFilePlay* request);
  virtual int SetP2pModeCallback(NasP2pModeCallback callback, void* ctx);
  virtual int SetAlarmCallback(NasAlarmCallback callback, void* ctx);
  virtual int SetParamCallbacks(NasGetParamCallback get, NasSetParamCallback set, void* ctx);
  // A command with the caller's record (ignored by codes without one).
  virtual int SetParam(int commandId, const void* record, int length);
  // A command without record.
  virtual int GetParam(int commandId);
  // The answer of check_user.cgi (1 accepted, 0 not); the base ignores it.
  virtual void OnLoginResult(int result);
  // Queues one request text under its command id: the bytes queued, or 0.
  virtual int SendCommand(int commandId, const char* text, int length, int param) = 0;

  // A command with a request record (the channel of get_channel_scene.cgi).
  int GetParamEx(int commandId, const void* request, int length);

  // Turns the recorder's answer to a command into a record or result for the
  // callbacks, and queues the follow-up request some answers call for.
  // `param` is not used; `answer` is a NUL-terminated text.
  void DispatchAnswer(int commandId, int param, const char* answer);

  int status() const { return status_; }
  bool muted() const { return Muted(); }

 protected:
  // Worker threads.
  enum Worker {
    kSendWorker,
    kRecvWorker,
    kVideoWorker,
    kAudioWorker,
    kPlaybackWorker,
    kAlarmWorker,
    kLoginCheckWorker,
    kWorkerCount,
  };

  // Thread bodies. The links override the ones they start.
  virtual void SendCommandProcess() = 0;
  virtual void RecvCommandProcess() {}
  virtual void PlaybackProcess() {}
  virtual void VideoProcess() {}
  virtual void AudioProcess() {}
  virtual void AlarmProcess() {}
  virtual void CheckAccountProcess() {}

  void StartSendCommandThread() { StartWorker(kSendWorker); }
  void StartRecvCommandThread() { StartWorker(kRecvWorker); }
  void StartVideoThread() { StartWorker(kVideoWorker); }
  void StartAudioThread() { StartWorker(kAudioWorker); }
  void StartPlaybackThread() { StartWorker(kPlaybackWorker); }
  void StartAlarmThread() { StartWorker(kAlarmWorker); }
  void StartCheckAccountThread() { StartWorker(kLoginCheckWorker); }
  void StopSendCommandThread() { StopWorker(kSendWorker); }
  void StopRecvCommandThread() { StopWorker(kRecvWorker); }
  void StopVideoThread() { StopWorker(kVideoWorker); }
  void StopAudioThread() { StopWorker(kAudioWorker); }
  void StopPlaybackThread() { StopWorker(kPlaybackWorker); }
  void StopAlarmThread() { StopWorker(kAlarmWorker); }
  void StopCheckAccountThread() { StopWorker(kLoginCheckWorker); }

  // The send thread's idle wait: up to `limit`, ended early by a newly
  // queued command or by stopping the send thread.
  void WaitForCommand(qvt::Duration limit) { LinkConnection::WaitForCommand(kSendWorker, limit); }

  // Every request text then ends with the HTTP header tail (LAN link).
  void UseHttpForm() { packet_.SetHttpFlag(1); }

  // Invokers, called on the link's threads. All but the status and P2P-mode
  // invokers call nothing while muted; none calls an unset callback.
  void ReportStatus(int status);
  void ReportP2pMode(int mode);
  void ReportGetParam(int commandId, void* record, int size);
  void ReportSetParam(int commandId, int result);
  void ReportRecordFile(const tag_STRU_NAS_RECORD_FILE* record);
  void ReportVideoData(const void* frame, int length);
  void ReportAudioData(const void* frame, int length);
  void ReportAlarm(int channel, int alarmCode);
  // The playback callback (muted), then the pacing wait of the frame (not
  // muted, but cut short by Stop and by BreakPacing).
  void ReportPlaybackData(const void* frame, int length);

  // While on, pacing waits end at once (a link turns it on while it closes
  // the connection a playback thread may be pacing on).
  void BreakPacing(bool on);
  void ForgetPlaybackAudio();

  const loginInfo& login() const { return Login(); }
  qvt::Clock& clock() const { return Clock(); }
  CAPNasPacket& packet() { return packet_; }

 private:
  void RunWorker(int worker) override;
  const char* WorkerName(int worker) const override;
  void ReportLinkStatus(int status) override { ReportStatus(status); }
  void ReportLinkMode(int mode) override { ReportP2pMode(mode); }

  // Builds a command's text and queues it: the bytes queued, or 0.
  int QueueCommand(int commandId, const void* record, int length);
  static void RecordFileThunk(const tag_STRU_NAS_RECORD_FILE* record, void* self);

  CAPNasPacket packet_;
  std::atomic<int> status_{kNoStatus};

  CallbackSlot<int> status_callback_;
  CallbackSlot<int> p2p_mode_callback_;
  CallbackSlot<int, int> alarm_callback_;
  CallbackSlot<int, void*, int> get_callback_;
  CallbackSlot<int, int> set_callback_;
  CallbackSlot<const tag_STRU_NAS_RECORD_FILE*> record_callback_;
  CallbackSlot<const void*, int> video_callback_;
  CallbackSlot<const void*, int> audio_callback_;
  CallbackSlot<const void*, int> playback_callback_;

  // Playback pacing, on the thread that delivers playback frames.
  std::mutex pacer_mutex_;
  NasPlaybackPacer pacer_;
  bool pacing_break_ = false;  // under the connection's wake lock
};
