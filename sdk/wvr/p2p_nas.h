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

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

#include "base/sync.h"
#include "sdk/common/p2p_device_session.h"
#include "sdk/common/p2p_link_calls.h"
#include "sdk/wvr/nas_connection.h"
#include "sdk/wvr/nas_p2p_protocol.h"

class CAPP2pNas : public CAPNas, private P2pSessionOwner {
 public:
  // A queue element: a 20-byte element head (the length of what follows at
  // offset 8), the NasCommandHeader and the request text, at most 8192
  // bytes in all.
  static constexpr int kElementHeadBytes = 20;
  static constexpr int kElementMaxBytes = static_cast<int>(kNasRequestCapacity);
  static constexpr int kMaxCommandText =
      kElementMaxBytes - kElementHeadBytes - static_cast<int>(kNasCommandHeaderSize);
  // Largest payloads the media readers take; a longer frame is read past.
  static constexpr uint32_t kMaxVideoPayload = 524288;
  static constexpr uint32_t kMaxPlaybackPayload = 524288;
  static constexpr uint32_t kMaxAudioPayload = 2048;
  // Answer and alarm bodies above these are read past and dropped; nothing
  // larger is ever allocated for them.
  static constexpr int32_t kMaxAnswerBody = 1 << 20;
  static constexpr int32_t kMaxAlarmBody = 4096;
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
                     P2pLinkCalls* p2p = nullptr);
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
  // Reads exactly `length` bytes of a channel of the readers' session: 0,
  // or the P2P error.
  int IndeedRead(int channel, void* buffer, int length) { return session_.ReadExact(channel, buffer, length); }

 protected:
  void SendCommandProcess() override;
  void RecvCommandProcess() override;
  void VideoProcess() override;
  void AudioProcess() override;
  void PlaybackProcess() override;
  void AlarmProcess() override;
  void CheckAccountProcess() override;

 private:
  // P2pSessionOwner.
  int ConnectToDevice(P2pDeviceSession& session) override;
  // Aborts the connect in progress and closes the session.
  void P2PClose() override { session_.Close(); }
  void StartWorkerThread() override;
  void StopWorkerThread() override;
  bool WorkersLeftBehind() override;
  void LoginStopped();

  // Reads one header-framed message of channel 0 or 5 into `body`: 1 with
  // the body (empty when the length was 0), 0 when it was read past
  // (longer than `limit`), -1 when the reader must end.
  int ReadMessage(int channel, int32_t limit, NasCommandHeader* header, std::unique_ptr<char[]>* body);
  // The answer and alarm readers: messages of at most `limit` body bytes
  // until the session fails or a header is malformed.
  void ReadMessages(int channel, Worker worker, int32_t limit);
  void HandleAnswer(int wire_code, int param, const char* text, int length);
  void HandleAlarm(int wire_code, int channel, const uint8_t* body, int length);
  int QueueStreamRequest(bool audio, bool open, int streamId, int channel);

  P2pDeviceSession session_;
  CMutex worker_lock_;

  CEvent login_event_;
  std::mutex login_mutex_;
  int login_result_ = 0;         // under login_mutex_
  bool login_stopped_ = false;   // workers stopped: later answers count no more

  std::mutex talk_mutex_;  // keeps a block's two pieces together
};
