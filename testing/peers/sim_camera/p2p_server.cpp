/*
 * Runs the camera's P2P sessions. Start brings up an optional relay, the rendezvous servers, the
 * engine and its listener, then an accept thread. Each accepted session gets a shared Session
 * record and three threads: commands (channel 0), media (channels 1, 2 and 4, plus anything
 * pushed) and talk (channel 3). The commands thread turns stream requests into flags and a
 * playback queue that the media thread polls. The public push methods queue bytes into every
 * session's `pushed` deque for its media thread to write. Threads only set `stop`; Reap alone
 * closes handles and joins threads.
 */
#include "testing/peers/sim_camera/p2p_server.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "p2p/init_string.h"
#include "testing/peers/p2p_peer_wire/peer_wire.h"

namespace peers::sim_camera {

namespace {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The accept loop wakes at least this often to check `stopping_` and to reap ended sessions.
constexpr int kAcceptWaitMs = 100;
// Each read returns within this wait, so ReadExact rechecks `stop` about every 100 ms even on a
// silent channel.
constexpr uint32_t kReadWaitMs = 100;
// Read takes an int length, so one read asks for at most 64 KiB.
constexpr int kReadPiece = 65536;
// Write also takes an int length; a message goes out in pieces of up to 1 MiB.
constexpr size_t kWritePiece = 1 << 20;
// Backlogs past which the camera holds back: answers wait, live frames are
// dropped (as a camera on a slow link does), playback waits.
constexpr uint32_t kAnswerBacklog = 4u << 20;
// Live frames are dropped, not delayed, once 1 MiB is unsent on channel 1.
constexpr uint32_t kLiveBacklog = 1u << 20;
// The most playback bytes queued unsent on channel 4; ServeMedia hands out frames only into the
// room left below this.
constexpr uint32_t kPlaybackBacklog = 512u << 10;
// The media thread's wait when no playback is pending; it bounds how late a live or audio frame
// can be.
constexpr int kMediaTickMs = 5;
// A streamid of 16 closes a live or audio stream; StreamRequest handles 17 separately as a
// playback stop.
constexpr int kStreamStop = 16;

enum Channel : int { kCommands = 0, kVideo = 1, kAudio = 2, kTalk = 3, kPlayback = 4, kAlarms = 5 };

// Little-endian 32-bit read: for example, bytes 10 00 00 00 give 16.
uint32_t P2pLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Exactly `size` bytes of a channel, unless the session ends or `stop` is set.
bool ReadExact(P2PEngine& engine, int handle, int channel, uint8_t* out, size_t size,
               const std::atomic<bool>& stop) {
  // `piece` goes in as the wanted size and comes back as the count read. Bytes are kept even when
  // the call times out. A size of 0 returns true without reading.
  size_t done = 0;
  while (done < size) {
    if (stop.load()) return false;
    int piece = static_cast<int>(std::min<size_t>(size - done, kReadPiece));
    const int r = engine.Read(handle, channel, out + done, &piece, kReadWaitMs);
    if (piece > 0) done += static_cast<size_t>(piece);
    // Only a timeout is retried; any other failure, such as a closed handle, ends the read.
    if (r != kP2PSuccess && r != kP2PTimeOut) return false;
  }
  return true;
}

// A failed CheckBuffer reports UINT32_MAX. WriteAll takes that as a dead session, and it leaves no
// playback room.
uint32_t Backlog(P2PEngine& engine, int handle, int channel) {
  uint32_t unsent = 0;
  if (engine.CheckBuffer(handle, channel, &unsent, nullptr) != 0) return UINT32_MAX;
  return unsent;
}

// Queues a whole message in pieces the library takes, waiting while the
// channel holds `backlog` bytes unsent.
bool WriteAll(P2PEngine& engine, int handle, int channel, const std::vector<uint8_t>& message,
              const std::atomic<bool>& stop, uint32_t backlog = kAnswerBacklog) {
  // The backlog is checked before each piece, so one piece of up to 1 MiB can take the channel
  // past `backlog`. A non-negative Write result counts the whole piece as taken.
  size_t done = 0;
  while (done < message.size()) {
    if (stop.load()) return false;
    const uint32_t unsent = Backlog(engine, handle, channel);
    if (unsent == UINT32_MAX) return false;
    if (unsent >= backlog) {
      // Polls every 2 ms until the peer drains the channel or `stop` is set.
      std::this_thread::sleep_for(milliseconds(2));
      continue;
    }
    const size_t piece = std::min(message.size() - done, kWritePiece);
    if (engine.Write(handle, channel, message.data() + done, static_cast<int>(piece)) < 0) return false;
    done += piece;
  }
  return true;
}

// Writes the send clock in microseconds, least significant byte first, over the 8 bytes at
// kSendTimeOffset. The frame must be at least that long.
void StampSendTime(std::vector<uint8_t>& frame) {
  uint64_t us = SendClockUs();
  for (int i = 0; i < 8; ++i, us >>= 8) frame[kSendTimeOffset + i] = static_cast<uint8_t>(us);
}

}  // namespace

// The commands, media and talk threads share this record, and Broadcast writes into it. `stop`
// asks all three threads to quit. `ended` is set by the commands thread so Reap collects the
// session.
struct P2PServer::Session {
  int handle = -1;
  std::atomic<bool> stop{false};
  std::atomic<bool> ended{false};
  std::atomic<bool> live{false};
  // Written by the commands thread on a live open and read by the media thread on every pass.
  std::atomic<int64_t> live_substream{1};  // of the last live open
  std::atomic<bool> audio{false};
  std::mutex mutex;  // the three below
  std::condition_variable changed;
  // Filled by Broadcast and swapped out whole by the media thread, so messages keep their order
  // per session.
  std::deque<std::pair<int, std::vector<uint8_t>>> pushed;  // (channel, bytes) to send as they are
  // Kept in reverse order, so the next frame is `back()` and each frame is taken off by pop_back.
  std::vector<std::vector<uint8_t>> playback;  // frames still to send
  std::string playback_name;
  std::thread commands, media, talk;
};

P2PServer::P2PServer(SimCamera& camera, P2PServerOptions options)
    : camera_(camera), options_(std::move(options)) {
  // The key is made once here from the options and the camera's device id; every session uses it
  // for decoding and answers.
  key_ = MakeCommandKey(options_.key_word, options_.key_constant, camera_.options().identity.device_id,
                        options_.derived_key);
}

P2PServer::~P2PServer() { Stop(); }

bool P2PServer::Start(std::string* error) {
  // A second Start without Stop is refused.
  if (accept_thread_.joinable()) {
    *error = "already started";
    return false;
  }
  // Never every local address: nothing here is reachable from outside loopback.
  if (!IsLoopbackAddress(options_.listen_address)) {
    *error = "camera p2p: listens on a loopback address only, not '" + options_.listen_address + "'";
    return false;
  }
  // On a failure from here on, whatever was started stays up until Stop or the destructor tears it
  // down.
  if (!AllLoopback({options_.search_address, options_.relay_address}, "camera p2p", error)) return false;
  std::vector<sockaddr_in> relays;
  if (!options_.relay_address.empty()) {
    RelayConfig relay;
    relay.address = options_.relay_address;
    // The relay starts first because its hello endpoint goes into every rendezvous server's
    // config.
    relay_ = std::make_unique<RelayServer>(relay);
    if (!relay_->Start(error)) return false;
    relays.push_back(relay_->HelloEndpoint());
  }
  std::string list;
  for (const std::string& address : options_.servers) {
    list += address + ",";
    // With `run_servers` false the addresses only go into the init string, and no server is
    // started here.
    if (!options_.run_servers) continue;
    RendezvousConfig config;
    config.address = address;
    config.relays = relays;
    servers_.push_back(std::make_unique<RendezvousServer>(config));
    if (!servers_.back()->Start(error)) return false;
  }
  std::string init_string = kP2PDefaultInitString;
  if (!list.empty() && !p2p_make_init_string(list, &init_string, error)) return false;
  if (engine_.Initialize(init_string.c_str()) != 0) {
    *error = "the device engine does not start";
    return false;
  }
  P2PListenSettings listen;
  listen.did = camera_.options().identity.device_id;
  listen.bind_address = options_.listen_address;
  listen.search_address = options_.search_address;
  if (const int r = engine_.Listen(listen); r != 0) {
    *error = "the device cannot listen (" + std::to_string(r) + ")";
    return false;
  }
  const int logins = static_cast<int>(std::min<size_t>(options_.servers.size(), kP2PServerCount));
  // Waits up to 300 × 10 ms = 3 s for a login with each server, counting at most kP2PServerCount
  // of them.
  for (int i = 0; i < 300 && engine_.ListenerLogins() < logins; ++i) std::this_thread::sleep_for(milliseconds(10));
  if (engine_.ListenerLogins() < logins) {
    *error = "the device did not log in with its servers";
    return false;
  }
  // Reset here so a Start after Stop runs its accept loop again.
  stopping_ = false;
  accept_thread_ = std::thread([this] { AcceptLoop(); });
  camera_.Log("p2p: listening as " + listen.did);
  return true;
}

void P2PServer::Stop() {
  // Set first so the accept loop leaves, and ReleaseStalls is called before any join.
  stopping_ = true;
  camera_.ReleaseStalls();
  // The accept thread is joined before Reap(true) so no session can be added while the others are
  // joined. The engine is deinitialized only after every session is closed.
  if (accept_thread_.joinable()) accept_thread_.join();
  Reap(true);
  engine_.DeInitialize();
  for (auto& s : servers_) s->Stop();
  servers_.clear();
  if (relay_) relay_->Stop();
  relay_.reset();
}

int P2PServer::SessionsAccepted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return accepted_;
}

