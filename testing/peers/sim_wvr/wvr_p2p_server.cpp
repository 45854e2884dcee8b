/*
 * Serves the recorder's side of each P2P session the engine accepts. AcceptLoop creates a Session
 * per handle and starts three threads on it: Serve reads requests on the command channel and
 * Handle turns them into answers or into changes of the session's live, audio and playback fields;
 * ServeTalk reads talk frames; Pump, every 5 ms, reads those fields under the session mutex and
 * writes the outgoing frames. A session ends when its reads fail or it is dropped, which sets its
 * done flag; Reap then closes its handle and joins its threads, from AcceptLoop or Stop. The
 * server mutex guards the session list, and changed_ is notified when a session is added or ends.
 */
#include "testing/peers/sim_wvr/wvr_p2p_server.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "p2p/init_string.h"
#include "testing/peers/p2p_peer_wire/peer_wire.h"

namespace peers {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Channels of a session.
constexpr int kCommandChannel = 0;
constexpr int kVideoChannel = 1;
constexpr int kAudioChannel = 2;
constexpr int kTalkChannel = 3;
constexpr int kPlaybackChannel = 4;
constexpr int kAlarmChannel = 5;

constexpr uint16_t kMagic = 0x0A01;
// Header layout as Message writes it: magic at byte 0, wire code at 2, body length at 4, channel
// at 14; the other bytes stay zero.
constexpr size_t kMessageHeaderBytes = 20;
// A request length above this, or below zero, ends the session's command loop, since the stream
// can no longer be split into messages.
constexpr int32_t kMaxRequestBytes = 8192;
constexpr uint32_t kMaxP2pTalkPayload = 4096;
// Bounds each engine read, so a blocked reader notices stop_ or done within about this long.
constexpr uint32_t kReadWaitMs = 100;
// Pump wakes this often, so video and audio frames leave up to one period later than scheduled.
constexpr auto kPumpPeriod = std::chrono::milliseconds(5);
// What may wait unacknowledged on a media channel before the recorder
// holds back: live video drops frames, playback waits.
constexpr uint32_t kLiveBacklog = 1 << 20;
// With these figures live video may run 1 MiB ahead of the client and playback 256 KiB.
constexpr uint32_t kPlaybackBacklog = 256 << 10;

// The wire code the recorder's answers to each command carry.
const std::map<std::string, int>& WireCodes() {
  // Built once on first use; a command absent from this map is still carried out by the device but
  // gets no answer.
  static const std::map<std::string, int> codes = {
      {"set_network.cgi", 0x703A},
      {"set_users.cgi", 0x7030},
      {"set_ddns.cgi", 0x7033},
      {"set_ftp.cgi", 0x703F},
      {"set_mail.cgi", 0x703E},
      {"set_wifi.cgi", 0x703C},
      {"set_datetime.cgi", 0x7032},
      {"set_record_schdule.cgi", 0x7039},
      {"set_alias.cgi", 0x7031},
      {"set_apwifi.cgi", 0x703B},
      {"set_camera.cgi", 0x7035},
      {"set_pppoe.cgi", 0x7037},
      {"set_pnp_server.cgi", 0x7040},
      {"set_alarm.cgi", 0x703D},
      {"set_formathd.cgi", 0x7038},
      {"set_default.cgi", 0x7034},
      {"set_smart_plug_relay.cgi", 0x7201},
      {"set_smart_plug_task_schedule.cgi", 0x7204},
      {"set_smart_plug_task_delay.cgi", 0x7203},
      {"set_smart_plug_key.cgi", 0x7205},
      {"set_smart_plug_direct_connect.cgi", 0x7202},
      {"set_alarmlogclr.cgi", 0x7041},
      {"set_alarm_cam.cgi", 0x7042},
      {"camera_control.cgi", 0x7064},
      {"alarmcam_control.cgi", 0x7066},
      {"set_ios_pushparam.cgi", 0x7043},
      {"set_ios_pushstop.cgi", 0x7046},
      {"set_alarm_value.cgi", 0x7044},
      {"set_channel_scene.cgi", 0x7045},
      {"login.cgi", 0x7016},
      {"get_status.cgi", 0x7001},
      {"get_camera.cgi", 0x7002},
      {"get_datetime.cgi", 0x7012},
      {"get_pppoe.cgi", 0x7014},
      {"get_ddns.cgi", 0x7013},
      {"get_record_schdule.cgi", 0x7004},
      {"get_alarm.cgi", 0x7007},
      {"get_mail.cgi", 0x7008},
      {"get_ftp.cgi", 0x7009},
      {"get_network.cgi", 0x700B},
      {"get_apwifi.cgi", 0x700C},
      {"get_wifi.cgi", 0x700D},
      {"wifi_scan.cgi", 0x7053},
      {"get_factory_param.cgi", 0x700F},
      {"get_pnp_server.cgi", 0x7010},
      {"get_users.cgi", 0x7011},
      {"search_camera.cgi", 0x7059},
      {"get_record_file.cgi", 0x7005},
      {"get_smart_plug_relay.cgi", 0x7101},
      {"get_smart_plug_task_schedule.cgi", 0x7103},
      {"get_smart_plug_task_delay.cgi", 0x7102},
      {"get_smart_plug_key.cgi", 0x7104},
      {"get_appversion.cgi", 0x7015},
      {"get_alarmpnp_cam.cgi", 0x7017},
      {"get_config_result.cgi", 0x7068},
      {"search_alarm_device.cgi", 0x706A},
      {"get_alarm_list.cgi", 0x7069},
      {"get_channel_scene.cgi", 0x706B},
      {"reboot.cgi", 0x7051},
      {"restore_factory.cgi", 0x7052},
      {"check_user.cgi", 0x7055},
      {"ap_wps_pbc_start.cgi", 0x705A},
      {"sta_wps_pbc_start.cgi", 0x705B},
      {"get_wifi_scan_result.cgi", 0x700E},
      {"get_search_camera_result.cgi", 0x7063},
  };
  return codes;
}

void PutLe16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}
void PutLe32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t Le16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
// Reads four bytes little-endian, so 10 00 00 00 gives 16.
uint32_t P2pLe32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

