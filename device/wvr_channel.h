// One live channel (0-3) of a recorder: its own WVR client connection, and
// a play instance while its video is open. It opens the channel's video and
// sound, sends the phone's microphone to it and reports its connection's
// status, the alarms that arrive on that connection and its decoded
// pictures to the owning recorder. Screens reach it only through the
// recorder's channel operations.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "device/delegate_slot.h"
#include "device/device_delegates.h"

namespace qvt {

class QVTWifiVideoRecorder;

class QVTWVRChannel {
 public:
  // The recorder is not owned; it owns the channel.
  QVTWVRChannel(QVTWifiVideoRecorder* owner, int32_t channel);
  // Destroy.
  ~QVTWVRChannel();
  QVTWVRChannel(const QVTWVRChannel&) = delete;
  QVTWVRChannel& operator=(const QVTWVRChannel&) = delete;

  // Makes the channel's connection from the recorder's login data; only
  // while it has none.
  void Create(std::string_view deviceId, std::string_view ip, int32_t port,
              std::string_view userName, std::string_view password, int32_t linkMode);
  // Registers the status, alarm and (silent) set callbacks and starts the
  // connection: true when the start returned 1.
  bool Start();
  // Closes talk, sound and video, then stops the connection; true.
  bool Stop();
  // Clears the delegates and callbacks, destroys the connection and frees
  // the play instance, so no callback names this channel afterwards.
  void Destroy();

  // A set command on the channel's connection: true when it was queued.
  bool SetParam(const void* record, int32_t type, int32_t len);

  // Live video: a play instance and the client's stream (stream id + 80 of
  // this channel). False without a connection or with a stream already open.
  bool OpenStream(int32_t streamId);
  bool CloseStream();
  // Live sound, played by the open video's play instance.
  bool OpenSound();
  bool CloseSound();
  // The microphone, encoded by the open video's play instance and sent to
  // the channel block by block.
  bool OpenTalk();
  bool CloseTalk();

  QVTWVREventDelegate* wvrEventDelegate() const { return event_delegate_.Get(); }
  void setWvrEventDelegate(QVTWVREventDelegate* d) { event_delegate_.Set(d); }
  QVTWVRChannelImageDelegate* ChannelImageDelegate() const { return image_delegate_.Get(); }
  void setChannelImageDelegate(QVTWVRChannelImageDelegate* d) { image_delegate_.Set(d); }

  QVTWifiVideoRecorder* owner() const { return wvr_; }
  int32_t channel() const { return channelid_; }
  // The client handle and the play instance; -1 when none.
  int32_t userid() const { return userid_; }
  int32_t playid() const { return playid_; }

  // Called by the client and play-instance callbacks.
  void ProcessEvent(int32_t status);
  // `channel` is the one the alarm names, not necessarily this channel.
  void ProcessAlarmMessage(int32_t channel, int32_t alarmCode);
  void ProcessStreamData(const void* frame, int32_t length);
  void ProcessYUV420Data(const uint8_t* picture, int32_t width, int32_t height);
  void ProcessEncodeAudioData(const uint8_t* data, int32_t length);

 private:
  bool CloseTalkLocked();
  bool CloseSoundLocked();
  bool CloseStreamLocked();
  void FreePlayInstance();

  QVTWifiVideoRecorder* const wvr_;
  const int32_t channelid_;
  // Read by the client threads, changed by the operations below.
  std::atomic<int32_t> userid_{-1};
  std::atomic<int32_t> playid_{-1};
  DelegateSlot<QVTWVREventDelegate> event_delegate_;
  DelegateSlot<QVTWVRChannelImageDelegate> image_delegate_;
  // Orders the operations of screens, reconnects and teardown.
  std::mutex media_mutex_;
};

}  // namespace qvt
