// The P2P link of a camera connection (link mode 1): the camera is reached
// by its DID through the P2P library. One connection thread connects,
// keeps the session, reconnects after a loss and runs the sending loop of
// the command channel; after every connect the workers start: the answer
// reader of channel 0 and the login check (the media readers of channels 1
// to 5 start with them). A battery start instead races
// three connect threads, and the first session that passes its check wins.
//
// Media (camera_p2p_media.cpp): one reader per channel delivers whole
// frames (the 32-byte frame header and its payload) to the video, audio and
// playback callbacks on its own thread, and alarm messages to the alarm
// callback; talk blocks go out on channel 3, dropped while the channel is
// backed up. File transfer (camera_transfer.cpp): a worker uploads a local
// file over the command channel in four steps with the data in between,
// reporting progress and one outcome through the set callback.
//
// Statuses: 0 connecting, 12 checking the login, then 100, 1 (refused) or
// 10 (no answer); 11 a lost session; 5, 9, 10 and 101 end the connection
// thread after connect errors. The P2P mode (7 direct, 6 relayed) follows
// every connect.
//
// Locks, in the order taken: the start/stop lock (Start, StartEx, Stop),
// the session lock (P2PClose), the worker lock (starting and stopping the
// workers). Callbacks run on the connection, reader and login-check
// threads; they may queue requests and stop the connection, but must not
// wait for another thread that is stopping it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "base/sync.h"
#include "p2p/engine.h"
#include "sdk/camera/camera_command_channel.h"
#include "sdk/camera/camera_connection.h"
#include "sdk/common/media_frame.h"
#include "sdk/common/p2p_device_session.h"
#include "sdk/common/p2p_link_calls.h"


// Connect modes (the connect flags byte of the P2P library).
constexpr int kCameraConnectDefault = 1;       // LAN search, P2P phase, relay
constexpr int kCameraConnectStatusCheck = 127;  // only asks whether the device is online

// The connection thread: a retry waits 30 turns of 100 ms; the seventh
// connect time-out in a row ends it.
constexpr int kP2pRetryTurns = 30;
constexpr int kP2pRetryTurnMs = 100;
constexpr int kP2pConnectTimeOutsAllowed = 7;
// The sending loop: no element leaves the queue while this much is still
// unsent on channel 0; it looks again after kP2pSendPollMs.
constexpr uint32_t kP2pCommandBacklogMax = 1u << 20;
constexpr int kP2pSendPollMs = 15;
// Reads are asked of the library in pieces of at most this size, each
// waiting at most kP2pReadWaitMs.
constexpr int kP2pReadPiece = P2pDeviceSession::kReadPiece;
constexpr uint32_t kP2pReadWaitMs = P2pDeviceSession::kReadWaitMs;
// The login check waits this long for each answer.
constexpr int kP2pLoginWaitMs = 15000;
// An answer body longer than this is read and dropped, so the stream stays
// aligned; up to it the answer buffer grows as announced.
constexpr int64_t kP2pAnswerCap = 4 << 20;
// Answer buffers kept between answers; a larger one is given back after use.
constexpr size_t kP2pAnswerKeep = 262144;
// Turns of BatCheckOnlineCommandProcess between two online checks.
constexpr int kP2pOnlineCheckTurns = 60;

// Largest payload each media reader takes; a longer frame is skipped.
constexpr uint32_t kP2pVideoPayloadMax = kMaxFramePayload;
constexpr uint32_t kP2pAudioPayloadMax = 2048;
constexpr uint32_t kP2pPlaybackPayloadMax = kMaxFramePayload;

// Alarm messages of channel 5: the doorbell press, and the code it is
// reported under; every other message carries its alarm type.
constexpr uint16_t kAlarmMessageDoorbell = 0x6041;
constexpr int kAlarmCodeDoorbell = 255;
// The alarm code of an alarm type (CameraAlarmTypeMap).
int CameraAlarmTypeMap(int alarmType);