// A message of channel 0 or 5: the 20-byte header and the body.
std::vector<uint8_t> Message(int code, int channel, const uint8_t* body, size_t size) {
  // Header bytes 6 to 13 and 16 to 19 are left zero.
  std::vector<uint8_t> m(kMessageHeaderBytes + size, 0);
  PutLe16(m.data(), kMagic);
  PutLe16(m.data() + 2, static_cast<uint16_t>(code));
  PutLe32(m.data() + 4, static_cast<uint32_t>(size));
  PutLe16(m.data() + 14, static_cast<uint16_t>(channel));
  if (size > 0) memcpy(m.data() + kMessageHeaderBytes, body, size);
  return m;
}

// Splits wall-clock milliseconds since the epoch into whole seconds and the remainder, so 5123 ms
// gives seconds 5 and milliseconds 123.
wvr::Stamp P2pWallStamp(uint32_t number) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  return {static_cast<uint32_t>(ms / 1000), static_cast<uint16_t>(ms % 1000), number};
}

// Returns the fallback when the key is missing or empty or when anything follows the decimal
// digits, so "12x" gives the fallback while "-3" gives -3.
int IntOf(const SimWvrRequest& request, const char* key, int fallback) {
  const std::string* value = request.Find(key);
  if (!value || value->empty()) return fallback;
  char* end = nullptr;
  const long n = strtol(value->c_str(), &end, 10);
  return *end == '\0' ? static_cast<int>(n) : fallback;
}

}  // namespace

// One per accepted engine handle, owned by sessions_ until Reap has joined its three threads, so
// the raw pointer each thread holds stays valid for its whole run.
struct SimWvrP2pServer::Session {
  int handle = -1;
  std::atomic<bool> done{false};  // the client is gone, or the server stops
  std::thread command;
  std::thread talk;
  std::thread pump;

