// The camera's P2P side: a P2P engine of our own in the device role, on
// loopback, logged in with rendezvous servers it runs itself (127.0.0.1-3
// by default, the servers a test init string names) and, when asked, with a
// relay for relayed sessions. Every session a client opens is served on
// its channels:
//   0  requests (in any of the three codings) and their answers under the
//      camera's answer codes, plain or encrypted under the command key;
//   1  live video after a livestream.cgi request, until its stop;
//   2  live audio after an audiostream.cgi request, until its stop;
//   3  talk frames from the client;
//   4  card playback after a livestream.cgi request with a file name;
//   5  alarm messages (PushAlarm, PressDoorbell).
// Channel 0 also carries the texts the camera sends unasked (PushDeviceText).
// File-transfer chunks on channel 0 go to the camera, which reassembles
// them and checks their MD5. Any bytes can be pushed on any channel
// (PushBytes) to make frames and messages a camera would not.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "p2p/engine.h"
#include "sdk/camera/camera_command_channel.h"
#include "testing/peers/relay/relay_server.h"
#include "testing/peers/rendezvous/rendezvous_server.h"
#include "testing/peers/sim_camera/p2p_codec.h"
#include "testing/peers/sim_camera/sim_camera.h"

namespace peers::sim_camera {

struct P2PServerOptions {
  // The rendezvous servers it runs and logs in with (their init string is
  // the test's). Empty: none; it is then found by LAN search only.
  std::vector<std::string> servers = {"127.0.0.1", "127.0.0.2", "127.0.0.3"};
  // False: `servers` run elsewhere (another camera's); it only logs in.
  bool run_servers = true;
  // A relay server it runs and the servers list ("" none).
  std::string relay_address;
  // Where the device listens (its LAN search port), and where it also hears
  // LAN searches ("" none); loopback addresses only.
  std::string listen_address = "127.0.0.1";
  std::string search_address = "127.0.0.255";
  // Answers under start code 0x0A02 (encrypted), else 0x0A01.
  bool encrypt_answers = true;
  // The command key: shared settings with the client, same defaults.
  std::string key_word = kDefaultCameraKeyWord;
  std::string key_constant = kDefaultCameraKeyConstant;
  bool derived_key = false;  // the camera's DID family derives the key
};

class P2PServer {
 public:
  P2PServer(SimCamera& camera, P2PServerOptions options = {});
  ~P2PServer();
  P2PServer(const P2PServer&) = delete;
  P2PServer& operator=(const P2PServer&) = delete;

  // Starts the servers, the engine and the listener (logged in with every
  // server before it returns). The camera's DID is its device id.
  bool Start(std::string* error);
  void Stop();

  // Sessions accepted so far, and those open now.
  int SessionsAccepted() const;
  int OpenSessions();
  // Waits (real time) until `n` sessions were accepted.
  bool AwaitSessions(int n, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
  // The camera drops every open session (it went away).
  void CloseSessions();
  // Answers every request of `cgi` with exactly these bytes on channel 0
  // (head and body as given: a broken or unusual answer); empty: its own.
  void SetRawAnswer(const std::string& cgi, std::vector<uint8_t> message);
  // An alarm message of `type` to every open session; the doorbell press.
  void PushAlarm(int32_t type);
  void PressDoorbell();
  // A text message the camera sends unasked on channel 0, under its own
  // answer code (plain or encrypted like its answers).
  void PushDeviceText(const std::string& text);
  // These bytes, as they are, on `channel` of every open session (after
  // what it has queued there before).
  void PushBytes(int channel, std::vector<uint8_t> bytes);

  P2PEngine& engine() { return engine_; }
  const CommandKey& key() const { return key_; }

 private:
  struct Session;

  void AcceptLoop();
  void Reap(bool all);
  void ServeCommands(Session& s);
  void ServeMedia(Session& s);
  void ServeTalk(Session& s);
  // Live, audio and playback requests: true when the request was one.
  bool StreamRequest(Session& s, const CgiRequest& request, const std::string& target);
  void Broadcast(int channel, std::vector<uint8_t> message);
  static void End(Session& s);

  SimCamera& camera_;
  P2PServerOptions options_;
  CommandKey key_{};
  P2PEngine engine_;
  std::vector<std::unique_ptr<RendezvousServer>> servers_;
  std::unique_ptr<RelayServer> relay_;
  std::atomic<bool> stopping_{false};
  std::thread accept_thread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::list<std::unique_ptr<Session>> sessions_;
  int accepted_ = 0;
  std::map<std::string, std::vector<uint8_t>> raw_answers_;
};

}  // namespace peers::sim_camera