// Ended sessions are reaped first so they are not counted as open.
int P2PServer::OpenSessions() {
  Reap(false);
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(sessions_.size());
}

bool P2PServer::AwaitSessions(int n, std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // `accepted_` only grows, so sessions that have since closed still count toward `n`.
  return changed_.wait_for(lock, limit, [&] { return accepted_ >= n; });
}

void P2PServer::CloseSessions() {
  camera_.Log("p2p: dropping every session");
  Reap(true);
}

void P2PServer::AcceptLoop() {
  while (!stopping_.load()) {
    const int handle = engine_.Accept(kAcceptWaitMs);
    // Reaps on every pass, timeouts included, so an ended session is joined within about 100 ms.
    Reap(false);
    if (handle < 0) continue;
    auto session = std::make_unique<Session>();
    Session* s = session.get();
    s->handle = handle;
    // The threads start before the record joins `sessions_`; `s` stays valid because moving the
    // unique_ptr does not move the Session.
    s->commands = std::thread([this, s] { ServeCommands(*s); });
    s->media = std::thread([this, s] { ServeMedia(*s); });
    s->talk = std::thread([this, s] { ServeTalk(*s); });
    {
      std::lock_guard<std::mutex> lock(mutex_);
      sessions_.push_back(std::move(session));
      ++accepted_;
    }
    // Wakes AwaitSessions.
    changed_.notify_all();
    camera_.Log("p2p: session " + std::to_string(handle) + " open");
  }
}

