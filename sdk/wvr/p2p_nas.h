// CAPP2pNas: the WVR connection over the P2P library (link mode 1). It
// connects to the recorder's DID, keeps one session and reconnects when it
// breaks, checks the login, writes queued commands to channel 0, reads
// answers (0), live video (1), live audio (2), record playback (4) and
// alarm messages (5), and writes talk audio to channel 3.
//
// Threads: the connection thread (connect, reconnect, command sending), the
// login check (short-lived) and five readers. Readers block in P2P reads
// and end when the session closes under them, so every stop closes the
// session first. Locks, in this order: start/stop, session, worker.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "sdk/common/sync.h"
#include "sdk/wvr/nas_connection.h"
#include "sdk/wvr/nas_p2p_calls.h"
#include "sdk/wvr/nas_p2p_protocol.h"

class CAPP2pNas : public CAPNas {
 public:
  // A queue element: a 20-byte element head (the length of what follows at
  // offset 8), the NasCommandHeader and the request text, at most 8192
  // bytes in all.
  static constexpr int kElementHeadBytes = 20;
  static constexpr int kElementMaxBytes = static_cast<int>(kNasRequestCapacity);
  static constexpr int kMaxCommandText =
      kElementMaxBytes - kElementHeadBytes - static_cast<int>(kNasCommandHeaderSize);
  // Largest payloads the media readers take; a frame announcing more ends
  // its reader.
  static constexpr uint32_t kMaxVideoPayload = 524288;
  static constexpr uint32_t kMaxPlaybackPayload = 524288;
  static constexpr uint32_t kMaxAudioPayload = 2048;
  // Answer and alarm bodies above these are read past and dropped; nothing
  // larger is ever allocated for them.
  static constexpr int32_t kMaxAnswerBody = 1 << 20;
  static constexpr int32_t kMaxAlarmBody = 4096;
  // Reads go in pieces of at most 32 KiB with 100 ms time-outs.
  static constexpr int kReadPiece = 32768;
  static constexpr uint32_t kReadTimeoutMs = 100;
  // Command sending pauses while 1 MiB waits unsent on channel 0; talk is
  // dropped while 8 KiB wait on channel 3.
  static constexpr uint32_t kCommandBacklogLimit = 1 << 20;
  static constexpr uint32_t kTalkBacklogLimit = 8192;
  static constexpr int kConnectAttempts = 7;
  static constexpr auto kRetryWait = std::chrono::seconds(3);
  static constexpr auto kIdleWait = std::chrono::milliseconds(100);
  static constexpr uint32_t kLoginWaitMs = 15000;
  // Connect mode: a LAN search first, then the servers.
  static constexpr P2PConnectFlags kConnectFlags = kP2PConnectDefault;

  // `clock` times the retry, idle, login and pacing waits (the system clock
  // when null); `p2p` is the P2P layer (the library when null) and must
  // outlive the connection.
  explicit CAPP2pNas(const loginInfo* login, qvt::Clock* clock = nullptr,
                     NasP2pCalls* p2p = nullptr);
  ~CAPP2pNas() override;

  // Start from one of this connection's own callbacks (a reconnect answered
  // to a status) starts the connection over without waiting on itself; it
  // gives 0 when another thread is starting or stopping it at that moment.
  int Start() override;
  // Closes the session and joins every thread. From one of this
  // connection's own callbacks it closes the session and asks every thread
  // to end, and the next Start or Stop joins them.
  int Stop() override;
  int OpenStream(int streamId, int channel) override;
  int CloseStream(int channel) override;
  int OpenSound(int streamId, int channel) override;
  int CloseSound(int channel) override;
  int OpenTalk(int channel) override;
  int CloseTalk(int channel) override;
  // One 256-byte block on channel 3: 1 when sent, also 1 when dropped (a
  // block of another size, or 8 KiB already waiting); 0 when not connected
  // or a write failed.
  int SendTalkData(int channel, const void* data, int length) override;
  void OnLoginResult(int result) override;
  int SendCommand(int commandId, const char* text, int length, int param) override;

  // The command of an answer's wire code (kNasNoCommand when none).
  static int LookupCommandId(int wire_code) { return LookupNasCommandId(wire_code); }

 protected:
  void SendCommandProcess() override;
  void RecvCommandProcess() override;
  void VideoProcess() override;
  void AudioProcess() override;
  void PlaybackProcess() override;
  void AlarmProcess() override;
  void CheckAccountProcess() override;

 private:
  enum class SendEnd { kStopped, kSessionFailed, kQueueOutOfStep };
  enum class MediaKind { kVideo, kAudio, kPlayback };

  // Connects to the DID: the session handle or a P2PResult (-4 for an
  // empty DID, -19 once the connection thread was asked to stop).
  int ConnectToDevice();
  SendEnd SendQueuedCommands(int session);
  // A failed session call: kStopped when the thread is being stopped (the
  // session was closed under it), else kSessionFailed with the session
  // closed unless the call reports it closed already.
  SendEnd SessionFailed(const char* call, int result);
  // Aborts the connect in progress and closes the session.
  void P2PClose();
  void StartWorkerThread();
  void StopWorkerThread();
  // Whether the last run left a session or workers behind (it was stopped
  // from its own thread); the connection thread then clears them first.
  bool LeftBehind();
  void LoginStopped();
  int StopFromOwnThread();
  // Until the connection thread is out of the connect it is in.
  void BreakConnectInProgress();

  // Reads exactly `length` bytes of a channel: 0, or the P2P error.
  int IndeedRead(int session, int channel, void* buffer, int length);
  // Reads past `length` bytes of a channel: 0, or the P2P error.
  int SkipBytes(int session, int channel, int64_t length);
  // Reads one header-framed message of channel 0 or 5 into `body`: 1 with
  // the body (empty when the length was 0), 0 when it was read past
  // (longer than `limit`), -1 when the reader must end.
  int ReadMessage(int session, int channel, int32_t limit, NasCommandHeader* header,
                  std::unique_ptr<char[]>* body);
  // The answer and alarm readers: messages of at most `limit` body bytes
  // until the session fails or a header is malformed.
  void ReadMessages(int channel, Worker worker, int32_t limit);
  void ReadMedia(MediaKind kind);
  void HandleAnswer(int wire_code, int param, const char* text, int length);
  void HandleAlarm(int wire_code, int channel, const uint8_t* body, int length);
  int QueueStreamRequest(bool audio, bool open, int streamId, int channel);

  NasP2pCalls& p2p_;
  std::atomic<int> connected_{0};
  std::atomic<int> session_{-1};
  CMutex session_lock_;
  CMutex worker_lock_;
  std::unique_ptr<uint8_t[]> playback_buffer_;
  std::unique_ptr<uint8_t[]> video_buffer_;
  std::unique_ptr<uint8_t[]> audio_buffer_;
  int worker_session_ = -1;  // the session the readers read; set before they start

  CEvent login_event_;
  std::mutex login_mutex_;
  int login_result_ = 0;         // under login_mutex_
  bool login_stopped_ = false;   // workers stopped: later answers count no more

  std::mutex talk_mutex_;  // keeps a block's two pieces together

  std::mutex connect_mutex_;
  std::condition_variable connect_cv_;
  bool connecting_ = false;
};
