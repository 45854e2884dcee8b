// The LAN link of a camera connection (link mode 0): the camera is reached
// by the IP address and port of the login record over plain TCP. Every
// command is one HTTP exchange on a connection of its own, its answer
// dispatched under the command's own code; live video (which also carries
// talk audio from us and status and alarm events from the camera), live
// audio and record playback each run on a stream connection of their own
// that delivers whole media frames. There is no login check and no P2P mode.
//
// Threads: the command thread (answers, and through the dispatcher the get
// and set callbacks), the live-connect thread, and one receiver per stream
// connection (frames, statuses 1-4, alarms, playback pacing). Callbacks may
// close streams or stop the connection from those threads, but must not wait
// for another thread that is doing so.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/sync.h"
#include "base/thread.h"
#include "sdk/camera/camera_connection.h"
#include "sdk/common/lan_link.h"
#include "sdk/common/tcp_stream_client.h"

// Longest request text a command may have: with its 20-byte queue head it
// fills one 8192-byte element.
constexpr int kTcpCommandMax = 8172;
// The command thread's answer buffers. A body may grow past its buffer up
// to kTcpAnswerLimit (a large snapshot) for that one answer.
constexpr size_t kTcpAnswerBufferSize = 128000;
constexpr size_t kTcpAnswerLimit = 4u << 20;
// How long the command thread rests when the queue is empty or a camera
// refused the connection.
constexpr int kTcpCommandIdleMs = static_cast<int>(LanCommandSender::kIdleWait.count());
// Largest talk block sent in one frame (the system's blocks are 256 bytes).
constexpr int kTcpTalkBlockMax = 4096;
// Stream id of a record playback request that stops the playback.
constexpr int kRecordPlayStop = 17;

class CAPTcpCamera final : public CAPCamera {
 public:
  // `clock` (default: the system clock) paces playback and times the
  // command thread's rests and the sockets' limits; it must outlive the link.
  explicit CAPTcpCamera(const loginInfo& login, qvt::Clock* clock = nullptr);
  ~CAPTcpCamera() override;

  // Start and StartEx start the command thread; no connection is made until
  // a command is queued or a stream is opened, and no status is reported.
  int Start() override;
  int StartEx(int reConnect, int lanSearch) override;
  // No battery devices on this link: 0.
  int StartBat() override;
  int ReStartBat() override;
  // Mutes the callbacks, closes every connection and joins the live-connect
  // and command threads. Commands are refused until the next Start.
  int Stop() override;

  // Reports status 100 at once and connects the live stream in the
  // background; a camera that cannot be reached is not reported.
  int OpenStream(int streamid, int substream) override;
  int CloseStream() override;
  // 1 when the audio stream was connected and requested, else 0.
  int OpenAudio(int streamid) override;
  int CloseAudio() override;
  // One talk frame on the live connection: a zeroed 32-byte header with the
  // talk type and the length, then the block. 1 when sent as far as we can
  // tell (a failed send is not reported); 0 for no data or a block larger
  // than kTcpTalkBlockMax.
  int SendTalkData(const void* data, int length) override;
  // Connects the playback stream and sends the request; a stop request
  // (streamid 17) closes the stream again at once. 1 when sent; 0 when the
  // record is refused or the camera cannot be reached.
  int PlayRecord(const tagRecordFilePlay* play) override;

 protected:
  // Queues the request text behind its 20-byte head: the bytes queued, or 0
  // when the link is stopped, the text is longer than kTcpCommandMax or the
  // queue has no room for it.
  int SendCommand(int commandId, const char* text, int length) override;
  void SendCommandProcess() override;

 private:
  static void LiveConnectMain(void* self);
  static void OnLiveFrame(const uint8_t* frame, int length, void* self);
  static void OnAudioFrame(const uint8_t* frame, int length, void* self);
  static void OnPlaybackFrame(const uint8_t* frame, int length, void* self);

  int StartLink();
  void LiveConnect();
  // Both with the stream lock held.
  void StartLiveConnect();
  void StopLiveConnect();
  std::atomic<int> started_{0};
  CMutex stream_lock_;    // live and audio operations
  CMutex playback_lock_;  // record playback

  LanCommandSender commands_;  // the command thread's exchanges
  CTcpStreamClient playback_;
  CTcpStreamClient live_;
  CTcpStreamClient audio_;

  CThread live_thread_;
  std::atomic<int> live_run_{0};
  int live_marker_ = -1;  // under the stream lock; -1: not started
  uint64_t stream_generation_ = 0;  // under the stream lock; counts opens and closes
  std::atomic<int> stream_id_{0};
  std::atomic<int> substream_{0};
};

// The built-in link of mode 0 (SetCameraConnectionMaker).
std::unique_ptr<CAPCamera> MakeTcpCamera(const loginInfo& login);
