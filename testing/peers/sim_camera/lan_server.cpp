/*
 * Serves the simulated camera over loopback TCP, with one thread per accepted connection. Start
 * binds the socket and runs AcceptLoop, which hands each connection to Serve. Serve reads one GET
 * head and then either answers a CGI command through the camera or keeps the socket open as a
 * frame stream (live, audio or card playback). Every outgoing stream frame passes SendStreamFrame,
 * where the camera's current faults can close or stall the stream, and command answers pass the
 * delay, stall, early-close and trickle faults in ServeCommand. Stop raises stopping_ and the stop
 * signal, which every wait here watches, then shuts the sockets down and lets Reap join the
 * threads and close the descriptors.
 */
#include "testing/peers/sim_camera/lan_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace peers::sim_camera {

namespace {

using Clock = std::chrono::steady_clock;

// Reads a little-endian 32-bit value; the talk parser uses it for the payload length at header
// offset 16, where CameraFrame writes it.
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Returns the listening descriptor or -1, and stores the port actually bound in *bound, so a
// request for port 0 reports the free port the system picked.
int ListenOn(const std::string& address, uint16_t port, uint16_t* bound) {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) return -1;
  if ((ntohl(local.sin_addr.s_addr) >> 24) != 127) return -1;  // loopback only
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int on = 1;
  // SO_REUSEADDR lets a restarted server bind the same port while old connections still linger in
  // TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 || listen(fd, 64) != 0) {
    close(fd);
    return -1;
  }
  socklen_t size = sizeof(local);
  getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
  *bound = ntohs(local.sin_port);
  return fd;
}

// Only status 200 keeps its own reason; every other status goes out as 404. Connection: close
// matches Serve, which shuts the socket down after one answer.
std::string HttpHead(const CgiReply& reply) {
  std::string head = reply.status == 200 ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n";
  head += "Server: sim_camera\r\n";
  head += "Content-Type: " + reply.content_type + "\r\n";
  head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  head += "Cache-Control: no-cache\r\nConnection: close\r\n\r\n";
  return head;
}

}  // namespace

LanServer::LanServer(SimCamera& camera) : camera_(camera) {}

LanServer::~LanServer() { Stop(); }

bool LanServer::Start(const std::string& address, uint16_t port) {
  // A second Start while listening is refused; after Stop the flag and the stop signal are reset,
  // so the same server can listen again.
  if (listen_fd_ >= 0) return false;
  listen_fd_ = ListenOn(address, port, &port_);
  if (listen_fd_ < 0) return false;
  stopping_ = false;
  stop_.Clear();
  accept_thread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void LanServer::Stop() {
  if (listen_fd_ < 0) return;
  // The order matters here. The accept thread is joined before the shutdown pass, so no connection
  // is added to open_ after that pass. ReleaseStalls frees command threads waiting on a stall
  // fault, and shutdown wakes threads blocked on their sockets, so Reap(true) can join every
  // thread. The listening descriptor is closed last, once nothing accepts on it.
  stopping_ = true;
  stop_.Signal();
  camera_.ReleaseStalls();
  if (accept_thread_.joinable()) accept_thread_.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& c : open_) shutdown(c->fd, SHUT_RDWR);
  }
  Reap(true);
  close(listen_fd_);
  listen_fd_ = -1;
}

void LanServer::AcceptLoop() {
  for (;;) {
    // A negative descriptor from AcceptClient, on stop or on failure, ends the loop.
    const int fd = AcceptClient(listen_fd_, stop_);
    if (fd < 0) return;
    ++connections_;
    // Finished connections are reaped on each new accept, so their threads and descriptors don't
    // pile up while the server runs.
    Reap(false);
    auto connection = std::make_unique<Connection>();
    Connection* c = connection.get();
    c->fd = fd;
    std::lock_guard<std::mutex> lock(mutex_);
    open_.push_back(std::move(connection));
    // The lambda keeps a raw pointer because the Connection stays in open_ until Reap has joined
    // this thread. done is set only after Serve returned, and Serve has already shut the socket
    // down by then.
    c->thread = std::thread([this, c] {
      Serve(c->fd);
      c->done = true;
    });
  }
}

