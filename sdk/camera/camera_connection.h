// The transport-independent half of one camera connection: the login record,
// the request builder, the command queue, the callbacks with their mute
// switch, the worker threads, the request operations, the invokers through
// which every result reaches the caller, record-playback pacing and the
// answer dispatcher. The P2P link and the LAN link derive from it and supply
// the transport: SendCommand, the worker bodies and the stream operations.
//
// Callbacks. Each slot keeps its function and context together under a lock
// of its own: a swap is one unit, an invoker calls under that lock, and so
// clearing a slot waits for a call in progress. Once a set with null has
// returned, the old context is never called again and may be freed.
// Callbacks may call back into the connection (including clearing their own
// slot) but must not wait for another thread that is clearing a slot or
// stopping this connection.
//
// Muting. Stop mutes every callback but status, P2P mode and device log, and
// returns only after a muted callback in progress has returned; from then on
// until the next Start no muted callback runs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "base/callback_slot.h"
#include "base/clock.h"
#include "base/sync.h"
#include "base/thread.h"
#include "sdk/camera/camera_api_types.h"
#include "sdk/camera/camera_packet.h"
#include "sdk/camera/camera_records.h"
#include "sdk/common/link_connection.h"

// The command queue between the request operations and the sending thread.
constexpr int kCameraCommandQueueSize = LinkCommandQueue::kDefaultCapacity;
// Head of a queued command element: {0, message code, byte count, 0, 0},
// followed by that many bytes (the transport's request form).
constexpr size_t kCameraQueueHeadSize = LinkCommandQueue::kHeadSize;
// Most bytes one element carries after its head (the sending side reads an
// element into a buffer of this size).
constexpr int kCameraQueueElementMax = 32768;

// Playback pacing: the first frame, and any frame out of sequence, waits
// this long; no wait is longer than the cap (a frame time from a broken
// recording must not stall the reader).
constexpr int kPlaybackDefaultDelayMs = 40;
constexpr int kPlaybackMaxDelayMs = 2000;

// Connect modes of the battery connect threads.
inline constexpr int kBatteryConnectModes[3] = {30, 31, 32};

// The worker loops of a connection; each but the login check has a run flag.
enum class CameraWorker : int {
  kSendCommand,  // also the connection's main run flag
  kRecvCommand,
  kVideo,
  kAudio,
  kAlarm,
  kPlayback,
  kCheckAccount,
  kTransmitFile,
};
constexpr int kCameraWorkerCount = 8;

class CAPCamera : public LinkConnection {
 public:
  // Copies the login record and gives its credentials, address and port to
  // the request builder. `clock` (default: the system clock) paces playback
  // and the battery start; it must outlive the connection.
  explicit CAPCamera(const loginInfo& login, qvt::Clock* clock = nullptr);
  // Joins every thread still recorded. A transport class is final and
  // stops its workers (calls its Stop) in its own destructor: they run its
  // code, which must not go away under them.
  ~CAPCamera() override;
  CAPCamera(const CAPCamera&) = delete;
  CAPCamera& operator=(const CAPCamera&) = delete;

  // Lifecycle. The base versions only switch the mute flag (Start, StartEx,
  // StartBat unmute; Stop mutes and waits out muted callbacks in progress)
  // and return 1; StartEx also stores its two values; ReStartBat returns 0.
  // A transport calls the base version first, then takes the start/stop
  // lock for its own work; Stop must be called outside that lock.
  virtual int Start();
  virtual int StartEx(int reConnect, int lanSearch);
  virtual int StartBat();
  virtual int ReStartBat();
  virtual int Stop();

  // Media. The base opens and closes nothing and returns 1.
  virtual int OpenStream(int streamid, int substream);
  virtual int CloseStream();
  virtual int OpenAudio(int streamid);
  virtual int CloseAudio();
  virtual int OpenTalk();
  virtual int CloseTalk();
  virtual int SendTalkData(const void* data, int length);

  // Callback registration: 1. A null function unregisters.
  int SetVideoCallback(CameraMediaDataCallback callback, void* context);
  int SetAudioCallback(CameraMediaDataCallback callback, void* context);
  int SetPlaybackCallback(CameraMediaDataCallback callback, void* context);
  int SetEventCallback(CameraEventCallback callback, void* context);
  int SetP2pModeCallback(CameraP2pModeCallback callback, void* context);
  int SetAlarmCallback(CameraAlarmCallback callback, void* context);
  int SetRecordNameCallback(CameraRecordNameCallback callback, void* context);
  int SetSearchRecordCallback(CameraSearchRecordCallback callback, void* context);
  int SetParamCallbacks(CameraGetParamCallback get, CameraSetParamCallback set, void* context);

