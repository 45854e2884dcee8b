/*
 * Serves the simulated recorder over TCP. Start binds a loopback listener and runs AcceptLoop on
 * its own thread, and each accepted connection gets a thread running Serve. Serve reads the
 * request head, parses the GET target and hands it by CGI name to the command, live video, audio
 * or playback handler, each of which asks the shared SimWvrDevice for answers, media and
 * permission. ReapFinished joins and closes finished connections at the next accept. Stop signals
 * stop_, which every wait and blocked send also watches, then joins and closes everything.
 */
#include "testing/peers/sim_wvr/wvr_lan_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace peers {

namespace {

// The size check runs before each read, so a head can reach up to 4096 bytes past this limit
// before it is refused.
constexpr size_t kMaxHead = 16384;
// One deadline covers the whole head; it is not renewed for each read.
constexpr int kHeadLimitMs = 5000;
// A talk header claiming more than this is taken as lost framing, and the live connection closes.
constexpr size_t kMaxTalkPayload = 4096;
// Counted after finished connections are reaped; an accepted socket past this count is closed at
// once.
constexpr size_t kMaxConnections = 64;

using SteadyClock = std::chrono::steady_clock;

// Never negative. The accept loop passes -1 to mean no limit, so a deadline already passed must
// give 0.
int MillisecondsUntil(SteadyClock::time_point when) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(when - SteadyClock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Little-endian, e.g. bytes 10 00 00 00 give 16.
uint32_t Le32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

// Wall time split into whole seconds and the millisecond remainder, e.g. 5123 ms gives {5, 123,
// number}.
wvr::Stamp WallStamp(uint32_t number) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  return {static_cast<uint32_t>(ms / 1000), static_cast<uint16_t>(ms % 1000), number};
}

// Reads up to the end of the request head; whatever came after it (talk
// frames on a live connection) is left in `rest`.
bool ReadHead(int fd, const StopSignal& stop, std::string* head, std::string* rest) {
  std::string data;
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kHeadLimitMs);
  for (;;) {
    // The search starts from the beginning each time, so a terminator split across two reads is
    // still found.
    const size_t end = data.find("\r\n\r\n");
    if (end != std::string::npos) {
      *head = data.substr(0, end);
      *rest = data.substr(end + 4);
      return true;
    }
    if (data.size() > kMaxHead) return false;
    // A stop, the deadline or a socket error all refuse the head.
    if (WaitReadable(fd, stop, MillisecondsUntil(deadline)) != Wait::kReady) return false;
    char buffer[4096];
    const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
    // Zero means the client closed before finishing the head.
    if (n <= 0) return false;
    data.append(buffer, static_cast<size_t>(n));
  }
}

// Appends what the client sent; false once it has closed or failed.
bool ReadFromClient(int fd, std::vector<uint8_t>* into) {
  uint8_t buffer[8192];
  const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
  // The socket is non-blocking, so EAGAIN or EINTR keeps the connection with nothing appended.
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return false;
  if (n > 0) into->insert(into->end(), buffer, buffer + n);
  return true;
}

}  // namespace

SimWvrLanServer::SimWvrLanServer(SimWvrDevice& device) : device_(device) {}

SimWvrLanServer::~SimWvrLanServer() { Stop(); }

bool SimWvrLanServer::Start(const std::string& address, uint16_t port) {
  // Restarting drops any earlier listener and connections first.
  Stop();
  in_addr ip{};
  if (inet_pton(AF_INET, address.c_str(), &ip) != 1 || (ntohl(ip.s_addr) >> 24) != 127) {
    return false;  // loopback only
  }
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr = ip;
  socklen_t size = sizeof(sa);
  // With port 0, getsockname reads back the port the system chose.
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0 || listen(fd, 64) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &size) != 0) {
    close(fd);
    return false;
  }
  listen_fd_ = fd;
  port_ = ntohs(sa.sin_port);
  // An earlier Stop left the signal set; without clearing it, the new acceptor would exit at once.
  stop_.Clear();
  acceptor_ = std::thread(&SimWvrLanServer::AcceptLoop, this);
  return true;
}

void SimWvrLanServer::Stop() {
  // Signalling first wakes the acceptor's wait so the join returns. After that join no connection
  // is added, so the loop below runs without the lock.
  stop_.Signal();
  if (acceptor_.joinable()) acceptor_.join();
  {
    std::lock_guard<std::mutex> lock(connections_mutex_);
    // Shutting the sockets down wakes connection threads blocked in recv or poll so their joins
    // finish.
    for (Connection& c : connections_) shutdown(c.fd, SHUT_RDWR);
  }
  for (Connection& c : connections_) {
    if (c.thread.joinable()) c.thread.join();
    close(c.fd);
  }
  connections_.clear();
  if (listen_fd_ >= 0) close(listen_fd_);
  listen_fd_ = -1;
}

