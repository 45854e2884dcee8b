// The camera's SD card: recordings (stored as the frame stream the camera
// plays them back as), pictures, and the device's event log. Not locked:
// the camera guards it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace peers::sim_camera {

struct CardFile {
  std::string name;
  uint32_t time = 0;  // start, seconds since 1970
  int alarm = 0;      // 1: recorded on an alarm
  bool picture = false;
  // A recording: whole frames in file order. A picture: its JPEG bytes as
  // one element (sent as file-data frames).
  std::vector<std::vector<uint8_t>> frames;

  uint64_t Size() const;
};

struct LogEvent {
  uint32_t time = 0;
  int type = 0;
};

// The frames a playback of `file` sends from byte `offset` of it on: a
// recording's whole frames from the first that begins at or after the
// offset; a picture's bytes as file-data frames of 32 KiB.
std::vector<std::vector<uint8_t>> PlaybackFrames(const CardFile& file, uint64_t offset);

class SdCard {
 public:
  static constexpr int64_t kTotalMb = 30436;

  void Format();
  void Add(CardFile file);
  bool Remove(const std::string& name);
  const CardFile* Find(const std::string& name) const;
  // Recordings (not pictures) from `start` to `end` seconds, oldest first;
  // with `alarm_only` just those of alarms.
  std::vector<const CardFile*> Search(int64_t start, int64_t end, bool alarm_only) const;
  int64_t FreeMb() const;
  // The card's state as the camera reports it: 0 no card, 1 ready,
  // 2 recording, 3 file-system error, 4 formatting (any other number is
  // reported as it is).
  int State() const { return state_; }
  void SetState(int state) { state_ = state; }
  bool Present() const { return state_ != 0; }
  void SetPresent(bool present) { state_ = present ? 1 : 0; }

  std::vector<LogEvent>& Events() { return events_; }

 private:
  std::vector<CardFile> files_;
  std::vector<LogEvent> events_;
  int state_ = 1;
};

}  // namespace peers::sim_camera