void P2PServer::End(Session& s) {
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // `stop` is set under the session mutex before the notify. That way the media thread, waiting
    // on `changed`, wakes and sees it.
    s.stop = true;
  }
  s.changed.notify_all();
}

// Sessions are closed and joined only here: every thread of a session has
// ended before its record goes.
void P2PServer::Reap(bool all) {
  // Sessions are moved out under `mutex_` and then joined without it, so Broadcast and the
  // counters are not held up by a join.
  std::list<std::unique_ptr<Session>> ended;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      if (all || (*it)->ended.load()) {
        ended.push_back(std::move(*it));
        it = sessions_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& s : ended) {
    End(*s);
    // Close comes after End so reads blocked in ReadExact fail at once and every thread reaches
    // its join.
    engine_.Close(s->handle);  // ends every read at once
    for (std::thread* t : {&s->commands, &s->media, &s->talk}) {
      if (t->joinable()) t->join();
    }
    camera_.Log("p2p: session " + std::to_string(s->handle) + " closed");
  }
}

// Each session gets its own copy of `message`. With no open session it goes nowhere. The lock
// order is `mutex_` and then a session's mutex.
void P2PServer::Broadcast(int channel, std::vector<uint8_t> message) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& s : sessions_) {
    {
      std::lock_guard<std::mutex> g(s->mutex);
      s->pushed.emplace_back(channel, message);
    }
    s->changed.notify_all();
  }
}

void P2PServer::PushBytes(int channel, std::vector<uint8_t> bytes) {
  camera_.Log("p2p: " + std::to_string(bytes.size()) + " bytes pushed on channel " + std::to_string(channel));
  Broadcast(channel, std::move(bytes));
}

