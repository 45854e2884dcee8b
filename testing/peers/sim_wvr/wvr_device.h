// The simulated WVR's command side, independent of any transport: the
// recorder's settings, its answers to every CGI command, the checks of a
// stream request, its channel cameras' media, its disk recordings, alarms,
// received talk audio and a log of the requests it was sent. A transport
// (the LAN server here; a P2P side can sit on the same object) parses the
// request target and carries answers and frames.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/peers/sim_wvr/wvr_media.h"

namespace peers {

struct SimWvrOptions {
  std::string device_id = "WVRSIM-000001-QVTQA";
  std::string alias = "sim-wvr";
  // The administrator (the third user slot); other users start empty.
  std::string user = "admin";
  std::string password;
  int video_width = 320;
  int video_height = 240;
  int fps = 25;
  int max_viewers = 4;  // live video connections per channel
  // Live picture sizes by channel (width, height); a channel not listed
  // streams video_width x video_height.
  std::vector<std::pair<int, int>> channel_sizes;
};

// A request target as the recorder reads it: "cgi?key=value&key=value..."
// (a leading '/' is allowed). Values are taken as they stand; nothing is
// unescaped.
struct SimWvrRequest {
  std::string cgi;
  std::vector<std::pair<std::string, std::string>> params;

  static SimWvrRequest Parse(std::string_view target);
  const std::string* Find(std::string_view key) const;
  std::string Text(std::string_view key) const;  // empty when absent
};

struct SimWvrLogEntry {
  std::string cgi;
  std::string text;  // the request target, secrets shown as "***"
  bool authorized = false;
};

class SimWvrDevice {
 public:
  static constexpr int kChannels = 4;

  explicit SimWvrDevice(SimWvrOptions options = {});
  SimWvrDevice(const SimWvrDevice&) = delete;
  SimWvrDevice& operator=(const SimWvrDevice&) = delete;

  const SimWvrOptions& options() const { return options_; }

  // The answer text of a command, or nothing for a CGI the recorder does not
  // know. Logs the request. Stream and playback CGIs are not commands.
  std::optional<std::string> HandleCommand(const SimWvrRequest& request);
  static bool IsStreamCgi(std::string_view cgi);

  // A live video or audio request: 0 when it may stream (a live video
  // viewer is then counted until EndLive), else the status frame type to
  // send (wrong user, too many viewers, bad stream, video lost). Logs it.
  int BeginLive(const SimWvrRequest& request, bool video, int* channel);
  void EndLive(int channel, bool video);
  int LiveViewers(int channel) const;

  // A playback request: the file to send from `offset` (bytes), or null for
  // a stop request, an unknown file or a refused login. Logs it.
  const wvr::RecordFile* BeginPlayback(const SimWvrRequest& request, size_t* offset);

  // Media of the channel cameras; the clip is encoded on first use.
  const std::vector<wvr::VideoFrame>& Clip();
  // The live clip of one channel (its size from channel_sizes).
  const std::vector<wvr::VideoFrame>& Clip(int channel);
  const std::vector<wvr::RecordFile>& Recordings();

  // Alarms raised here go out on every live video connection (frame types
  // 32 to 35 on the LAN). Connections keep their place in the sequence.
  void RaiseAlarm(int type);
  uint64_t AlarmsAfter(uint64_t seen, std::vector<int>* types) const;
  // Alarms as the recorder reports them on P2P: its own alarm type (0 to
  // 10, 64 to 96) and the channel it happened on, sent to every session.
  struct RecorderAlarm {
    int channel = 0;
    uint32_t type = 0;
  };
  void RaiseRecorderAlarm(int channel, uint32_t type);
  uint64_t RecorderAlarmsAfter(uint64_t seen, std::vector<RecorderAlarm>* alarms) const;

  // Logs a request that is none of the above (a stream close on P2P);
  // whether its login is accepted.
  bool Admit(const SimWvrRequest& request);

  // Talk audio received on a channel's live video connection.
  void ReceiveTalk(int channel, const uint8_t* payload, size_t size);
  size_t TalkFrames(int channel) const;
  std::vector<uint8_t> TalkBytes(int channel) const;
  bool AwaitTalkFrames(int channel, size_t count, int limit_ms) const;

  // What tests look at and change directly.
  std::vector<SimWvrLogEntry> RequestLog() const;
  int Requests(std::string_view cgi) const;
  bool AwaitRequests(std::string_view cgi, int count, int limit_ms) const;
  std::string Setting(const std::string& key) const;
  void SetSetting(const std::string& key, const std::string& value);
  // reboot.cgi requests taken (each a restart: stored accounts log in
  // from then on).
  int Reboots() const;
  int LastPtzCommand(int channel) const;
  // Marks a channel's camera off line (its status word reads 9 and its live
  // stream is refused as video lost) or back on line.
  void SetChannelOffline(int channel, bool offline);
  // What the recorder hears after search_alarm_device.cgi: these codes,
  // listed by get_alarm_list.cgi from the `at_poll`-th poll after the search
  // on (1, the first, by default). A search forgets what an earlier one
  // heard: until then the list is empty.
  void SetHeardAlarmDevices(std::vector<int> codes, int at_poll = 1);
  // A set_alarm_cam.cgi pairing (alarmcam 1) reads as coded (2) once this
  // long has passed on the real clock; by default it stays pairing.
  void SetPairingDelay(std::optional<std::chrono::milliseconds> delay);

 private:
  using Answer = std::string;

  bool Authorized(const SimWvrRequest& request) const;  // under mutex_
  int PrivilegeOf(const SimWvrRequest& request) const;  // under mutex_
  void Log(const SimWvrRequest& request, bool authorized);  // under mutex_
  void ResetSettings();                                   // under mutex_
  // The stored accounts become the ones that log in (at a restart).
  void TakeAccounts();                                    // under mutex_
  void RefreshComputed();                                 // under mutex_
  Answer AnswerKeys(const std::vector<std::string>& keys) const;
  Answer ApplySet(const SimWvrRequest& request,
                  const std::vector<std::pair<std::string, std::string>>& map);
  std::optional<Answer> Special(const SimWvrRequest& request);
  void EnsureMedia();  // under media_mutex_

  SimWvrOptions options_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::string, std::string> settings_;
  // The accounts that log in (name, password; visitor, operator,
  // administrator): those stored at the last restart. A users write stores
  // new ones, which log in after the next restart.
  std::pair<std::string, std::string> accounts_[3];
  int64_t clock_offset_ = 0;  // set_datetime's now minus the real time
  std::vector<SimWvrLogEntry> log_;
  int reboots_ = 0;
  int last_ptz_[kChannels] = {-1, -1, -1, -1};
  int viewers_[kChannels] = {};
  std::vector<int> alarms_;
  std::vector<RecorderAlarm> recorder_alarms_;
  std::vector<uint8_t> talk_[kChannels];
  size_t talk_frames_[kChannels] = {};
  bool disk_formatted_ = false;
  bool offline_[kChannels] = {};
  std::vector<int> heard_codes_ = {1311, 2742};  // two remote keys answer a search
  int heard_at_poll_ = 1;
  int polls_since_search_ = -1;  // -1: no search yet
  std::optional<std::chrono::milliseconds> pairing_delay_;
  // Pairings waiting to turn coded: the setting's key and when.
  std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> pairings_;

  std::mutex media_mutex_;
  bool media_ready_ = false;
  std::vector<wvr::VideoFrame> clip_;
  std::vector<wvr::VideoFrame> channel_clips_[kChannels];
  std::vector<wvr::RecordFile> recordings_;
};

}  // namespace peers
