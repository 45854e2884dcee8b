// A simulated network camera, independent of any transport: it keeps its
// settings as state (a set changes what the next get returns), answers
// every CGI command the way the camera does, owns the SD card with its
// recordings and event log, makes the media its streams send, takes talk
// frames, and logs every request with credential values redacted. The LAN
// server (lan_server.h) and, later, a P2P side carry its requests and
// streams.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/peers/sim_camera/cgi_text.h"
#include "testing/peers/sim_camera/media.h"
#include "testing/peers/sim_camera/sd_card.h"
#include "testing/peers/sim_camera/settings.h"

namespace peers::sim_camera {

struct CgiReply {
  int status = 200;  // 404: no such CGI
  std::string content_type = "text/plain";
  std::string body;
};

// Knobs that make the camera misbehave the ways devices do.
struct Faults {
  int answer_delay_ms = 0;   // slow answers: wait this long before answering
  size_t trickle_bytes = 0;  // slow answers: send in pieces of this size, 5 ms apart
  bool stall_answers = false;  // take a request, then stay silent (until released or stopped)
  // P2P side: answer this many requests, then take requests in silence
  // (-1: answer all).
  int answers_before_silence = -1;
  bool close_early = false;    // announce the whole answer, send half of it, close
  int stall_streams_after = -1;  // streams go silent after this many frames (-1: never)
  int close_streams_after = -1;  // streams close after this many frames (-1: never)
  // P2P side: the talk channel is not read (until released), so what the
  // client writes on it stays unacknowledged once the channel's buffer is full.
  bool stall_talk = false;
  // P2P side: requests of this CGI are taken in silence ("" none).
  std::string silent_cgi;
  // File transfer: the data chunk of this index (0 the first, -1 none) is
  // answered with file_data_result instead of the camera's own verdict
  // (kNoAnswer: taken in silence).
  int file_data_fault_at = -1;
  int file_data_result = -2;
};

// A result that is never sent: the request is taken in silence.
constexpr int kNoAnswer = -1000000;

// The upload a client is making (p2p_upgrade_firmware.cgi, then start,
// data, the chunks and end): what was announced and what arrived.
struct FileTransfer {
  enum Phase { kIdle, kAnnounced, kStarted, kData } phase = kIdle;
  std::string name;
  std::string version;
  int type = 0;     // the announced file type
  std::string md5;  // 32 hex digits as announced
  int64_t size = 0;
  std::string bytes;  // the chunks so far
  int chunks = 0;
};

struct AccessPoint {
  std::string ssid;
  std::string mac;
  int security = 0;
  int dbm = -50;
  int mode = 0;
  int channel = 1;
};

struct SimCameraOptions {
  CameraIdentity identity;
  MediaOptions media;
  int max_live_viewers = 4;  // one more gets the too-many-users status frame
  bool echo_log = false;     // also print each log line to standard output
};

class SimCamera {
 public:
  explicit SimCamera(SimCameraOptions options = {});

  const SimCameraOptions& options() const { return options_; }

  // One request as its target text ("get_status.cgi?loginuse=..&..."): it is
  // logged (redacted), its credentials are checked, and the CGI is answered.
  CgiReply HandleTarget(std::string_view target);
  // Whether the request carries the name and password of one of the
  // camera's accounts as they were at its last restart (loginuse/loginpas,
  // or user/pwd on stream requests).
  bool Authorized(const CgiRequest& request);