// Talk: blocks of exactly this size; one is dropped while this much is
// still unsent on the talk channel.
constexpr int kP2pTalkBlockSize = 256;
constexpr uint32_t kP2pTalkBacklogMax = 8192;

// File transfer: data goes in chunks of at most kTransferChunkMax bytes
// under message code kTransferDataCode; every step and chunk waits up to
// kTransferWaitMs for its answer; a request the queue cannot take is tried
// again every kTransferRetryMs.
constexpr int kTransferChunkMax = 16384;
constexpr uint16_t kTransferDataCode = 0x60C2;
constexpr int kTransferWaitMs = 15000;
constexpr int kTransferRetryMs = 10;
// The result a step gets when its answer has no result (what
// GetResultValue gives then), or when the transfer was stopped.
constexpr int kTransferNoResult = kCameraNoResult;

// Outcomes of a transfer, reported as set callback (10007, outcome);
// progress comes as (10008, bytes sent).
enum CameraTransferOutcome : int {
  kTransferInvalid = 2,        // an answer without a result, or the connection stopped
  kTransferTimedOut = 3,       // no answer within 15 s
  kTransferVersionRefused = 4,  // step 1 answered -3
  kTransferCancelled = 5,      // step 2 answered -8
  kTransferFailed = 6,         // step 3 or a chunk answered -2
  kTransferNoFile = 7,         // the local file cannot be opened
  kTransferMd5Mismatch = 8,    // step 4 answered -5
  kTransferMd5Matched = 9,     // step 4 answered 2; the confirmation comes next
};

class CAPP2pCamera final : public CAPCamera, private P2pSessionOwner {
 public:
  // `clock` (default: the system clock) times the retries, the sending
  // loop's polls, the login wait and playback; `engine` (default: the
  // process-wide one of the flat P2P_ functions) is the P2P library.
  // Both must outlive the link.
  explicit CAPP2pCamera(const loginInfo& login, qvt::Clock* clock = nullptr, P2PEngine* engine = nullptr);
  // Over a P2P layer of the caller's (a scripted one), which must outlive
  // the link.
  CAPP2pCamera(const loginInfo& login, qvt::Clock* clock, P2pLinkCalls& p2p);
  ~CAPP2pCamera() override;

  // Unmute and start the connection thread (unless it runs).
  int Start() override;
  int StartEx(int reConnect, int lanSearch) override;
  // Races the three battery connect threads (no lock).
  int StartBat() override;
  // Waits 1.5 s, then StartBat; 0.
  int ReStartBat() override;
  // Mutes, ends every connect and the connection thread, closes the
  // session and stops the workers. Final for the battery start.
  int Stop() override;

  // Stream requests on the command channel: the bytes queued, or 0.
  int OpenStream(int streamid, int substream) override;
  int CloseStream() override;
  int OpenAudio(int streamid) override;
  int CloseAudio() override;
  // 1 while the session is up, else 0; they change nothing.
  int OpenTalk() override;
  int CloseTalk() override;
  // One talk block of exactly 256 bytes on channel 3, behind its 32-byte
  // header. 0 when the link is down or the write failed; 1 when written,
  // and also when dropped (another length, or 8 KiB or more still unsent).
  // Runs on the caller's thread; concurrent callers each write whole frames.
  int SendTalkData(const void* data, int length) override;

  // Starts uploading a local file: 1 (the outcome comes later through the
  // set callback), -6 for a null request, -7 while a transfer runs.
  int TransmitFile(const tagSTRU_TRANSMIT_FILE* request) override;
  // A step's or chunk's answer (255: none, or the workers stop).
  void SetTransmitResult(int result) override;
  // Whether a transfer thread runs (from TransmitFile until after its
  // outcome was reported).
  bool Transferring() const { return transferring_.load() != 0; }

  // The login check's answer (1 accepted, 0 refused, -2 the workers stop).
  void SetCheckUserResult(int result) override;

  // Maps one alarm message of channel 5 and reports it. `body` holds
  // `length` bytes; a body too short for its alarm type is dropped. The
  // doorbell press is reported as 255 whatever its body.
  void DecodeAlarm(int code, const void* body, int length);