  std::mutex mutex;  // what the requests change and the pump reads
  // -1 means no live stream; Serve ends the stream named here when the session's command loop
  // stops.
  int live_channel = -1;
  int audio_channel = -1;
  // Points into a record file of the device; Pump advances playback_frame and resets this to null
  // at the file's end.
  const wvr::RecordFile* playback = nullptr;
  size_t playback_frame = 0;
};

SimWvrP2pServer::SimWvrP2pServer(SimWvrDevice& device, SimWvrP2pConfig config)
    : device_(device), config_(std::move(config)) {}

SimWvrP2pServer::~SimWvrP2pServer() { Stop(); }

// Checks the addresses before the engine is initialized, so an address failure leaves nothing to
// undo; a listen failure deinitializes the engine again.
bool SimWvrP2pServer::Start(std::string* error) {
  // Never every local address: nothing here is reachable from outside loopback.
  if (!IsLoopbackAddress(config_.bind_address)) {
    *error = "recorder p2p: listens on a loopback address only, not '" + config_.bind_address + "'";
    return false;
  }
  if (!AllLoopback({config_.search_address}, "recorder p2p", error)) return false;
  // An empty init string falls back to the engine's default, which names the three loopback
  // rendezvous servers.
  const std::string init = config_.init_string.empty() ? kP2PDefaultInitString : config_.init_string;
  if (engine_.Initialize(init.c_str()) != 0) {
    *error = "the recorder's P2P engine does not start";
    return false;
  }
  P2PListenSettings listen;
  listen.did = device_.options().device_id;
  listen.bind_address = config_.bind_address;
  listen.search_address = config_.search_address;
  listen.login_interval_ms = config_.login_interval_ms;
  if (const int r = engine_.Listen(listen); r != 0) {
    *error = "the recorder cannot listen as " + listen.did + " (" + std::to_string(r) + ")";
    engine_.DeInitialize();
    return false;
  }
  // Cleared here so a server stopped earlier can be started again.
  stop_ = false;
  acceptor_ = std::thread(&SimWvrP2pServer::AcceptLoop, this);
  return true;
}

// Order matters: the acceptor is joined first so no session is added while reaping, Reap(true)
// closes and joins every session while the engine still runs, and the engine is deinitialized
// last, once no thread uses it.
void SimWvrP2pServer::Stop() {
  stop_ = true;
  if (acceptor_.joinable()) acceptor_.join();
  engine_.StopListening();
  Reap(true);
  engine_.DeInitialize();
}

// Sessions marked done stay in the list until reaped, so they are left out of the count.
int SimWvrP2pServer::Sessions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(std::count_if(sessions_.begin(), sessions_.end(),
                                        [](const auto& s) { return !s->done; }));
}

bool SimWvrP2pServer::AwaitSessions(int n, std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate is checked again on each notify from AcceptLoop, Serve and Reap; the result is
  // false when fewer than n sessions are live when the limit runs out.
  return changed_.wait_for(lock, limit, [&] {
    return std::count_if(sessions_.begin(), sessions_.end(),
                         [](const auto& s) { return !s->done; }) >= n;
  });
}

// Only marks and closes; the session's threads then see their reads fail and stop, and AcceptLoop
// reaps them on its next pass.
void SimWvrP2pServer::DropSessions() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& s : sessions_) {
    s->done = true;
    engine_.Close(s->handle);
  }
}

void SimWvrP2pServer::DropChannelSessions(int channel) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& s : sessions_) {
    {
      std::lock_guard<std::mutex> session_lock(s->mutex);
      if (s->done || s->live_channel != channel) continue;
    }
    s->done = true;
    engine_.Close(s->handle);
  }
}

