// The simulated WVR's P2P side: a P2P engine of its own in the device role
// logs in with the rendezvous servers its init string names, answers LAN
// searches with the recorder's DID and opens a session for every client
// that reaches it. The WVR device object opens five sessions to one DID
// (the recorder and its four channels); each is served on its own:
// - channel 0: requests (a 20-byte header, magic 0x0A01, and the request
//   text) answered with the recorder's wire code of the command and the
//   key=value text; livestream.cgi and audiostream.cgi start and stop the
//   session's live video (channel 1) and audio (channel 2), and
//   nas_recordplay.cgi its record playback (channel 4);
// - channel 3: talk frames, counted for the channel last opened for live
//   video on that session;
// - channel 5: every recorder alarm, a header naming the channel and a body
//   whose first u32 is the recorder's alarm type.
// The command handling is SimWvrDevice's, shared with the LAN server. Binds
// loopback addresses only.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "p2p/engine.h"
#include "testing/peers/sim_wvr/wvr_device.h"

namespace peers {

struct SimWvrP2pConfig {
  // The rendezvous servers it logs in with; empty: the engine's default
  // (127.0.0.1 to 127.0.0.3).
  std::string init_string;
  // Where it listens (port 32108), and where it also hears LAN searches
  // ("" none); loopback addresses only.
  std::string bind_address = "127.0.0.1";
  std::string search_address = "127.0.0.255";
  int login_interval_ms = 10000;
};

class SimWvrP2pServer {
 public:
  explicit SimWvrP2pServer(SimWvrDevice& device, SimWvrP2pConfig config = {});
  ~SimWvrP2pServer();
  SimWvrP2pServer(const SimWvrP2pServer&) = delete;
  SimWvrP2pServer& operator=(const SimWvrP2pServer&) = delete;

  // Starts the engine, listens as the recorder's DID and serves sessions.
  bool Start(std::string* error);
  // Ends every session and stops the engine.
  void Stop();

  P2PEngine& engine() { return engine_; }
  int Logins() const { return engine_.ListenerLogins(); }
  // Sessions being served.
  int Sessions() const;
  bool AwaitSessions(int n, std::chrono::milliseconds limit) const;
  // Closes every session from the recorder's side: its clients see it break.
  void DropSessions();
  // Closes the sessions whose live video is that channel's (a channel
  // object's own session), leaving the others.
  void DropChannelSessions(int channel);
  // Messages that could not be read (bad header, text or talk frame).
  int BadMessages() const { return bad_messages_; }

 private:
  struct Session;

  void AcceptLoop();
  void Serve(Session* session);
  void ServeTalk(Session* session);
  void Pump(Session* session);
  void Handle(Session* session, const std::string& text);
  void Answer(Session* session, int code, const std::string& text);
  // Reads exactly `size` bytes of a channel; false once the session or the
  // server ends.
  bool ReadExactly(Session* session, int channel, void* buffer, int size);
  void Reap(bool all);

  SimWvrDevice& device_;
  SimWvrP2pConfig config_;
  P2PEngine engine_;
  std::atomic<bool> stop_{false};
  std::atomic<int> bad_messages_{0};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::list<std::unique_ptr<Session>> sessions_;
};

}  // namespace peers