void P2PServer::SetRawAnswer(const std::string& cgi, std::vector<uint8_t> message) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An empty message removes the override, so the camera answers that CGI itself again.
  if (message.empty()) {
    raw_answers_.erase(cgi);
  } else {
    raw_answers_[cgi] = std::move(message);
  }
}

void P2PServer::PushAlarm(int32_t type) {
  camera_.Log("p2p: alarm " + std::to_string(type));
  Broadcast(kAlarms, EncodeAlarm(kAlarmMessage, type));
}

void P2PServer::PressDoorbell() {
  camera_.Log("p2p: doorbell pressed");
  Broadcast(kAlarms, EncodeAlarm(kDoorbellPress, 0));
}

void P2PServer::PushDeviceText(const std::string& text) {
  camera_.Log("p2p: device text of " + std::to_string(text.size()) + " bytes");
  // One write from the media thread: it lands between two answers, which
  // go out in one write each up to 1 MiB.
  Broadcast(kCommands, EncodeAnswer(kAnswerDeviceText, text, options_.encrypt_answers, key_));
}

// Channel 0.

void P2PServer::ServeCommands(Session& s) {
  // The body buffer is reused for every request. The loop reads an 8-byte head and a body of
  // `length` bytes; the extension is ignored, so a body is at most 65535 bytes. Any failed read or
  // write, or a wrong start code, ends the session.
  std::vector<uint8_t> body;
  for (;;) {
    uint8_t head_bytes[kMessageHeadBytes];
    if (!ReadExact(engine_, s.handle, kCommands, head_bytes, sizeof(head_bytes), s.stop)) break;
    const MessageHead head = ReadHead(head_bytes);
    if (head.start != kStartPlain) {
      camera_.Log("p2p: request with start code " + std::to_string(head.start) + ": session dropped");
      break;
    }
    body.assign(head.length, 0);
    if (!ReadExact(engine_, s.handle, kCommands, body.data(), body.size(), s.stop)) break;
    // File-data chunks skip request decoding and are answered with the camera's result as a small
    // script line.
    if (head.code == kAnswerFileData) {
      // A chunk of a file transfer: raw bytes, never coded.
      const int result = camera_.TakeFileData(body.data(), body.size());
      // kNoAnswer leaves the chunk unanswered, and the session goes on.
      if (result == kNoAnswer) {
        camera_.Log("fault: no answer");
        continue;
      }
      // For example, a result of 0 gives "var result= 0;\r\n".
      const std::string answer = "var result= " + std::to_string(result) + ";\r\n";
      if (!WriteAll(engine_, s.handle, kCommands,
                    EncodeAnswer(kAnswerFileData, answer, options_.encrypt_answers, key_), s.stop)) {
        break;
      }
      continue;
    }
    const std::optional<DecodedRequest> decoded = DecodeRequestBody(body.data(), body.size(), key_);
    if (!decoded) {
      camera_.Log("p2p: a request of " + std::to_string(body.size()) + " bytes that does not decode");
      continue;
    }
    camera_.Log(std::string("p2p: request coded ") + RequestFormName(decoded->form));
    const std::string target = RequestTarget(decoded->text);
    const CgiRequest request = ParseCgiTarget(target);
    // Stream requests never get an answer on channel 0; their effect shows on the media channels.
    if (StreamRequest(s, request, target)) continue;
    const Faults faults = camera_.GetFaults();
    // Because of short-circuit evaluation, TakeAnswerTurn is only consulted when neither stall nor
    // silent CGI applies, so a suppressed request uses up no turn.
    if (faults.stall_answers || faults.silent_cgi == request.cgi || !camera_.TakeAnswerTurn()) {
      camera_.Log("GET " + RedactTarget(target));
      camera_.Log("fault: no answer");
      continue;
    }
    // The delay falls after the decision to answer and applies to raw answers too.
    if (faults.answer_delay_ms > 0) std::this_thread::sleep_for(milliseconds(faults.answer_delay_ms));
    std::vector<uint8_t> raw;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Copied under `mutex_`, since SetRawAnswer can change the map from another thread at any
      // time.
      if (const auto it = raw_answers_.find(request.cgi); it != raw_answers_.end()) raw = it->second;
    }
    if (!raw.empty()) {
      camera_.Log("GET " + RedactTarget(target));
      camera_.Log("p2p: raw answer of " + std::to_string(raw.size()) + " bytes");
      if (!WriteAll(engine_, s.handle, kCommands, raw, s.stop)) break;
      continue;
    }
    const CgiReply reply = camera_.HandleTarget(target);
    // A non-200 reply leaves the request unanswered rather than sending an error.
    if (reply.status != 200) {
      camera_.Log("p2p: no answer to " + request.cgi);
      continue;
    }
    if (!WriteAll(engine_, s.handle, kCommands,
                  EncodeAnswer(AnswerCode(request), reply.body, options_.encrypt_answers, key_), s.stop)) {
      break;
    }
  }
  // Only this thread sets `ended`, so an exit of the media or talk thread alone leaves the session
  // open until Reap(true).
  s.ended = true;
  End(s);
}