// Descriptors are closed only here, after their thread ended, so a shutdown
// from Stop never reaches a reused descriptor.
void LanServer::Reap(bool all) {
  // Entries are moved out under the lock and joined outside it, so waiting on a slow thread never
  // holds mutex_.
  std::list<std::unique_ptr<Connection>> ended;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = open_.begin(); it != open_.end();) {
      if (all || (*it)->done) {
        ended.push_back(std::move(*it));
        it = open_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& c : ended) {
    if (c->thread.joinable()) c->thread.join();
    close(c->fd);
  }
}

bool LanServer::Pause(int ms) {
  // A zero or negative wait returns at once: true unless the server is stopping.
  if (ms <= 0) return !Stopping();
  // The wait is on the stop signal's own descriptor, which turns readable only on Stop, so a
  // timeout means the full ms passed.
  return WaitReadable(stop_.fd(), stop_, ms) == Wait::kTimeout && !Stopping();
}

void LanServer::Serve(int fd) {
  const std::string head = ReadRequestHead(fd, stop_, 5000);
  const std::string target = GetTarget(head);
  if (!target.empty()) {
    const CgiRequest request = ParseCgiTarget(target);
    // The playback test must come first because live and playback share livestream.cgi. Only the
    // stream CGIs are logged here, with their credentials redacted.
    if (request.cgi == "livestream.cgi" && IsPlaybackRequest(request)) {
      camera_.Log("GET " + RedactTarget(target));
      ServePlayback(fd, request);
    } else if (request.cgi == "livestream.cgi") {
      camera_.Log("GET " + RedactTarget(target));
      ServeLive(fd, request);
    } else if (request.cgi == "audiostream.cgi") {
      camera_.Log("GET " + RedactTarget(target));
      ServeAudio(fd, request);
    } else {
      ServeCommand(fd, target);
    }
  }
  shutdown(fd, SHUT_RDWR);
}

void LanServer::ServeCommand(int fd, const std::string& target) {
  // Faults are read once, before the request is handled, so one answer is shaped by one set of
  // faults; the request is handled even when its answer is then stalled or cut.
  const Faults faults = camera_.GetFaults();
  const CgiReply reply = camera_.HandleTarget(target);
  if (faults.stall_answers) {
    camera_.Log("fault: stalling the answer");
    // Polls in 50 ms steps until the stall is released or the server stops; the connection then
    // ends without a single answer byte.
    while (!Stopping() && !camera_.WaitStallRelease(std::chrono::milliseconds(50))) {
    }
    return;
  }
  if (faults.answer_delay_ms > 0 && !Pause(faults.answer_delay_ms)) return;
  const std::string answer = HttpHead(reply) + reply.body;
  if (faults.close_early) {
    camera_.Log("fault: closing the answer early");
    // Sends the head plus half the body: a 101-byte body sends the head and 50 body bytes, then
    // the socket closes.
    const size_t head = answer.size() - reply.body.size();
    SendAll(fd, answer.data(), head + reply.body.size() / 2);
    return;
  }
  if (faults.trickle_bytes == 0) {
    SendAll(fd, answer);
    return;
  }
  // Sends trickle_bytes at a time with 5 ms between pieces: a 300-byte answer at 128 goes out as
  // 128, 128 and 44 bytes.
  for (size_t at = 0; at < answer.size(); at += faults.trickle_bytes) {
    if (!SendAll(fd, answer.data() + at, std::min(faults.trickle_bytes, answer.size() - at))) return;
    if (!Pause(5)) return;
  }
}