void SimWvrP2pServer::AcceptLoop() {
  while (!stop_) {
    // Reaps finished sessions once per pass; each pass waits at most 100 ms in Accept, so stop_ is
    // seen within about that long.
    Reap(false);
    const int handle = engine_.Accept(100);
    if (handle < 0) continue;
    auto session = std::make_unique<Session>();
    Session* s = session.get();
    s->handle = handle;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Listed before its threads start, so Sessions and AwaitSessions count it at once and Reap
      // can find it.
      sessions_.push_back(std::move(session));
    }
    changed_.notify_all();
    s->command = std::thread(&SimWvrP2pServer::Serve, this, s);
    s->talk = std::thread(&SimWvrP2pServer::ServeTalk, this, s);
    s->pump = std::thread(&SimWvrP2pServer::Pump, this, s);
  }
}

void SimWvrP2pServer::Reap(bool all) {
  // Finished sessions are moved out under the lock and joined after it is released, so Sessions,
  // AwaitSessions and the drop calls are not held up while threads wind down.
  std::list<std::unique_ptr<Session>> finished;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      if (all || (*it)->done) {
        (*it)->done = true;
        finished.push_back(std::move(*it));
        it = sessions_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& s : finished) {
    engine_.Close(s->handle);  // the reads of its threads end
    // Joined only after the close, since Serve and ServeTalk may be inside an engine read until
    // then.
    s->command.join();
    s->talk.join();
    s->pump.join();
  }
  if (!finished.empty()) changed_.notify_all();
}

// Collects partial reads until size bytes arrive; a timeout counts as a read of nothing and loops
// back to check stop_ and done, and any other engine error gives false.
bool SimWvrP2pServer::ReadExactly(Session* session, int channel, void* buffer, int size) {
  auto* at = static_cast<uint8_t*>(buffer);
  int got = 0;
  while (got < size) {
    if (stop_ || session->done) return false;
    int piece = size - got;
    const int r = engine_.Read(session->handle, channel, at + got, &piece, kReadWaitMs);
    if (r != 0 && r != kP2PTimeOut) return false;
    // The count the engine reports is clamped to what is still missing, so got never passes size.
    got += std::clamp(piece, 0, size - got);
  }
  return true;
}

void SimWvrP2pServer::Serve(Session* session) {
  for (;;) {
    uint8_t header[kMessageHeaderBytes];
    if (!ReadExactly(session, kCommandChannel, header, sizeof(header))) break;
    // Read as signed, so a length of 2^31 or more turns negative and is refused below.
    const int32_t length = static_cast<int32_t>(P2pLe32(header + 4));
    if (Le16(header) != kMagic || length < 0 || length > kMaxRequestBytes) {
      ++bad_messages_;
      break;  // out of step with the client
    }
    // The text is read straight into the string's own buffer.
    std::string text(static_cast<size_t>(length), '\0');
    if (length > 0 && !ReadExactly(session, kCommandChannel, text.data(), length)) break;
    Handle(session, text);
  }
  {
    std::lock_guard<std::mutex> lock(session->mutex);
    if (session->live_channel >= 0) device_.EndLive(session->live_channel, true);
    session->live_channel = -1;
  }
  session->done = true;
  changed_.notify_all();
}

