// CAPTcpNas: the WVR connection over the local network (link mode 0). Each
// queued command goes out as one HTTP request on a fresh connection and its
// answer is dispatched under the command id queued with it; live video, live
// audio and record playback each come on a TCP stream connection of their
// own; talk audio goes out on the live video connection. There is no session
// and no login check: the only statuses come from status frames on the live
// video stream.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "sdk/common/lan_link.h"
#include "sdk/common/tcp_stream_client.h"
#include "sdk/wvr/nas_connection.h"

class CAPTcpNas : public CAPNas {
 public:
  // A queue element: a 20-byte head {0, command id, text length, parameter,
  // 0} and the request text; one element fills at most a request buffer.
  static constexpr int kElementHeadBytes = 20;
  static constexpr int kMaxCommandText = static_cast<int>(kNasRequestCapacity) - kElementHeadBytes;
  // The body of one answer fits this buffer (its terminator included),
  // allocated once per sender run.
  static constexpr size_t kAnswerBufferBytes = 128000;
  // A talk frame is built in one buffer: the 32-byte header and the data.
  static constexpr int kTalkBufferBytes = 4096;
  static constexpr int kMaxTalkData = kTalkBufferBytes - static_cast<int>(kMediaFrameHeaderSize);
  static constexpr auto kRetryPause = LanCommandSender::kIdleWait;

  explicit CAPTcpNas(const loginInfo* login, qvt::Clock* clock = nullptr);
  ~CAPTcpNas() override;

  int Start() override;
  // Closes the three stream connections and the HTTP exchange and joins the
  // sender. From one of this connection's own callbacks only the mute flag
  // is set (the threads cannot be joined from themselves); the next Stop
  // from elsewhere, or the destructor, finishes the job.
  int Stop() override;
  int OpenStream(int streamId, int channel) override;
  int CloseStream(int channel) override;
  int OpenSound(int streamId, int channel) override;
  int CloseSound(int channel) override;
  int OpenTalk(int channel) override;
  int CloseTalk(int channel) override;
  // One talk frame on the live video connection: 1 when sent; 0 when there
  // is no data, more than kMaxTalkData bytes, or the send failed.
  int SendTalkData(int channel, const void* data, int length) override;
  int PlayRecord(const tagNasRecordFilePlay* request) override;
  int SendCommand(int commandId, const char* text, int length, int param) override;

 protected:
  void SendCommandProcess() override;

 private:
  static void OnPlaybackStream(const uint8_t* frame, int length, void* ctx);
  static void OnLiveStream(const uint8_t* frame, int length, void* ctx);
  static void OnAudioStream(const uint8_t* frame, int length, void* ctx);
  // Routes a frame of the live video connection: status, alarm or video.
  void OnLiveFrame(const uint8_t* frame, int length);
  // Closes live video (or audio) and opens it again for a stream of a channel.
  int ReopenStream(bool audio, int streamId, int channel);

  CMutex stream_lock_;  // opening and closing live video and audio
  LanCommandSender commands_;
  CTcpStreamClient playback_;
  CTcpStreamClient live_;
  CTcpStreamClient audio_;
  std::atomic<int> started_{0};
};