  // Closes the session and aborts every connect in progress in the library.
  void P2PClose() override;
  // Reads exactly `count` bytes of a channel of the readers' session: 0, or
  // the library's negative result (a closed session ends it).
  int P2P_IndeedRead(int channel, void* buffer, int count) { return session_.ReadExact(channel, buffer, count); }

  bool LinkUp() const { return session_.LinkUp(); }
  // The start code of the camera's last answer (0 before the first).
  int LastStartCode() const { return last_start_code_.load(); }

 protected:
  // Codes the request by the camera's last start code and queues it.
  int SendCommand(int commandId, const char* text, int length) override;
  void SendCommandProcess() override;
  void SendBatCommandProcess(int mode) override;
  void BatCheckOnlineCommandProcess() override;
  void RecvCommandProcess() override;
  void CheckAccountProcess() override;
  void VideoProcess() override;
  void AudioProcess() override;
  void AlarmProcess() override;
  void PlaybackProcess() override;
  void TransmitFileProcess() override;
  void OnPlaybackWanted() override;

 private:
  // P2pSessionOwner.
  int ConnectToDevice(P2pDeviceSession& session) override;
  void StartWorkerThread() override;
  void StopWorkerThread() override;
  bool ReconnectAfterLoss() override { return ReConnect() != 0; }
  void OnCommandSent(uint32_t code) override;
  // One connect of the battery start (no tracking of the normal start).
  int BatteryConnect(const char* did, int flags);
  // Sets the command key for a DID family.
  void SetCommandKey(int family);
  void CommandKey(uint8_t key[kAesKeySize]);
  // Dispatches one answer under each command id of its code.
  void DispatchByCode(uint16_t code, const char* body, int length);
  // The login check's request and wait: 0 answered, 1 timed out, -1 the
  // workers stop.
  int AskLogin();
  // Builds a stream request with the API lock held and queues it.
  template <typename Build>
  int StreamRequest(Build build);

  // Transfer steps: queues the request (retrying while the queue is full)
  // and waits for its answer.
  enum class StepEnd { kAnswered, kTimedOut, kStopped };
  StepEnd TransferStep(int command, const void* record, int length, int* result);
  StepEnd TransferChunk(const uint8_t* data, int length, int* result);
  // Waits for the answer to what was just queued.
  StepEnd AwaitTransferResult(int* result);
  // Queues with `queue` until it takes the request or the run flag clears.
  template <typename Queue>
  bool QueueTransferRequest(Queue queue);
  // The transfer thread's steps and chunks; the outcome code, or 0 for none.
  int RunTransfer();

  std::unique_ptr<P2pEngineCalls> engine_calls_;  // when a particular engine was given
  P2pDeviceSession session_;

  std::atomic<int> last_start_code_{0};
  std::atomic<int> is_connected_{0};  // a battery connect thread claimed the connection
  CMutex worker_lock_;     // StartWorkerThread, StopWorkerThread and the two below
  // The playback reader idles until playback is first asked for: nothing
  // comes on its channel before. Then it runs like the other readers.
  bool playback_wanted_ = false;
  bool workers_up_ = false;  // the readers of this connect were started
  CMutex connected_lock_;  // the battery race

  CEvent login_event_;  // latched: reset before each request
  std::atomic<int> login_result_{0};
  std::atomic<int> online_check_{0};

  std::mutex key_mutex_;
  uint8_t key_[kAesKeySize] = {};  // gAeskey

  // File transfer.
  std::mutex transfer_mutex_;  // TransmitFile: one start at a time
  std::atomic<int> transferring_{0};
  std::atomic<int> transfer_result_{0};
  CEvent transfer_event_;  // latched: reset before each request
  tagSTRU_TRANSMIT_FILE transfer_{};  // the running transfer's copy (written before its thread starts)
};

// The built-in link of mode 1 (SetCameraConnectionMaker).
std::unique_ptr<CAPCamera> MakeP2pCamera(const loginInfo& login);