  // Request operations: build the request and queue it. The bytes queued,
  // or 0 when the request cannot be built (unknown code, record of the
  // wrong size) or not queued (link down, queue full); nothing is reported
  // through the callbacks then.
  int SetParam(int commandId, const void* record, int length);
  int GetParam(int commandId);
  int PtzControl(int command);
  int SearchRecordFile(const _Search_File_t* search);
  int SearchRecordPage(const CameraRecordPageRequest* page);
  // Registers the device-log callback, then queues the log request.
  int SearchDeviceLog(const _Search_File_t* search, CameraDeviceLogCallback callback,
                      void* context);
  // The file-MD5 request for a device path of `length` bytes (read no
  // further than its NUL).
  int GetFileMD5(int commandId, const char* path, int length);
  virtual int PlayRecord(const tagRecordFilePlay* play);

  // File transfer (P2P only): the base transfers nothing and returns 0.
  virtual int TransmitFile(const tagSTRU_TRANSMIT_FILE* request);
  // Results handed over by the dispatcher; the base ignores them.
  virtual void SetCheckUserResult(int result);
  virtual void SetTransmitResult(int result);

  // Turns one answer of the camera into callbacks and follow-up requests by
  // the answer rule of its command. `body` holds `length` bytes; texts end
  // at the first NUL within them. An empty answer or an unknown command is
  // ignored. Takes no lock; runs on the thread that read the answer.
  void DispatchAnswer(int commandId, const char* body, int length);

  int ReConnect() const { return reconnect_.load(); }
  int LanSearch() const { return lan_search_.load(); }

 protected:
  // The transport's queueing of one built request under its message code
  // (the command id; the PTZ command for pan and tilt). Called with the API
  // lock held. The bytes queued, or 0.
  virtual int SendCommand(int commandId, const char* text, int length) = 0;

  // Worker bodies, each run on its own thread while its run flag is set
  // (the login check and the battery connects have their own rules). Only
  // the command sender is needed by every transport.
  virtual void SendCommandProcess() = 0;
  virtual void SendBatCommandProcess(int mode);
  virtual void BatCheckOnlineCommandProcess();
  virtual void RecvCommandProcess();
  virtual void VideoProcess();
  virtual void AudioProcess();
  virtual void AlarmProcess();
  virtual void PlaybackProcess();
  virtual void CheckAccountProcess();
  virtual void TransmitFileProcess();
  // A playback callback was set: a link whose playback reader waits for one
  // starts it now.
  virtual void OnPlaybackWanted() {}

  // Worker threads, by the rules of LinkConnection: starting twice makes
  // one thread; a worker that stops itself only clears its flag, and its
  // thread is joined by a later start, stop or the destructor.
  void StartWorker(CameraWorker worker) { LinkConnection::StartWorker(static_cast<int>(worker)); }
  void StopWorker(CameraWorker worker) { LinkConnection::StopWorker(static_cast<int>(worker)); }
  bool Running(CameraWorker worker) const { return LinkConnection::Running(static_cast<int>(worker)); }
  // Clears a run flag without joining (a worker ending its own loop, or a
  // transport stopping the command sender from a reader).
  void ClearRunFlag(CameraWorker worker) { RequestStop(static_cast<int>(worker)); }
  // Sets a run flag without starting the worker (the battery start runs the
  // command sending loop on its connect threads).
  void SetRunFlag(CameraWorker worker) { LinkConnection::SetRunFlag(static_cast<int>(worker)); }
  void StartSendCommandThread() { StartWorker(CameraWorker::kSendCommand); }
  void StopSendCommandThread() { StopWorker(CameraWorker::kSendCommand); }
  void StartRecvCommandThread() { StartWorker(CameraWorker::kRecvCommand); }
  void StopRecvCommandThread() { StopWorker(CameraWorker::kRecvCommand); }
  void StartVideoThread() { StartWorker(CameraWorker::kVideo); }
  void StopVideoThread() { StopWorker(CameraWorker::kVideo); }
  void StartAudioThread() { StartWorker(CameraWorker::kAudio); }
  void StopAudioThread() { StopWorker(CameraWorker::kAudio); }
  void StartAlarmThread() { StartWorker(CameraWorker::kAlarm); }
  void StopAlarmThread() { StopWorker(CameraWorker::kAlarm); }
  void StartPlaybackThread() { StartWorker(CameraWorker::kPlayback); }
  void StopPlaybackThread() { StopWorker(CameraWorker::kPlayback); }
  void StartCheckAccountThread() { StartWorker(CameraWorker::kCheckAccount); }
  void StopCheckAccountThread() { StopWorker(CameraWorker::kCheckAccount); }
  void StartTransmitFileThread() { StartWorker(CameraWorker::kTransmitFile); }
  void StopTransmitFileThread() { StopWorker(CameraWorker::kTransmitFile); }