bool P2PServer::StreamRequest(Session& s, const CgiRequest& request, const std::string& target) {
  // Returns true for these two CGIs even when the request is refused, so the caller sends no
  // answer.
  if (request.cgi != "livestream.cgi" && request.cgi != "audiostream.cgi") return false;
  camera_.Log("GET " + RedactTarget(target));
  if (!camera_.Authorized(request)) {
    camera_.Log(request.cgi + " refused: wrong user or password");
    return true;
  }
  const int64_t stream = request.Number("streamid", -1);
  if (IsPlaybackRequest(request)) {
    const std::string name = request.Text("filename");
    std::vector<std::vector<uint8_t>> frames;
    // Streamid 17, or a missing file, leaves `frames` empty. Either way it replaces any playback
    // still queued, which stops it.
    if (stream == 17) {
      camera_.Log("playback stop " + name);
    } else if (const std::optional<CardFile> file = camera_.CardFileCopy(name)) {
      // A negative offset is clamped to 0; for example, -5 starts from the file's beginning.
      const uint64_t offset = static_cast<uint64_t>(std::max<int64_t>(0, request.Number("offset", 0)));
      camera_.Log("playback " + name + " from " + std::to_string(offset));
      frames = PlaybackFrames(*file, offset);
    } else {
      camera_.Log("playback refused: no file " + name);
    }
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      s.playback = std::move(frames);
      std::reverse(s.playback.begin(), s.playback.end());  // taken from the back
      s.playback_name = name;
    }
    s.changed.notify_all();
    return true;
  }
  // Every streamid but 16 opens the stream; for example, 10 opens it and 16 closes it.
  const bool on = stream != kStreamStop;
  const bool audio = request.cgi == "audiostream.cgi";
  // Only a live open changes the sub-stream; a missing `substream` gives 1.
  if (!audio && on) s.live_substream.store(request.Number("substream", 1));
  (audio ? s.audio : s.live).store(on);
  std::string line = std::string(audio ? "audio" : "live") + " stream " + (on ? "open" : "closed");
  if (!audio && on) line += " substream " + std::to_string(s.live_substream.load());
  camera_.Log(line);
  s.changed.notify_all();
  return true;
}

// Channels 1, 2, 4 and 5.

