// Narrow views of a device for screens: the operations only a camera has
// and those only a recorder has. A screen asks a device for the view it
// needs (QVTDevice::AsCamera(), AsRecorder()) and gets null when the device
// is not one, instead of calling the base's no-op overloads of the other
// class. Connection and parameter calls (Start, Stop, GetParam, SetParam)
// stay on the device itself.
//
// Every bool is true only when the operation was accepted; a client's
// refusal (a negative code, such as a destroyed handle's -3) is false.
#pragma once

#include <cstdint>
#include <string_view>

#include "sdk/camera/camera_records.h"

struct _Nas_Search_File_t;

namespace qvt {

class CameraOperations {
 public:
  // Live stream (0 HD, 1 SD, 2 fluent), audio and talk.
  virtual bool OpenStream(int32_t subStream) = 0;
  virtual bool OpenRecordStream(int32_t subStream) = 0;
  virtual bool CloseStream() = 0;
  virtual bool OpenAudio(int32_t stream) = 0;
  virtual bool CloseAudio() = 0;
  virtual bool StartTalk() = 0;
  virtual bool StopTalk() = 0;
  virtual void PtzControl(int32_t command) = 0;
  // The card's records: search, playback and download.
  virtual void SearchRecordFile(const _Search_File_t& request) = 0;
  virtual void SearchDeviceLog(const _Search_File_t& request) = 0;
  virtual bool PlayRecord(std::string_view fileName, int32_t pos) = 0;
  virtual bool StopPlayRecord(std::string_view fileName) = 0;
  virtual bool PausePlayRecord(std::string_view fileName) = 0;
  virtual bool ResumePlayRecord(std::string_view fileName) = 0;
  virtual bool ChangePlayRecordPos(std::string_view fileName, int32_t pos) = 0;
  virtual bool StartDownloadRecord(std::string_view fileName, std::string_view path) = 0;
  virtual bool StopDownloadRecord(std::string_view fileName) = 0;
  // Local recording and snapshots of the live stream.
  virtual bool StartRecord(std::string_view path, int32_t width, int32_t height,
                           int32_t frameRate) = 0;
  virtual int32_t StopRecord() = 0;
  virtual bool CapturePictures(std::string_view path) = 0;
  // The push certificate.
  virtual bool GetFileMD5() = 0;
  virtual bool SendPushCert(const tagSTRU_TRANSMIT_FILE& file) = 0;
  // Treats the code as a status event.
  virtual void updateListStatus(int32_t status) = 0;
  // The alarm message the next alarm picture belongs to, and the picture
  // retries.
  virtual int32_t CurrentAlarmID() const = 0;
  virtual void setCurrentAlarmID(int32_t id) = 0;
  virtual int32_t snatCount() const = 0;
  virtual void setSnatCount(int32_t count) = 0;

 protected:
  ~CameraOperations() = default;
};

class RecorderOperations {
 public:
  // A get request that carries a record.
  virtual bool GetParamEx(const void* request, int32_t type, int32_t len) = 0;
  // Channels 0-3: live video, sound, talk, pan and tilt, reconnection.
  virtual bool OpenStream(int32_t channel, int32_t streamId) = 0;
  virtual bool CloseStream(int32_t channel) = 0;
  virtual bool OpenSound(int32_t channel) = 0;
  virtual bool CloseSound(int32_t channel) = 0;
  virtual bool OpenTalk(int32_t channel) = 0;
  virtual bool CloseTalk(int32_t channel) = 0;
  virtual void PtzControl(int32_t channel, int32_t value) = 0;
  virtual void ReconnectChannel(int32_t channel) = 0;
  // The disk's records.
  virtual void SearchWVRRecordFile(const _Nas_Search_File_t& request) = 0;
  virtual bool PlayRecord(std::string_view fileName, int32_t pos, int32_t partition,
                          int32_t mode, int32_t fileSize) = 0;
  virtual bool StopPlayRecord() = 0;
  virtual bool PausePlayRecord() = 0;
  virtual bool ResumePlayRecord() = 0;
  virtual bool ChangePlayRecordPos(int32_t pos) = 0;

 protected:
  ~RecorderOperations() = default;
};

}  // namespace qvt
