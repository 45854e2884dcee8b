// A camera's HTTP side as the LAN link sees it: one GET per connection,
// answered by CGI name with a key=value text. Knobs make it misbehave the
// ways devices do: slow, stalled, closing early, announcing a huge body,
// sending header lines one a second without end, or never accepting with a
// full listen backlog.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "testing/peers/socket_kit/socket_kit.h"

namespace peers {

class HttpDevicePeer {
 public:
  enum class Mode {
    kNormal,         // Content-Length answer in one piece
    kChunked,        // chunked answer, chunk_size bytes per chunk
    kSlow,           // Content-Length answer trickled in small pieces
    kStalledHeader,  // part of the status line, then silence
    kStalledBody,    // full header, part of the body, then silence
    kEarlyClose,     // announces more body than it sends, then closes
    kHugeLength,     // announces announced_length and sends send_bytes filler
    kFullBacklog,    // listens with a full backlog and never accepts
    // The status line, then one more header line every second on the pace
    // clock, never the empty line; ends when the client goes, at a release
    // or after 600 lines.
    kHeaderLinePerSecond,
    // The same in the trailer of a chunked answer, after its last chunk.
    kTrailerLinePerSecond,
  };

  struct Request {
    std::string line;  // "GET /x.cgi?a=1& HTTP/1.1"
    std::string cgi;   // "x.cgi"
    std::map<std::string, std::string> query;
    std::string head;  // everything up to the empty line
  };

  HttpDevicePeer() = default;
  ~HttpDevicePeer();
  HttpDevicePeer(const HttpDevicePeer&) = delete;
  HttpDevicePeer& operator=(const HttpDevicePeer&) = delete;

  // Listens on 127.0.0.1:`port` (0: any free port). False on failure.
  bool Start(uint16_t port = 0);
  void Stop();
  uint16_t port() const { return port_; }

  // Knobs; set before the request they should affect.
  void SetMode(Mode mode);
  void SetAnswer(const std::string& cgi, const std::string& body);
  void SetLengthHeaderName(const std::string& name);  // "Content-Length" by default
  void SetChunkSize(size_t size);
  void SetEarlyCloseShortBy(size_t bytes);
  void SetHugeLength(uint64_t announced_length, uint64_t send_bytes);
  // The clock the line-per-second modes keep time by (the real one by
  // default), so a test can pace them with the client's manual clock.
  void SetPaceClock(qvt::Clock* clock);
  // Lines those modes sent a second apart so far (all connections).
  int SlowLinesSent() const;
  // Ends every stall at once (Stop does too); stalls also end by
  // themselves after 10 seconds.
  void ReleaseStalls();

  int Requests() const;
  Request LastRequest() const;
  // Blocks (real time, at most `limit_ms`) until `n` requests arrived.
  bool AwaitRequests(int n, int limit_ms = 5000) const;

 private:
  void Serve();
  void Answer(int fd, const Request& request);
  void Stall();
  // `first` at once, then a header line every second.
  void SendLinePerSecond(int fd, const std::string& first);
  static Request ParseRequest(const std::string& head);

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  Mode mode_ = Mode::kNormal;
  std::map<std::string, std::string> answers_;
  std::string length_header_ = "Content-Length";
  size_t chunk_size_ = 7;
  size_t short_by_ = 5;
  uint64_t huge_length_ = 200000;
  uint64_t huge_send_ = 200000;
  bool released_ = false;
  qvt::Clock* pace_clock_ = &qvt::DefaultClock();
  int slow_lines_sent_ = 0;
  int requests_ = 0;
  Request last_;

  StopSignal stop_;
  int listen_fd_ = -1;
  std::vector<int> fillers_;
  uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace peers