void P2PServer::ServeMedia(Session& s) {
  // An fps of 0 or less counts as 1; for example, 25 fps gives a 40000 µs interval.
  const int fps = std::max(1, camera_.Media().options().fps);
  const auto frame_interval = std::chrono::microseconds(1000000 / fps);
  auto next_video = SteadyClock::now();
  auto next_audio = next_video;
  bool live_was_on = false, audio_was_on = false;
  uint32_t video_number = 0, audio_number = 0, playback_sent = 0;
  int64_t live_substream = s.live_substream.load();
  uint64_t sample = 0;
  const bool stamp = camera_.Media().options().stamp_send_time;
  while (!s.stop.load()) {
    std::deque<std::pair<int, std::vector<uint8_t>>> pushed;
    std::vector<std::vector<uint8_t>> playback_frames;
    bool playback_done = false;
    {
      std::unique_lock<std::mutex> lock(s.mutex);
      // A playback still to send looks again soon: the channel drains fast.
      s.changed.wait_for(lock, milliseconds(s.playback.empty() ? kMediaTickMs : 1));
      pushed.swap(s.pushed);
      // As many playback frames as the channel takes now.
      size_t room = kPlaybackBacklog;
      if (!s.playback.empty()) {
        const uint32_t backlog = Backlog(engine_, s.handle, kPlayback);
        room = backlog < kPlaybackBacklog ? kPlaybackBacklog - backlog : 0;
      }
      while (!s.playback.empty() && room > 0) {
        room -= std::min(room, s.playback.back().size());
        playback_frames.push_back(std::move(s.playback.back()));
        s.playback.pop_back();
      }
      // True only when this pass emptied the queue; a playback stopped by an empty replacement
      // logs nothing.
      playback_done = !playback_frames.empty() && s.playback.empty();
    }
    // Pushed messages go out first, in order, each on its own channel, under the answer backlog.
    for (const auto& [channel, bytes] : pushed) {
      if (!WriteAll(engine_, s.handle, channel, bytes, s.stop)) return;
    }
    for (const std::vector<uint8_t>& frame : playback_frames) {
      if (!WriteAll(engine_, s.handle, kPlayback, frame, s.stop)) return;
      ++playback_sent;
    }
    if (playback_done) {
      camera_.Log("p2p playback sent " + std::to_string(playback_sent) + " frames");
      playback_sent = 0;
    }
    const auto now = SteadyClock::now();
    const bool live = s.live.load();
    const int64_t substream = s.live_substream.load();
    // A stream that turns on starts its clock now, so the time it was off causes no burst of
    // frames.
    if (live && !live_was_on) next_video = now;
    // A new sub-stream starts at its own clip's key frame.
    if (substream != live_substream) video_number = 0;
    live_substream = substream;
    live_was_on = live;
    // At most one video frame goes out per pass. `next_video` moves by one interval per send, so
    // after a delay it catches up a frame per pass.
    if (live && now >= next_video) {
      const auto& clip = camera_.Media().LiveClip(substream);
      if (!clip.empty()) {
        const auto& f = clip[video_number % clip.size()];
        // A camera on a slow link drops frames rather than queue them.
        if (Backlog(engine_, s.handle, kVideo) < kLiveBacklog) {
          auto frame = CameraFrame(camera_.Media().LiveFrameType(f), f.payload, video_number, camera_.NowMs());
          if (stamp) StampSendTime(frame);
          if (!WriteAll(engine_, s.handle, kVideo, frame, s.stop)) return;
        }
        // A dropped frame still moves the clip position, so the picture keeps pace with time.
        ++video_number;
      }
      next_video += frame_interval;
    }
    const bool audio = s.audio.load();
    if (audio && !audio_was_on) next_audio = now;
    audio_was_on = audio;
    if (audio && now >= next_audio) {
      auto frame = CameraFrame(kAudioFrame, MediaLibrary::AudioBlock(sample), audio_number++, camera_.NowMs());
      if (stamp) StampSendTime(frame);
      if (!WriteAll(engine_, s.handle, kAudio, frame, s.stop)) return;
      sample += kAudioBlockBytes * 2;
      next_audio += milliseconds(kAudioBlockMs);
    }
  }
}

// Channel 3.

void P2PServer::ServeTalk(Session& s) {
  // Each talk frame is a fixed header followed by a payload. The header holds the payload length
  // as little-endian at bytes 16–19 and the type at byte 4. Any return here ends only the talk
  // thread.
  uint8_t head[kFrameHeaderBytes];
  std::vector<uint8_t> payload;
  for (;;) {
    while (camera_.GetFaults().stall_talk && !s.stop.load()) std::this_thread::sleep_for(milliseconds(kMediaTickMs));
    if (!ReadExact(engine_, s.handle, kTalk, head, sizeof(head), s.stop)) return;
    const uint32_t length = P2pLe32(head + 16);
    // An oversized length ends the talk thread before any buffer of that size is made.
    if (length > kLargestPayload) {
      camera_.Log("talk frame refused: announces " + std::to_string(length) + " bytes");
      return;
    }
    payload.assign(length, 0);
    if (!ReadExact(engine_, s.handle, kTalk, payload.data(), payload.size(), s.stop)) return;
    if (head[4] == kTalkFrame) {
      camera_.TakeTalk(payload.data(), payload.size());
    } else {
      camera_.Log("talk channel: ignored a frame of type " + std::to_string(head[4]));
    }
  }
}

}  // namespace peers::sim_camera
