// The P2P link of a camera connection (link mode 1): the camera is reached
// by its DID through the P2P library. One connection thread connects,
// keeps the session, reconnects after a loss and runs the sending loop of
// the command channel; after every connect the workers start: the answer
// reader of channel 0 and the login check (the media readers of channels 1
// to 5 are the base's until they are built). A battery start instead races
// three connect threads, and the first session that passes its check wins.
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
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "p2p/engine.h"
#include "sdk/camera/camera_command_channel.h"
#include "sdk/camera/camera_connection.h"
#include "sdk/common/sync.h"

// Channels of a camera session.
enum CameraChannel : int {
  kCameraChannelCommand = 0,
  kCameraChannelVideo = 1,
  kCameraChannelAudio = 2,
  kCameraChannelTalk = 3,
  kCameraChannelPlayback = 4,
  kCameraChannelAlarm = 5,
};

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
constexpr int kP2pReadPiece = 32768;
constexpr uint32_t kP2pReadWaitMs = 100;
// The login check waits this long for each answer.
constexpr int kP2pLoginWaitMs = 15000;
// An answer body longer than this is read and dropped, so the stream stays
// aligned; up to it the answer buffer grows as announced.
constexpr int64_t kP2pAnswerCap = 4 << 20;
// Answer buffers kept between answers; a larger one is given back after use.
constexpr size_t kP2pAnswerKeep = 262144;
// Turns of BatCheckOnlineCommandProcess between two online checks.
constexpr int kP2pOnlineCheckTurns = 60;

class CAPP2pCamera final : public CAPCamera {
 public:
  // `clock` (default: the system clock) times the retries, the sending
  // loop's polls, the login wait and playback; `engine` (default: the
  // process-wide one of the flat P2P_ functions) is the P2P library.
  // Both must outlive the link.
  explicit CAPP2pCamera(const loginInfo& login, qvt::Clock* clock = nullptr, P2PEngine* engine = nullptr);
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

  // The login check's answer (1 accepted, 0 refused, -2 the workers stop).
  void SetCheckUserResult(int result) override;

  // Closes the session and aborts every connect in progress in the library.
  void P2PClose();
  // Reads exactly `count` bytes of a channel of the session: 0, or the
  // library's negative result (a closed session ends it).
  int P2P_IndeedRead(int channel, void* buffer, int count);

  bool LinkUp() const { return link_up_.load() != 0; }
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

 private:
  // Why the sending loop ended: the run flag, or a failing call's result.
  struct LoopEnd {
    enum Call { kNone, kCheck, kCheckBuffer, kWrite } call = kNone;
    int result = 0;
  };

  // Starts the connection thread unless it runs. 1.
  int StartConnection();
  void StartWorkerThread();
  void StopWorkerThread();
  // Runs while the command run flag is set and the session works.
  LoopEnd SendingLoop(uint8_t* buffer);
  // One connect, counted so that Stop can end it; skipped (-19) when the
  // connection is stopping.
  int TrackedConnect(const char* did, int flags, const char* init_string, bool battery);
  // Breaks connects until none of this link is in progress.
  void BreakConnects();
  // Sets the command key for a DID family.
  void SetCommandKey(int family);
  void CommandKey(uint8_t key[kAesKeySize]);
  void ReportMode(const P2PSessionInfo& info);
  // Dispatches one answer under each command id of its code.
  void DispatchByCode(uint16_t code, const char* body, int length);
  // Reads and drops `count` bytes of channel 0. 0 or the read's result.
  int DiscardAnswer(int64_t count);
  // The login check's request and wait: 0 answered, 1 timed out, -1 the
  // workers stop.
  int AskLogin();
  int Session() const { return session_.load(); }
  // Builds a stream request with the API lock held and queues it.
  template <typename Build>
  int StreamRequest(Build build);
  // Sleeps on the connection thread's wake event (a stop ends it early).
  void Rest(int ms) { wake_.WaitMs(static_cast<uint32_t>(ms)); }

  P2PEngine& engine_;

  std::atomic<int> last_start_code_{0};
  std::atomic<int> is_connected_{0};  // a battery connect thread claimed the connection
  std::atomic<int> link_up_{0};       // requests are queued only while set
  std::atomic<int> session_{-1};
  CMutex session_lock_;    // P2PClose
  CMutex worker_lock_;     // StartWorkerThread, StopWorkerThread
  CMutex connected_lock_;  // the battery race

  CEvent login_event_;  // latched: reset before each request
  std::atomic<int> login_result_{0};
  std::atomic<int> online_check_{0};
  CEvent wake_;  // latched: ends the connection thread's rests (a stop, a queued request)

  std::mutex key_mutex_;
  uint8_t key_[kAesKeySize] = {};  // gAeskey

  std::mutex connects_mutex_;
  std::condition_variable connects_done_;
  int connects_ = 0;  // connects of this link in progress
};

// The factory of link mode 1 (SetCameraConnectionFactory).
std::unique_ptr<CAPCamera> MakeP2pCamera(const loginInfo& login);