bool LanServer::SendStreamFrame(int fd, const std::vector<uint8_t>& frame, int* sent,
                                bool* stalled) {
  if (Stopping()) return false;
  const Faults faults = camera_.GetFaults();
  // A negative threshold turns that fault off. Closing is tested before stalling, so once both
  // thresholds are reached the stream closes; with close_streams_after at 0, not even the first
  // frame goes out.
  if (faults.close_streams_after >= 0 && *sent >= faults.close_streams_after) {
    camera_.Log("fault: closing the stream after " + std::to_string(*sent) + " frames");
    return false;
  }
  // A stalled frame is neither sent nor counted. The log line appears only for the first stalled
  // frame after a sent one, because a successful send clears *stalled.
  if (faults.stall_streams_after >= 0 && *sent >= faults.stall_streams_after) {
    if (!*stalled) camera_.Log("fault: stalling the stream");
    *stalled = true;
    return true;  // says nothing, stays connected
  }
  *stalled = false;
  if (!SendAll(fd, frame.data(), frame.size())) return false;
  ++*sent;
  return true;
}

void LanServer::ServeLive(int fd, const CgiRequest& request) {
  // A refused viewer gets only the 32-byte header of an empty status frame, and then the
  // connection ends.
  if (!camera_.Authorized(request)) {
    camera_.Log("live stream refused: wrong user or password");
    SendAll(fd, CameraFrame(kStatusWrongUser, nullptr, 0, 0, camera_.NowMs()).data(),
            kFrameHeaderBytes);
    return;
  }
  // Every path past this point leaves the loop by break rather than return, so RemoveLiveViewer
  // below always balances this add.
  if (!camera_.AddLiveViewer()) {
    camera_.Log("live stream refused: too many users");
    SendAll(fd, CameraFrame(kStatusTooManyUsers, nullptr, 0, 0, camera_.NowMs()).data(),
            kFrameHeaderBytes);
    return;
  }
  const auto& clip = camera_.Media().LiveClip(request.Number("substream", 1));
  const int fps = std::max(1, camera_.Media().options().fps);
  // At 15 fps, each frame is due 66666 µs after the one before it; an fps below 1 counts as 1.
  const auto interval = std::chrono::microseconds(1000000 / fps);
  camera_.Log("live stream " + std::to_string(request.Number("streamid", 0)) + "/" +
              std::to_string(request.Number("substream", 0)) + " open");
  // Starting from the current event sequence, the stream carries only the events raised after it
  // opened.
  uint64_t seq = camera_.LiveEventSeq();
  uint32_t frame_number = 0;
  int sent = 0;
  bool stalled = false;
  auto next = Clock::now();
  std::vector<uint8_t> talk;  // talk bytes not yet a whole frame
  bool open = true;
  while (open && !Stopping()) {
    // Events go out ahead of the next video frame, and each one counts toward the stream faults
    // like a frame.
    for (const auto& event : camera_.LiveEventsAfter(&seq)) {
      if (!(open = SendStreamFrame(fd, event, &sent, &stalled))) break;
    }
    if (!open) break;
    if (Clock::now() >= next && !clip.empty()) {
      // The clip loops: frame 45 of a 30-frame clip sends clip[15].
      const auto& f = clip[frame_number % clip.size()];
      open = SendStreamFrame(fd, CameraFrame(camera_.Media().LiveFrameType(f), f.payload,
                                             frame_number, camera_.NowMs()),
                             &sent, &stalled);
      ++frame_number;
      // next advances by the interval rather than from now, so a late loop sends the overdue
      // frames back to back and the average rate stays at fps.
      next += interval;
      if (!open) break;
    }
    // Talk from the client, while waiting for the next frame (events go out
    // within 20 ms).
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
    const int wait_ms = static_cast<int>(std::clamp<int64_t>(wait.count(), 0, 20));
    const Wait ready = WaitReadable(fd, stop_, wait_ms);
    if (ready == Wait::kStopped) break;
    // On a timeout, the loop goes back to check events and the frame clock.
    if (ready != Wait::kReady) continue;
    uint8_t buffer[16384];
    const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
    if (n <= 0) break;  // the client closed the stream
    talk.insert(talk.end(), buffer, buffer + n);
    // talk keeps the bytes of an unfinished frame across receives, and used counts what has been
    // taken from the front. With a 32+100-byte frame followed by 10 bytes of the next, used ends
    // at 132 and the 10 bytes wait for more data.
    size_t used = 0;
    while (talk.size() - used >= kFrameHeaderBytes) {
      const uint8_t* h = talk.data() + used;
      const uint32_t len = Le32(h + 16);
      // A length above kLargestPayload ends the stream instead of waiting for that much data.
      if (len > kLargestPayload) {
        camera_.Log("talk frame refused: announces " + std::to_string(len) + " bytes");
        open = false;
        break;
      }
      if (talk.size() - used < kFrameHeaderBytes + len) break;
      if (h[4] == kTalkFrame) {
        camera_.TakeTalk(h + kFrameHeaderBytes, len);
      } else {
        camera_.Log("live stream: ignored a frame of type " + std::to_string(h[4]));
      }
      used += kFrameHeaderBytes + len;
    }
    talk.erase(talk.begin(), talk.begin() + static_cast<std::ptrdiff_t>(used));
  }
  camera_.RemoveLiveViewer();
  camera_.Log("live stream closed after " + std::to_string(sent) + " frames");
}

