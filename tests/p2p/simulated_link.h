// Two session protocols joined by a simulated link in one process, on
// virtual time: each datagram is delayed, and by a seeded generator dropped,
// duplicated or held back so that later ones overtake it. Nothing runs on a
// thread or a socket, so a run is the same every time for a seed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <queue>
#include <random>
#include <vector>

#include "p2p/session_protocol.h"

namespace p2ptest {

struct LinkImpairment {
  double loss = 0;       // share of datagrams dropped
  double duplicate = 0;  // share delivered twice
  double reorder = 0;    // share held back so that later ones overtake them
  std::chrono::microseconds delay{500};
  std::chrono::microseconds hold{8000};  // extra delay of a held-back datagram
};

class SimulatedLink {
 public:
  using TimePoint = qvt::Clock::TimePoint;
  // side 0 and side 1; a tap sees every datagram a side sends.
  using Tap = std::function<void(int from, const uint8_t* datagram, size_t size)>;

  explicit SimulatedLink(uint64_t seed, LinkImpairment impairment = {}) : rng_(seed), impairment_(impairment) {
    for (int side = 0; side < 2; ++side) {
      end_[side].Start(now_, [this, side](const uint8_t* d, size_t n) { Send(side, d, n); });
    }
  }

  P2PSessionProtocol& end(int side) { return end_[side]; }
  TimePoint now() const { return now_; }
  void set_impairment(const LinkImpairment& i) { impairment_ = i; }
  // A side that is cut off: everything it sends is lost.
  void set_mute(int side, bool mute) { mute_[side] = mute; }
  void set_tap(Tap tap) { tap_ = std::move(tap); }
  uint64_t sent(int side) const { return sent_[side]; }

  // Puts a datagram on the wire as side `from` sent it.
  void Inject(int from, const std::vector<uint8_t>& datagram) { Send(from, datagram.data(), datagram.size()); }

  // Moves virtual time to the next event (a delivery or a protocol's
  // update, at most `limit` ahead) and runs everything due then.
  void Step(std::chrono::milliseconds limit = std::chrono::milliseconds(10)) {
    TimePoint next = now_ + limit;
    for (auto& e : end_) next = std::min(next, e.NextUpdate());
    if (!wire_.empty()) next = std::min(next, wire_.top().at);
    now_ = std::max(now_, next);
    while (!wire_.empty() && wire_.top().at <= now_) {
      const InFlight f = wire_.top();
      wire_.pop();
      end_[1 - f.from].Input(f.bytes.data(), f.bytes.size(), now_);
    }
    for (auto& e : end_) e.Update(now_);
  }

  // Steps until done() holds or the virtual time limit passes; false then.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const TimePoint until = now_ + limit;
    while (!done()) {
      if (now_ >= until) return false;
      Step();
    }
    return true;
  }

 private:
  struct InFlight {
    TimePoint at;
    uint64_t order;
    int from;
    std::vector<uint8_t> bytes;
    bool operator<(const InFlight& o) const { return at != o.at ? at > o.at : order > o.order; }
  };

  bool Chance(double p) { return p > 0 && static_cast<double>(rng_() % 1000000) < p * 1e6; }

  void Send(int from, const uint8_t* d, size_t n) {
    ++sent_[from];
    if (tap_) tap_(from, d, n);
    if (mute_[from] || Chance(impairment_.loss)) return;
    const int copies = Chance(impairment_.duplicate) ? 2 : 1;
    for (int i = 0; i < copies; ++i) {
      TimePoint at = now_ + impairment_.delay;
      if (Chance(impairment_.reorder)) at += impairment_.hold;
      wire_.push({at, order_++, from, std::vector<uint8_t>(d, d + n)});
    }
  }

  std::mt19937_64 rng_;
  LinkImpairment impairment_;
  TimePoint now_{std::chrono::seconds(1)};
  P2PSessionProtocol end_[2];
  bool mute_[2] = {false, false};
  uint64_t sent_[2] = {0, 0};
  Tap tap_;
  std::priority_queue<InFlight> wire_;
  uint64_t order_ = 0;
};

}  // namespace p2ptest
