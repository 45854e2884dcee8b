// CAPNas: the common base of the two kinds of WVR connection (LAN and P2P).
// It owns what both links share: the login copy, the request builder, the
// command queue, the callbacks with their invokers, the get and set
// requests, the answer dispatcher, playback pacing and the start and stop of
// the worker threads. A link supplies the transport: how a queued command
// reaches the recorder and how answers, media and alarms come back.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/clock/clock.h"
#include "sdk/common/callback_slot.h"
#include "sdk/common/ring_buffer.h"
#include "sdk/common/sync.h"
#include "sdk/common/thread.h"
#include "sdk/wvr/nas_api_types.h"
#include "sdk/wvr/nas_pacing.h"
#include "sdk/wvr/nas_packet.h"

class CAPNas {
 public:
  static constexpr int kCommandQueueBytes = 65536;
  // Status before any was reported.
  static constexpr int kNoStatus = -1;

  // Copies the login record and gives the request builder its credentials,
  // host and port. `clock` times the pacing and idle waits (tests pass a
  // manual one); the system clock when null.
  explicit CAPNas(const loginInfo* login, qvt::Clock* clock = nullptr);
  // Wakes a pacing wait. A link's destructor stops the link before this runs.
  virtual ~CAPNas();
  CAPNas(const CAPNas&) = delete;
  CAPNas& operator=(const CAPNas&) = delete;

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
  bool muted() const { return muted_; }
  // Whether the calling thread is inside one of this connection's callbacks
  // (a Stop or destruction from there would wait on its own thread).
  bool InOwnCallback() const;

 protected:
  // Worker threads; all but the login check have a run flag.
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

  // Start: sets the run flag and starts the body. Nothing when the thread
  // runs. A thread whose body has returned is joined first; one that was
  // asked to stop and has not yet returned is asked to start over instead:
  // its body returns and runs again with fresh state (a Stop and Start from
  // the connection's own callback cannot join it). Stop: clears the run
  // flag, wakes the idle wait and joins; on the thread itself only the flag
  // is cleared, and the next Start or Stop joins it. Callers order them
  // (start/stop lock, or the link's worker lock).
  void StartWorker(Worker worker);
  void StopWorker(Worker worker);
  // Only the first half of StopWorker: the body sees its flag cleared.
  void RequestStop(Worker worker);
  // Whether the current run of the body should go on: its run flag is set
  // and it was not asked to start over.
  bool Running(Worker worker) const;
  // Whether a thread is recorded for the worker (started and not joined).
  bool HasThread(Worker worker) const { return workers_[worker].state != -1; }
  // Whether the calling thread is one of this connection's worker threads.
  bool OnOwnThread() const;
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
  void WaitForCommand(qvt::Duration limit);
  void NotifyCommandQueued();
  // Waits up to `limit`, ended early when the worker is asked to stop or to
  // start over.
  void WaitWhileRunning(Worker worker, qvt::Duration limit);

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

  const loginInfo& login() const { return login_; }
  qvt::Clock& clock() const { return clock_; }
  CAPNasPacket& packet() { return packet_; }

  CMutex api_lock_;         // request building and queuing
  CMutex start_stop_lock_;  // Start and Stop of the links
  CRingBuffer command_queue_;

 private:
  struct WorkerThread {
    CAPNas* owner = nullptr;
    Worker which = kSendWorker;
    CThread thread;
    int state = -1;     // -1: no thread started
    bool done = false;  // the body returned for good; under wake_mutex_
    // The start the running body belongs to (see generation_).
    std::atomic<uint64_t> run_generation{0};
  };
  static void WorkerMain(void* argument);
  void RunWorker(Worker worker);

  // Builds a command's text and queues it: the bytes queued, or 0.
  int QueueCommand(int commandId, const void* record, int length);
  static void RecordFileThunk(const tag_STRU_NAS_RECORD_FILE* record, void* self);

  qvt::Clock& clock_;
  loginInfo login_;
  CAPNasPacket packet_;
  std::atomic<int> status_{kNoStatus};
  std::atomic<int> run_[kWorkerCount] = {};
  // Bumped by a StartWorker that asks a stopping body to start over.
  std::atomic<uint64_t> generation_[kWorkerCount] = {};
  WorkerThread workers_[kWorkerCount];

  CallbackSlot<int> status_callback_;
  CallbackSlot<int> p2p_mode_callback_;
  CallbackSlot<int, int> alarm_callback_;
  CallbackSlot<int, void*, int> get_callback_;
  CallbackSlot<int, int> set_callback_;
  CallbackSlot<const tag_STRU_NAS_RECORD_FILE*> record_callback_;
  CallbackSlot<const void*, int> video_callback_;
  CallbackSlot<const void*, int> audio_callback_;
  CallbackSlot<const void*, int> playback_callback_;

  // Mute flag, idle and pacing waits. muted_ and pacing_break_ change under
  // wake_mutex_ so a wait never misses them.
  std::mutex wake_mutex_;
  std::condition_variable wake_cv_;
  std::atomic<bool> muted_{false};
  bool pacing_break_ = false;
  uint64_t queued_generation_ = 0;
  NasPlaybackPacer pacer_;
};