void LanServer::ServeAudio(int fd, const CgiRequest& request) {
  // Unlike the live stream, an audio refusal sends no status frame; the connection simply ends.
  if (!camera_.Authorized(request)) {
    camera_.Log("audio stream refused: wrong user or password");
    return;
  }
  camera_.Log("audio stream " + std::to_string(request.Number("streamid", 0)) + " open");
  uint64_t sample = 0;
  uint32_t frame_number = 0;
  int sent = 0;
  bool stalled = false;
  auto next = Clock::now();
  while (!Stopping()) {
    if (Clock::now() >= next) {
      if (!SendStreamFrame(fd, CameraFrame(kAudioFrame, MediaLibrary::AudioBlock(sample),
                                           frame_number++, camera_.NowMs()),
                           &sent, &stalled)) {
        break;
      }
      // 512 ADPCM bytes hold 1024 samples, and 1024 samples at 8000 Hz last 128 ms, so the sample
      // position and the clock advance together.
      sample += kAudioBlockBytes * 2;
      next += std::chrono::milliseconds(kAudioBlockMs);
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
    const Wait ready = WaitReadable(fd, stop_, static_cast<int>(std::max<int64_t>(wait.count(), 0)));
    if (ready == Wait::kStopped) break;
    // Bytes from the client are read and dropped; only the end of the stream matters.
    if (ready == Wait::kReady) {
      uint8_t sink[1024];
      if (recv(fd, sink, sizeof(sink), 0) <= 0) break;  // the client closed the stream
    }
  }
  camera_.Log("audio stream closed after " + std::to_string(sent) + " frames");
}

void LanServer::ServePlayback(int fd, const CgiRequest& request) {
  if (!camera_.Authorized(request)) {
    camera_.Log("playback refused: wrong user or password");
    return;
  }
  const std::string name = request.Text("filename");
  // A request with streamid 17 is logged as a stop and gets no frames.
  if (request.Number("streamid", -1) == 17) {
    camera_.Log("playback stop " + name);
    return;
  }
  const std::optional<CardFile> file = camera_.CardFileCopy(name);
  if (!file) {
    camera_.Log("playback refused: no file " + name);
    return;
  }
  // A negative offset is taken as 0.
  const uint64_t offset = static_cast<uint64_t>(std::max<int64_t>(0, request.Number("offset", 0)));
  camera_.Log("playback " + name + " from " + std::to_string(offset));
  int sent = 0;
  bool stalled = false;
  for (const auto& frame : PlaybackFrames(*file, offset)) {
    if (!SendStreamFrame(fd, frame, &sent, &stalled)) return;
    // While the stall fault holds, the same frame is retried every 20 ms, so lifting the fault
    // resumes the file where it stopped instead of skipping frames.
    while (stalled && Pause(20)) {
      if (!SendStreamFrame(fd, frame, &sent, &stalled)) return;
    }
  }
  camera_.Log("playback " + name + " sent " + std::to_string(sent) + " frames");
  // The client closes the stream when it has what it wants.
  while (WaitReadable(fd, stop_, 10000) == Wait::kReady) {
    uint8_t sink[256];
    if (recv(fd, sink, sizeof(sink), 0) <= 0) break;
  }
}

}  // namespace peers::sim_camera