  // The log: every request (redacted), stream, talk frame and fault.
  void Log(const std::string& line);
  std::vector<std::string> LogLines() const;
  // Waits (real time) until `count` log lines contain `text`.
  bool AwaitLog(std::string_view text, size_t count = 1,
                std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
  size_t CountLog(std::string_view text) const;

  // Knobs.
  void SetFaults(const Faults& faults);
  Faults GetFaults() const;
  // Whether the next request is answered (answers_before_silence); counts it.
  bool TakeAnswerTurn();
  // Ends every stalled answer and stream (Stop of a transport does too).
  void ReleaseStalls();
  // Waits until released or `limit` passed; true when released.
  bool WaitStallRelease(std::chrono::milliseconds limit);
  // The text answered to every request of `cgi` instead of the camera's own
  // (empty: the camera's own again).
  void SetAnswerOverride(const std::string& cgi, const std::string& body);
  void SetSnapshotMinBytes(size_t bytes);
  void SetScanList(std::vector<AccessPoint> list);
  // Outcome of the mail and FTP tests (the camera cannot reach servers).
  void SetServerTestsPass(bool pass);

  // Learning an accessory code (set_alarm_cam.cgi): the code shows 1 until
  // the accessory sends it, which happens at the `reads`-th read of the
  // list (get_alarmpnp_cam.cgi) after the learn (3 unless set); -1: never,
  // the code stays at 1. CompleteLearning() has it sent now.
  void SetLearnAfterReads(int reads);
  void CompleteLearning();

  // Settings, for tests that look behind the answers; a state no request
  // sets (the Wi-Fi link, "externwifi") set directly.
  int64_t SettingNumber(std::string_view key);
  void SetSettingNumber(std::string_view key, int64_t value);
  std::string SettingText(std::string_view key);
  // The phones' push tokens the camera pushes to (set_ios_pushparam.cgi
  // adds one, set_ios_pushstop.cgi removes it).
  std::vector<std::string> PushTokens();
  void AddPushToken(const std::string& token);
  int Reboots();
  // The SD card's state (sd_card.h): 0 takes the card out, 3 gives it a
  // file-system error, 4 has it formatting; a format leaves a card ready.
  void SetCardState(int state);
  int CardState();

  // Media for the streams.
  MediaLibrary& Media() { return media_; }
  // Milliseconds on the camera's clock since it started.
  uint64_t NowMs() const;

  // Live viewers: false (and nothing reserved) when all places are taken.
  bool AddLiveViewer();
  void RemoveLiveViewer();

  // Frames every open live stream sends next (status and alarm events, or
  // any frame a test makes): a sequence number per frame, so each stream
  // sends each frame once.
  void PushLiveEvent(std::vector<uint8_t> frame);
  // Events after `*seq`, which moves past them.
  std::vector<std::vector<uint8_t>> LiveEventsAfter(uint64_t* seq);
  uint64_t LiveEventSeq();

  // One data chunk of a file transfer (P2P side): the result to answer
  // (1 taken, -2 out of order or past the announced size), or kNoAnswer.
  int TakeFileData(const uint8_t* data, size_t size);
  // Files received whole (their MD5 checked), by name; none when missing.
  std::optional<std::string> ReceivedFile(const std::string& name);
  // The certificate the camera signs its pushes with, at kPushCertPath:
  // none, an older one the app knows (kOlderPushCert) or one it does not. A
  // confirmed upload of this file type replaces it.
  enum class PushCertificate { kNone, kOlder, kUnknown };
  static constexpr int kPushCertFileType = 3;
  static constexpr const char* kPushCertPath = "/system/www/pem/ck.pem";
  static constexpr const char* kOlderPushCert = "qvt push certificate 1\n";
  static constexpr const char* kUnknownPushCert = "a certificate from elsewhere\n";
  void SetPushCertificate(PushCertificate which);
  // The confirmation's answer when it took the file.
  static constexpr int kConfirmAccepted = 3;
  // Largest file the camera takes.
  static constexpr int64_t kMaxUploadBytes = 64 << 20;

  // Talk frames taken from a live stream (payload only).
  void TakeTalk(const uint8_t* payload, size_t size);
  std::vector<size_t> TalkBlockSizes() const;
  std::vector<uint8_t> TalkPayload() const;

  // A card file by name, copied (for playback); none when missing.
  std::optional<CardFile> CardFileCopy(const std::string& name);
  void AddCardFile(CardFile file);
  // A recording of the record clip with interleaved audio.
  CardFile MakeRecording(const std::string& name, uint32_t time, int alarm);

 private:
  CgiReply Handle(const CgiRequest& request);
  CgiReply HandleGet(const CgiRequest& request, const std::vector<std::string>& keys);
  // The CGIs whose answer is worked out, each with the camera's lock held.
  using SpecialPage = CgiReply (*)(SimCamera& camera, const CgiRequest& request);
  static const std::map<std::string, SpecialPage>& SpecialPages();
  // Sets entry `index_arg` (below `count`) of the indexed setting `stem`.
  CgiReply SetEntry(const CgiRequest& request, const char* index_arg, int count, const char* stem,
                    int64_t value);
  // Adds (or only removes) a push token.
  CgiReply PushToken(const CgiRequest& request, bool add);
  // Log with the camera's lock held.
  void LogLocked(const std::string& line);
  std::string SetResult(int form, bool ok) const;
  // With the camera's lock held.
  void CountLearningRead();
  void FinishLearning();
  int64_t ClockSeconds() const;
  void FillCard();
  // The stored accounts become the ones that log in (at a restart).
  void TakeAccounts();

  SimCameraOptions options_;
  MediaLibrary media_;

  mutable std::mutex mutex_;  // everything below
  mutable std::condition_variable changed_;
  CameraSettings settings_;
  // The accounts that log in (name, password): those stored at the last
  // restart. A users write stores new ones; they log in after reboot.cgi.
  std::pair<std::string, std::string> accounts_[3];
  SdCard card_;
  std::map<std::string, std::string> overrides_;
  std::map<std::string, std::string> files_;  // device files, by path
  FileTransfer transfer_;
  std::string confirmable_;  // the last file whose MD5 matched, until confirmed
  int confirmable_type_ = 0;
  std::vector<AccessPoint> scan_;
  std::vector<std::map<std::string, std::string>> push_services_;
  std::vector<std::string> push_tokens_;
  Faults faults_;
  uint64_t stall_generation_ = 0;
  int answers_given_ = 0;
  size_t snapshot_min_bytes_ = 0;
  bool server_tests_pass_ = true;
  int64_t clock_offset_ = 0;  // seconds added to the wall clock by set_datetime
  int reboots_ = 0;
  struct Learning {
    int zone = 0;
    int sit = 0;
    int reads_left = 0;  // -1: the code never arrives
  };
  std::optional<Learning> learning_;
  int learn_after_reads_ = 3;
  int live_viewers_ = 0;
  int pictures_taken_ = 0;
  std::vector<std::string> log_;
  std::deque<std::pair<uint64_t, std::vector<uint8_t>>> live_events_;
  uint64_t live_event_seq_ = 0;
  std::vector<size_t> talk_sizes_;
  std::vector<uint8_t> talk_payload_;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace peers::sim_camera