void SimWvrP2pServer::Handle(Session* session, const std::string& text) {
  // "GET <target> " as sent for most commands; the camera-control and
  // pan-and-tilt requests come without method and final blank.
  std::string_view target(text);
  // "GET a.cgi?x=1 HTTP" gives "a.cgi?x=1"; text without the method and with no space is taken
  // whole.
  if (target.rfind("GET ", 0) == 0) target.remove_prefix(4);
  target = target.substr(0, target.find(' '));
  const SimWvrRequest request = SimWvrRequest::Parse(target);
  // Text the parser yields no cgi name for is counted as bad and gets no answer.
  if (request.cgi.empty()) {
    ++bad_messages_;
    return;
  }
  const bool video = request.cgi == "livestream.cgi";
  if (video || request.cgi == "audiostream.cgi") {
    // Stream id 16 stops rather than starts: audio just clears its channel, video ends its stream
    // on the device, and either takes effect only when the device admits the request.
    if (IntOf(request, "streamid", -1) == 16) {  // the close request
      if (!device_.Admit(request)) return;
      std::lock_guard<std::mutex> lock(session->mutex);
      if (!video) {
        session->audio_channel = -1;
      } else if (session->live_channel >= 0) {
        device_.EndLive(session->live_channel, true);
        session->live_channel = -1;
      }
      return;
    }
    int channel = -1;
    // On refusal the session fields are left as they were.
    if (device_.BeginLive(request, video, &channel) != 0) return;  // refused: nothing comes
    std::lock_guard<std::mutex> lock(session->mutex);
    if (!video) {
      session->audio_channel = channel;
      return;
    }
    // A second video request on one session ends the stream it had before switching, so the device
    // never holds two for it.
    if (session->live_channel >= 0) device_.EndLive(session->live_channel, true);
    session->live_channel = channel;
    return;
  }
  // Playback starts at the first frame beginning at or after the offset the device gives: offsets
  // 0, 100 and 250 with offset 120 start at frame 2. A null file, or an offset past the last
  // frame, leaves nothing to send.
  if (request.cgi == "nas_recordplay.cgi") {
    size_t offset = 0;
    const wvr::RecordFile* file = device_.BeginPlayback(request, &offset);
    std::lock_guard<std::mutex> lock(session->mutex);
    session->playback = file;
    session->playback_frame = 0;
    if (file) {
      while (session->playback_frame < file->frames() &&
             file->frame_offsets[session->playback_frame] < offset) {
        ++session->playback_frame;
      }
    }
    return;
  }
  // The device carries the command out whether or not an answer goes back.
  const std::optional<std::string> answer = device_.HandleCommand(request);
  const auto code = WireCodes().find(request.cgi);
  // A command without a wire code (pan and tilt) is carried out unanswered.
  if (!answer || code == WireCodes().end()) return;
  Answer(session, code->second, *answer);
}

