/*
 * Drives one session's eight channels through three entry points. Input checks a datagram,
 * refreshes the idle probe on data and acknowledgements, and hands the body to the addressed
 * channel. Update fires the idle probe and the 10 ms send tick once their times pass. Write queues
 * user data. Every path that ends the session goes through End, which keeps only the first reason;
 * after that, Input refuses everything and Update does nothing.
 */
#include "p2p/session_protocol.h"

#include "base/log.h"
#include "p2p/types.h"

void P2PSessionProtocol::Start(TimePoint now, P2POutput out) {
  out_ = std::move(out);
  // Every channel is reset, so a reused protocol object starts with empty queues and index 0.
  for (P2PChannel& c : channels_) c.Reset();
  end_ = P2PSessionEnd::kNone;
  tick_ = 0;
  unanswered_ = 0;
  // The send thread first sleeps a tick; the first empty poll probes.
  next_tick_ = now + kTick;
  next_probe_ = now + kFirstProbe;
}

void P2PSessionProtocol::Clear() {
  for (P2PChannel& c : channels_) c.Reset();
}

bool P2PSessionProtocol::HasUnsentData() const {
  for (const P2PChannel& c : channels_) {
    if (c.HasUnsentData()) return true;
  }
  return false;
}

void P2PSessionProtocol::Send(P2PMessageType type) {
  const P2PDatagram d = p2p_build_empty(type);
  if (out_) out_(d.bytes, d.size);
}

void P2PSessionProtocol::Activity(TimePoint now) {
  // Data or an acknowledgement from the peer clears the miss count and pushes the next probe to 40
  // ms from now.
  unanswered_ = 0;
  next_probe_ = now + kFirstProbe;
}

void P2PSessionProtocol::End(P2PSessionEnd why, const char* reason) {
  // Only the first reason sticks, so a later time-out cannot overwrite a close by the peer.
  if (end_ != P2PSessionEnd::kNone) return;
  end_ = why;
  DebugPrint("p2p: session ends: %s", reason);
}

int P2PSessionProtocol::Reject(int code, const char* reason, size_t detail) {
  DebugPrint("p2p: refused a datagram from the peer: %s (%zu)", reason, detail);
  return code;
}

int P2PSessionProtocol::Broken(int code, const char* reason, size_t detail) {
  End(P2PSessionEnd::kClosedByPeer, reason);
  return Reject(code, reason, detail);
}

int P2PSessionProtocol::Input(const uint8_t* datagram, size_t size, TimePoint now) {
  if (end_ != P2PSessionEnd::kNone) return kP2PInputEnded;
  uint8_t type = 0;
  uint16_t length = 0;
  uint8_t body[kP2PMaxBody];
  const int checked = p2p_check_datagram(datagram, size, &type, &length, body, sizeof(body));
  if (checked != kP2PRecvOk) return Reject(checked, p2p_receive_result_text(checked), size);

  switch (type) {
    case kP2PData:
    case kP2PUnackedData: {
      Activity(now);
      P2PDataView v;
      // A bad marker is only ignored, but a channel above 7 breaks the session. A damaged header
      // is tolerated; traffic that no peer sends is not.
      if (p2p_parse_data(body, length, &v) != 0) return Reject(kP2PInputBadMarker, "bad channel marker", body[0]);
      if (v.channel >= kP2PChannelCount) return Broken(kP2PInputBadChannel, "data on a channel above 7", v.channel);
      if (type == kP2PUnackedData) {
        channels_[v.channel].OnUnackedData(v.index, v.payload, v.length);
      } else if (channels_[v.channel].OnData(v.index, v.payload, v.length, out_) ==
                 P2PDataOutcome::kMemoryFailure) {
        End(P2PSessionEnd::kFailed, "no memory for a received packet");
      }
      return kP2PInputOk;
    }
    case kP2PAck: {
      Activity(now);
      P2PAckView a;
      if (p2p_parse_ack(body, length, &a) != 0) return Reject(kP2PInputBadMarker, "bad channel marker", body[0]);
      if (a.channel >= kP2PChannelCount) {
        return Broken(kP2PInputBadChannel, "acknowledgement on a channel above 7", a.channel);
      }
      // An over-large announced count breaks the session, whereas an acknowledgement with fewer
      // indices than it announced is just dropped.
      if (a.announced >= kP2PAckLimit) return Broken(kP2PInputBadAckCount, "acknowledgement of 82 or more", a.announced);
      if (a.count < a.announced) return Reject(kP2PInputTruncatedAck, "acknowledgement cut short", a.announced);
      channels_[a.channel].OnAck(a.indices, a.count);
      return kP2PInputOk;
    }
    case kP2PKeepAlive:
      // A keep-alive is answered at once and passed to every channel. It clears the miss count but
      // does not move next_probe_, unlike data.
      Send(kP2PKeepAliveAnswer);
      for (P2PChannel& c : channels_) c.OnKeepAlive();
      unanswered_ = 0;
      return kP2PInputOk;
    case kP2PKeepAliveAnswer:
      unanswered_ = 0;
      return kP2PInputOk;
    case kP2PClose:
      End(P2PSessionEnd::kClosedByPeer, "the peer closed it");
      return kP2PInputOk;
    default:
      return kP2PInputOk;
  }
}

P2PSessionProtocol::TimePoint P2PSessionProtocol::NextUpdate() const {
  // max() means a waiting caller falls back on its own cap once the session has ended.
  if (end_ != P2PSessionEnd::kNone) return TimePoint::max();
  return next_tick_ < next_probe_ ? next_tick_ : next_probe_;
}

void P2PSessionProtocol::Update(TimePoint now) {
  if (end_ != P2PSessionEnd::kNone) return;
  // The probe is sent before the limit check, so the seventh probe still goes out as the session
  // ends.
  if (now >= next_probe_) {
    Send(kP2PKeepAlive);
    if (++unanswered_ >= kUnansweredLimit) {
      End(P2PSessionEnd::kTimedOut, "the peer stopped answering");
      return;
    }
    next_probe_ = now + kProbeInterval;
  }
  if (now >= next_tick_) {
    Tick();
    // next_tick_ counts from now, not from the missed tick, so a late Update shifts later ticks
    // rather than running several to catch up.
    next_tick_ = now + kTick;
  }
}

void P2PSessionProtocol::Tick() {
  // A keep-alive goes out on ticks 0, 100, 200 and so on, before the channels send.
  if (tick_ % kTicksPerKeepAlive == 0) Send(kP2PKeepAlive);
  ++tick_;
  for (P2PChannel& c : channels_) {
    if (!c.SendTick(out_)) {
      End(P2PSessionEnd::kFailed, "a written packet could not be queued");
      return;
    }
  }
}

int P2PSessionProtocol::Write(int channel, const uint8_t* data, size_t size) {
  const int r = channels_[channel].Write(data, size);
  if (r == -1) {
    End(P2PSessionEnd::kFailed, "a written packet could not be queued");
    return kP2PSessionFailed;
  }
  // The channel's Write returns size, -1 or -2. -2 maps to the backlog code and leaves the session
  // running.
  return r == -2 ? kP2PWriteBacklogFull : r;
}
