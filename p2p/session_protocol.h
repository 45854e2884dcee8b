// The protocol of one connected session as a pure state machine: its eight
// reliable channels, the keep-alives, the idle probes with their time-out,
// and the peer's close. It owns no thread, socket or lock and reads no
// clock: every call takes "now", datagrams leave through the output given to
// Start, and Input() takes one datagram as it came off the socket and says
// what was wrong with it, if anything.
//
// Timing: a send tick every 10 ms (a keep-alive every 100th); the peer is
// probed 40 ms after its last data or acknowledgement and then every second;
// seven probes in a row without a keep-alive or an answer from the peer end
// the session, about 6 s after it fell silent.
//
// The caller serialises every call (the session's P2PLock) and runs
// Update() at NextUpdate().
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "base/clock.h"
#include "p2p/channel.h"
#include "p2p/wire.h"

// Why a session ended by itself.
enum class P2PSessionEnd : uint8_t {
  kNone,
  kClosedByPeer,  // a close, or channel traffic no peer of ours sends
  kTimedOut,      // the peer stopped answering
  kFailed,        // a packet could not be made or queued
};

// Results of P2PSessionProtocol::Input besides the datagram checks of
// P2PReceiveResult (-3 not P2P, -4 length field, -6 body too short, -7
// payload over 1024), all logged with their reason.
enum P2PInputResult : int {
  kP2PInputOk = 0,              // handled, or a type with nothing to do
  kP2PInputBadMarker = -8,      // channel header marker is not 0xD1: ignored
  kP2PInputBadChannel = -9,     // channel 8 or more: the session is broken
  kP2PInputBadAckCount = -10,   // 82 indices or more announced: the session is broken
  kP2PInputTruncatedAck = -11,  // fewer indices than announced: ignored
  kP2PInputEnded = -12,         // the session has ended: nothing is taken
};

class P2PSessionProtocol {
 public:
  using TimePoint = qvt::Clock::TimePoint;
  static constexpr std::chrono::milliseconds kTick{10};
  static constexpr std::chrono::milliseconds kFirstProbe{40};
  static constexpr std::chrono::milliseconds kProbeInterval{1000};
  static constexpr uint16_t kTicksPerKeepAlive = 100;
  static constexpr int kUnansweredLimit = 7;

  P2PSessionProtocol() = default;
  P2PSessionProtocol(const P2PSessionProtocol&) = delete;
  P2PSessionProtocol& operator=(const P2PSessionProtocol&) = delete;

  // A new session at now: every channel empty with index 0 and window 0.
  void Start(TimePoint now, P2POutput out);
  // Frees every queued packet.
  void Clear();

  // One datagram from the peer: 0, or a P2PReceiveResult / P2PInputResult
  // code for a bad, truncated or refused message.
  int Input(const uint8_t* datagram, size_t size, TimePoint now);
  // Runs what is due at now: the send tick, an idle probe, the time-out.
  void Update(TimePoint now);
  // When Update() has work next; never once the session has ended.
  TimePoint NextUpdate() const;

  // Queues size bytes (1 to 2 MiB) on a channel 0..7: size; -20 when a
  // packet could not be queued (the session has failed); -21 when the
  // backlog is full (nothing taken).
  int Write(int channel, const uint8_t* data, size_t size);

  P2PChannel& channel(int n) { return channels_[n]; }
  const P2PChannel& channel(int n) const { return channels_[n]; }
  bool HasUnsentData() const;
  P2PSessionEnd end() const { return end_; }
  int unanswered() const { return unanswered_; }

 private:
  void Tick();
  void Send(P2PMessageType type);
  void Activity(TimePoint now);
  void End(P2PSessionEnd why, const char* reason);
  // Logs a refused datagram; Broken() also ends the session.
  int Reject(int code, const char* reason, size_t detail);
  int Broken(int code, const char* reason, size_t detail);

  P2PChannel channels_[kP2PChannelCount]{P2PChannel(0), P2PChannel(1), P2PChannel(2), P2PChannel(3),
                                        P2PChannel(4), P2PChannel(5), P2PChannel(6), P2PChannel(7)};
  P2POutput out_;
  P2PSessionEnd end_ = P2PSessionEnd::kNone;
  uint16_t tick_ = 0;
  int unanswered_ = 0;
  TimePoint next_tick_{};
  TimePoint next_probe_{};
};
