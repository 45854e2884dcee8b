// The P2P link's media, alarm and talk channels: live video on channel 1,
// live audio on 2, record playback and download on 4 and alarm messages on
// 5, each read by a worker of its own that starts with every session; talk
// blocks go out on channel 3 from the caller's thread.
#include <cstring>
#include <vector>

#include "base/little_endian.h"
#include "base/log.h"
#include "sdk/camera/camera_p2p.h"

int CameraAlarmTypeMap(int alarmType) {
  switch (alarmType) {
    case 0: return 25;
    case 1:
    case 5: return 33;
    case 2: return 32;
    case 3:
    case 4: return 36;
    case 6: return 37;
    case 7: return 38;
    case 8: return 39;
    case 9: return 40;
    case 10: return 41;
    case 11: return 42;
    case 12: return 43;
    case 13: return 44;
    default: return alarmType;
  }
}

// Media readers.

void CAPP2pCamera::VideoProcess() {
  session_.ReadFrames(static_cast<int>(CameraWorker::kVideo), kP2pChannelVideo, kP2pVideoPayloadMax,
                      "VideoProcess",
                      [](void* self, const uint8_t* frame, int length) {
                        static_cast<CAPP2pCamera*>(self)->InvokeVideoFrame(frame, length);
                      },
                      this);
}

void CAPP2pCamera::AudioProcess() {
  session_.ReadFrames(static_cast<int>(CameraWorker::kAudio), kP2pChannelAudio, kP2pAudioPayloadMax,
                      "AudioProcess",
                      [](void* self, const uint8_t* frame, int length) {
                        static_cast<CAPP2pCamera*>(self)->InvokeAudioFrame(frame, length);
                      },
                      this);
}

void CAPP2pCamera::PlaybackProcess() {
  session_.ReadFrames(static_cast<int>(CameraWorker::kPlayback), kP2pChannelPlayback,
                      kP2pPlaybackPayloadMax, "PlaybackProcess",
                      [](void* self, const uint8_t* frame, int length) {
                        static_cast<CAPP2pCamera*>(self)->InvokePlaybackFrame(frame, length);
                      },
                      this);
}

// Alarms.

void CAPP2pCamera::AlarmProcess() {
  while (Running(CameraWorker::kAlarm)) {
    uint8_t head[kCameraCommandHeaderSize];
    if (session_.ReadExact(kP2pChannelAlarm, head, sizeof(head)) != 0) break;
    const CameraCommandHeader header = ReadCameraCommandHeader(head);
    if (header.startcode != kCommandStartPlain && header.startcode != kCommandStartEncrypted) {
      DebugPrint("CAPP2pCamera: alarm message with start code 0x%x; the alarm reader ends", header.startcode);
      break;
    }
    if (header.length == 0) {
      // A press needs no body; any other message without one says nothing.
      if (header.code == kAlarmMessageDoorbell) DecodeAlarm(header.code, nullptr, 0);
      continue;
    }
    // A fresh buffer with a NUL behind the body; the body is never decrypted.
    std::vector<uint8_t> body(static_cast<size_t>(header.length) + 1, 0);
    if (session_.ReadExact(kP2pChannelAlarm, body.data(), header.length) != 0) break;
    DecodeAlarm(header.code, body.data(), header.length);
  }
}

void CAPP2pCamera::DecodeAlarm(int code, const void* body, int length) {
  if (code == kAlarmMessageDoorbell) {
    // Only reported: the command sender goes on, so the calls that follow
    // a ring (opening the stream, talk) still reach the camera.
    DebugPrint("doorbell alarm");
    InvokeAlarm(kAlarmCodeDoorbell);
    return;
  }
  if (!body || length < static_cast<int>(sizeof(int32_t))) {
    DebugPrint("CAPP2pCamera: alarm message 0x%04X of %d bytes holds no alarm type; dropped", code, length);
    return;
  }
  const int32_t type = static_cast<int32_t>(qvt::Le32(static_cast<const uint8_t*>(body)));
  DebugPrint("alarm type=%d", type);
  InvokeAlarm(CameraAlarmTypeMap(type));
}

// Talk.

int CAPP2pCamera::SendTalkData(const void* data, int length) {
  if (!LinkUp()) return 0;
  if (!data || length != kP2pTalkBlockSize) return 1;  // dropped
  const int handle = session_.Handle();
  P2pLinkCalls& p2p = session_.Calls();
  uint32_t unsent = 0;
  // Dropped rather than queued: late talk is worse than a gap.
  if (p2p.CheckBuffer(handle, kP2pChannelTalk, &unsent, nullptr) < 0 || unsent >= kP2pTalkBacklogMax) {
    return 1;
  }
  uint8_t frame[kMediaFrameHeaderSize + kP2pTalkBlockSize];
  MediaFrameHeader header;  // no magic
  header.type = kFrameTalk;
  header.talk_marker = 1;
  header.len = kP2pTalkBlockSize;
  WriteMediaFrameHeader(header, frame);
  memcpy(frame + kMediaFrameHeaderSize, data, kP2pTalkBlockSize);
  // Header and block in one write: callers on two threads cannot interleave
  // one's header with the other's block.
  return p2p.Write(handle, kP2pChannelTalk, frame, static_cast<int>(sizeof(frame))) < 0 ? 0 : 1;
}