void SimWvrP2pServer::Answer(Session* session, int code, const std::string& text) {
  const std::vector<uint8_t> m =
      Message(code, 0, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  // The answer carries channel 0 in its header; the write's result is not checked.
  engine_.Write(session->handle, kCommandChannel, m.data(), static_cast<int>(m.size()));
}

// Reads 32-byte frame headers with the length at byte 16 and the type at byte 4; frames of another
// type are read in full and dropped so the stream stays in step, and talk goes to the channel live
// on this session at that moment.
void SimWvrP2pServer::ServeTalk(Session* session) {
  std::vector<uint8_t> payload;
  for (;;) {
    uint8_t header[wvr::kHeaderBytes];
    if (!ReadExactly(session, kTalkChannel, header, sizeof(header))) return;
    const uint32_t length = P2pLe32(header + 16);
    if (length > kMaxP2pTalkPayload) {
      ++bad_messages_;
      return;  // out of step
    }
    payload.resize(length);
    if (length > 0 && !ReadExactly(session, kTalkChannel, payload.data(), static_cast<int>(length))) {
      return;
    }
    int channel;
    {
      std::lock_guard<std::mutex> lock(session->mutex);
      channel = session->live_channel;
    }
    if (header[4] == wvr::kTalk) device_.ReceiveTalk(channel, payload.data(), payload.size());
  }
}

void SimWvrP2pServer::Pump(Session* session) {
  // Sends everything that leaves this session: alarms every pass, live video on its fps schedule,
  // audio every 128 ms and playback as fast as the backlog lets it. The stream choices are copied
  // from the session under its mutex once a pass and compared with the last pass's to restart the
  // schedules.
  const std::vector<wvr::VideoFrame>* clip = &device_.Clip();
  // An fps below 1 is treated as 1; at 25 fps the period is 40000 µs.
  const auto video_period = std::chrono::microseconds(1000000 / std::max(1, device_.options().fps));
  const auto audio_period = std::chrono::milliseconds(wvr::kAudioBlockMs);
  // The result is the mark the loop starts from; each pass asks for the alarms after the last mark
  // and keeps the new one.
  uint64_t alarms_seen = device_.RecorderAlarmsAfter(UINT64_MAX, nullptr);
  auto next_video = SteadyClock::now();
  auto next_audio = next_video;
  uint32_t video_number = 0;
  uint32_t audio_number = 0;
  int last_live = -1;
  int last_audio = -1;
  // Bytes the engine still holds unsent on a channel; a failed check reads as UINT32_MAX, so
  // nothing is written on that pass.
  auto backlog = [&](int channel) {
    uint32_t waiting = 0;
    return engine_.CheckBuffer(session->handle, channel, &waiting, nullptr) == 0 ? waiting : UINT32_MAX;
  };
  auto write = [&](int channel, const std::vector<uint8_t>& bytes) {
    engine_.Write(session->handle, channel, bytes.data(), static_cast<int>(bytes.size()));
  };
  while (!stop_ && !session->done) {
    std::this_thread::sleep_for(kPumpPeriod);
    std::vector<SimWvrDevice::RecorderAlarm> alarms;
    alarms_seen = device_.RecorderAlarmsAfter(alarms_seen, &alarms);
    for (const SimWvrDevice::RecorderAlarm& a : alarms) {
      uint8_t body[8];
      PutLe32(body, a.type);
      // Alarm body: the alarm type, then the current wall-clock seconds; the header carries code 0
      // and the alarm's channel.
      PutLe32(body + 4, P2pWallStamp(0).seconds);
      write(kAlarmChannel, Message(0, a.channel, body, sizeof(body)));
    }

    int live, audio;
    const wvr::RecordFile* playback;
    size_t frame;
    {
      std::lock_guard<std::mutex> lock(session->mutex);
      live = session->live_channel;
      audio = session->audio_channel;
      playback = session->playback;
      frame = session->playback_frame;
    }
    const auto now = SteadyClock::now();
    if (live != last_live) next_video = now;  // a new stream starts with its key frame
    if (audio != last_audio) next_audio = now;
    // Each channel may have its own clip, and numbering restarts, so stamps begin again at 1 and
    // clip frame 0 goes first.
    if (live != last_live) {
      video_number = 0;
      clip = &device_.Clip(live);
    }
    last_live = live;
    last_audio = audio;
    // The schedule advances even when the backlog skips a frame, so live video drops frames rather
    // than falling behind; video_number wraps around the clip by modulo.
    if (live >= 0 && now >= next_video) {
      if (backlog(kVideoChannel) < kLiveBacklog) {
        const wvr::VideoFrame& v = (*clip)[video_number % clip->size()];
        write(kVideoChannel, wvr::WriteFrame(v.key ? wvr::kVideoKey : wvr::kVideoDelta,
                                             v.payload.data(), v.payload.size(),
                                             P2pWallStamp(video_number + 1)));
        ++video_number;
      }
      next_video += video_period;
    }
    if (audio >= 0 && now >= next_audio) {
      // Audio is written without a backlog check; the block index keeps the tone continuous from
      // block to block.
      const std::vector<uint8_t> block = wvr::ToneBlock(audio, audio_number);
      write(kAudioChannel,
            wvr::WriteFrame(wvr::kAudio, block.data(), block.size(), P2pWallStamp(++audio_number)));
      next_audio += audio_period;
    }
    if (playback) {
      // Writes as many frames as the backlog allows in one pass; each frame runs to the next
      // frame's offset, and the last one to the end of the bytes.
      while (frame < playback->frames() && backlog(kPlaybackChannel) < kPlaybackBacklog) {
        const size_t begin = playback->frame_offsets[frame];
        const size_t end = frame + 1 < playback->frames() ? playback->frame_offsets[frame + 1]
                                                          : playback->bytes.size();
        engine_.Write(session->handle, kPlaybackChannel, playback->bytes.data() + begin,
                      static_cast<int>(end - begin));
        ++frame;
      }
      std::lock_guard<std::mutex> lock(session->mutex);
      // Written back only if no new playback request replaced the file meanwhile, so the new
      // file's start position is not overwritten.
      if (session->playback == playback) {
        session->playback_frame = frame;
        if (frame >= playback->frames()) session->playback = nullptr;  // the end of the file
      }
    }
  }
}

}  // namespace peers