void SimWvrLanServer::ReapFinished() {
  std::lock_guard<std::mutex> lock(connections_mutex_);
  for (auto it = connections_.begin(); it != connections_.end();) {
    // done is set only as Serve ends, so the join waits at most for the thread to return.
    // std::list keeps the other Connection addresses that running threads hold valid across the
    // erase.
    if (it->done) {
      it->thread.join();
      close(it->fd);
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

void SimWvrLanServer::AcceptLoop() {
  for (;;) {
    if (WaitReadable(listen_fd_, stop_, -1) != Wait::kReady) return;
    // Accepted sockets are non-blocking, which is why Send and ReadFromClient handle EAGAIN.
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) continue;
    ReapFinished();
    std::lock_guard<std::mutex> lock(connections_mutex_);
    if (connections_.size() >= kMaxConnections) {
      close(fd);
      continue;
    }
    Connection& c = connections_.emplace_back();
    c.fd = fd;
    c.thread = std::thread(&SimWvrLanServer::Serve, this, &c);
  }
}

bool SimWvrLanServer::Send(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
    if (n > 0) {
      p += n;
      size -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A client that paces its reading holds the send here, however long.
      pollfd fds[2] = {{fd, POLLOUT, 0}, {stop_.fd(), POLLIN, 0}};
      if (poll(fds, 2, -1) < 0 && errno != EINTR) return false;
      // A stop signal during the wait abandons the send.
      if (fds[1].revents) return false;
      if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
      continue;
    }
    return false;
  }
  return true;
}

void SimWvrLanServer::Serve(Connection* connection) {
  const int fd = connection->fd;
  std::string head, rest;
  // A head that is refused or never completes counts as a bad request, and the socket is shut
  // down.
  if (ReadHead(fd, stop_, &head, &rest)) {
    // "GET <target> HTTP/1.1"; the target ends at the first blank.
    const std::string line = head.substr(0, head.find("\r\n"));
    if (line.rfind("GET ", 0) == 0) {
      // For "GET /livestream.cgi?a=1 HTTP/1.1" the target is "/livestream.cgi?a=1"; without a
      // blank the rest of the line is taken.
      const size_t end = line.find(' ', 4);
      const SimWvrRequest request = SimWvrRequest::Parse(
          std::string_view(line).substr(4, end == std::string::npos ? std::string::npos : end - 4));
      if (request.cgi == "livestream.cgi") {
        // Bytes past the head go along, since the client may already have sent talk frames.
        ServeLive(fd, request, std::move(rest));
      } else if (request.cgi == "audiostream.cgi") {
        ServeAudio(fd, request);
      } else if (request.cgi == "nas_recordplay.cgi") {
        ServePlayback(fd, request);
      } else {
        ServeCommand(fd, request);
      }
    } else {
      ++bad_requests_;
    }
  } else {
    ++bad_requests_;
  }
  shutdown(fd, SHUT_RDWR);
  // Set last, after shutdown; the reaper or Stop then closes the fd.
  connection->done = true;
}

void SimWvrLanServer::ServeCommand(int fd, const SimWvrRequest& request) {
  const std::optional<std::string> answer = device_.HandleCommand(request);
  std::string reply;
  // A CGI the device does not know gets 404 with an empty body.
  if (!answer) {
    reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  } else {
    reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
            std::to_string(answer->size()) + "\r\nConnection: close\r\n\r\n" + *answer;
  }
  Send(fd, reply.data(), reply.size());
}

void SimWvrLanServer::ServeLive(int fd, const SimWvrRequest& request, std::string pending) {
  int channel = -1;
  const int status = device_.BeginLive(request, true, &channel);
  // On refusal the viewer was not counted, so returning without EndLive keeps the count right.
  if (status != 0) {
    Send(fd, wvr::WriteEmptyFrame(static_cast<uint8_t>(status)));
    return;
  }
  const std::vector<wvr::VideoFrame>& clip = device_.Clip(channel);
  // For example, fps 25 gives 40000 µs per frame; fps 0 or below is treated as 1.
  const auto period = std::chrono::microseconds(1000000 / std::max(1, device_.options().fps));
  std::vector<uint8_t> talk(pending.begin(), pending.end());
  // Starts the connection's place in the alarm sequence from the device before any frame goes out.
  uint64_t alarms_seen = device_.AlarmsAfter(UINT64_MAX, nullptr);
  uint32_t number = 0;
  auto next = SteadyClock::now();
  bool open = true;
  while (open) {
    // Talk frames: a 32-byte header (type 8, length at 16) and the data.
    while (talk.size() >= wvr::kHeaderBytes) {
      // Type is at byte 4 and payload length at byte 16 of the 32-byte header.
      const uint32_t length = Le32(&talk[16]);
      if (length > kMaxTalkPayload) {
        open = false;  // out of step
        break;
      }
      // An incomplete frame stays buffered until more bytes arrive.
      if (talk.size() < wvr::kHeaderBytes + length) break;
      // Frames of other types are consumed and dropped.
      if (talk[4] == wvr::kTalk) device_.ReceiveTalk(channel, &talk[wvr::kHeaderBytes], length);
      talk.erase(talk.begin(), talk.begin() + wvr::kHeaderBytes + length);
    }
    if (!open) break;
    const Wait waited = WaitReadable(fd, stop_, MillisecondsUntil(next));
    if (waited == Wait::kStopped) break;
    if (waited == Wait::kReady) {
      if (!ReadFromClient(fd, &talk)) break;
      // Data came before the next frame was due; loop back to parse it without sending video.
      if (SteadyClock::now() < next) continue;
    }
    std::vector<int> alarms;
    alarms_seen = device_.AlarmsAfter(alarms_seen, &alarms);
    // Once a send fails, open is false and the remaining alarms and the frame are skipped.
    for (int type : alarms) open = open && Send(fd, wvr::WriteEmptyFrame(static_cast<uint8_t>(type)));
    // number counts frames sent, so the clip repeats.
    const wvr::VideoFrame& v = clip[number % clip.size()];
    open = open && Send(fd, wvr::WriteFrame(v.key ? wvr::kVideoKey : wvr::kVideoDelta,
                                            v.payload.data(), v.payload.size(),
                                            WallStamp(++number)));
    // next advances from its own last value, not from now, so after a delay frames go out back to
    // back until on schedule.
    next += period;
  }
  // Reached on every exit from the loop, releasing the viewer slot BeginLive took.
  device_.EndLive(channel, true);
}

void SimWvrLanServer::ServeAudio(int fd, const SimWvrRequest& request) {
  int channel = -1;
  const int status = device_.BeginLive(request, false, &channel);
  if (status != 0) {
    Send(fd, wvr::WriteEmptyFrame(static_cast<uint8_t>(status)));
    return;
  }
  uint32_t index = 0;
  auto next = SteadyClock::now();
  for (;;) {
    const Wait waited = WaitReadable(fd, stop_, MillisecondsUntil(next));
    if (waited == Wait::kStopped) break;
    // Anything the client sends is discarded; reading only detects a close.
    if (waited == Wait::kReady) {
      std::vector<uint8_t> ignored;
      if (!ReadFromClient(fd, &ignored)) break;
      continue;
    }
    const std::vector<uint8_t> block = wvr::ToneBlock(channel, index);
    if (!Send(fd, wvr::WriteFrame(wvr::kAudio, block.data(), block.size(), WallStamp(++index)))) {
      break;
    }
    // One tone block per kAudioBlockMs, on the same catch-up schedule as live video.
    next += std::chrono::milliseconds(wvr::kAudioBlockMs);
  }
  device_.EndLive(channel, false);
}

void SimWvrLanServer::ServePlayback(int fd, const SimWvrRequest& request) {
  size_t offset = 0;
  const wvr::RecordFile* file = device_.BeginPlayback(request, &offset);
  // A stop, unknown file or refused login closes with nothing sent.
  if (!file) return;
  // Frames from the first one that begins at or after the byte position.
  for (size_t i = 0; i < file->frames(); ++i) {
    const size_t begin = file->frame_offsets[i];
    // For example, with frame offsets 0, 500, 1200 and offset 600, sending starts at 1200; the
    // frame holding byte 600 is skipped.
    if (begin < offset) continue;
    const size_t end = i + 1 < file->frames() ? file->frame_offsets[i + 1] : file->bytes.size();
    if (!Send(fd, file->bytes.data() + begin, end - begin)) return;
  }
  // The end of the file: let the client read the rest before the close.
  WaitReadable(fd, stop_, 2000);
}

}  // namespace peers