  // Starts the three battery connect threads (modes 30, 31, 32), 20 ms
  // apart, each retried once when it cannot be started; nothing while the
  // battery stop flag is set.
  void StartSendBatCommandThread();
  // Joins the battery connect threads and the reserved slot, all but the
  // calling thread's own.
  void JoinBatteryThreads();
  // Whether the calling thread is one of the battery connect threads.
  bool OnBatteryThread() const;
  bool BatteryStopped() const { return battery_stop_.load() != 0; }
  void SetBatteryStop() { battery_stop_.store(1); }

  // The command queue. An element is written whole or not at all: the head
  // {0, code, length, 0, 0} and `length` bytes (1 to kCameraQueueElementMax).
  // The bytes written (head included), or 0 when the queue lacks room.
  int QueueCommandElement(uint32_t code, const void* bytes, int length) {
    return Commands().Write(code, bytes, length);
  }
  // Takes one element: its bytes into `buffer`, the code into *code. The
  // byte count (elements are never empty); 0 when the queue is empty; -1
  // when the queue is out of step (a head naming more than `capacity` or
  // than the queue holds): the queue is then cleared.
  int ReadCommandElement(uint32_t* code, uint8_t* buffer, size_t capacity);
  LinkCommandQueue& CommandQueue() { return Commands(); }

  // Invokers: every result reaches the caller through one of these. Muted
  // ones do nothing from Stop until the next Start; none calls a null slot.
  void InvokeGetResult(int commandId, void* record, int size);  // muted
  void InvokeSetResult(int commandId, int result);              // muted
  void InvokeStatus(int status);                                // not muted
  void InvokeP2pMode(int mode);                                 // not muted
  void InvokeAlarm(int alarmCode);                              // muted
  void InvokeVideoFrame(const void* frame, int length);         // muted
  void InvokeAudioFrame(const void* frame, int length);         // muted
  // The playback callback (muted), then the pacing wait (always).
  void InvokePlaybackFrame(const void* frame, int length);
  void InvokeRecordEntry(const tag_STRU_SDCARD_RECORD_FILE* entry);  // muted
  void InvokeDeviceLogEntry(int count, int index, int time, int type);  // not muted

  // The pacing wait of one playback frame (header of at least 32 bytes).
  // Audio and record-data frames are not paced. Returns the milliseconds
  // slept.
  int PacePlaybackFrame(const void* frame, int length);

  // Puts the request builder into its HTTP form (the LAN link).
  void UseHttpRequests() { packet_.SetHttpFlag(1); }
  CAPCameraPacket& Packet() { return packet_; }

 private:
  struct BatterySlot {
    CAPCamera* owner = nullptr;
    int mode = 0;
    std::atomic<std::thread::id> thread_id{};
    CThread thread;
  };

  // Returns once a muted callback in progress on another thread has ended.
  void WaitOutMutedCallbacks();

  void RunWorker(int worker) override;
  const char* WorkerName(int worker) const override;
  void ReportLinkStatus(int status) override { InvokeStatus(status); }
  void ReportLinkMode(int mode) override { InvokeP2pMode(mode); }
  static void BatteryMain(void* slot);
  // Callbacks of the answer list readers.
  static void OnRecordEntry(const tag_STRU_SDCARD_RECORD_FILE* entry, void* self);
  static void OnDeviceLogEntry(int count, int index, int time, int type, void* self);
  // Build with the API lock held, then queue under `code`.
  template <typename Build>
  int Request(int code, Build build);

  CAPCameraPacket packet_;
  char request_[kCameraRequestCapacity];  // under the API lock

  std::atomic<int> reconnect_{1};
  std::atomic<int> lan_search_{1};
  std::atomic<int> battery_stop_{0};

  CallbackSlot<const void*, int> video_;
  CallbackSlot<const void*, int> audio_;
  CallbackSlot<const void*, int> playback_;
  CallbackSlot<int> status_;
  CallbackSlot<int> p2p_mode_;
  CallbackSlot<int> alarm_;
  CallbackSlot<const char*, const char*, int> record_name_;
  CallbackSlot<const tag_STRU_SDCARD_RECORD_FILE*> search_record_;
  CallbackSlot<int, int, int, int> device_log_;
  CallbackSlot<int, void*, int> get_param_;
  CallbackSlot<int, int> set_param_;

  // Playback pacing, on the thread that delivers playback frames.
  std::mutex pacer_mutex_;
  int pacer_last_delay_ = 0;  // 0: no frame paced yet
  uint32_t pacer_seconds_ = 0;
  uint32_t pacer_milliseconds_ = 0;
  uint32_t pacer_frame_ = 0;

  BatterySlot battery_[3];
  BatterySlot reserved_;  // joined on close, never started
};
