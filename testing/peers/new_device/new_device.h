// A new camera waiting to be put on the home network. It listens on
// loopback for the vuzur frames and the smart-connection (vezud) stream,
// reads the sound-wave signal from a recording of the phone's speaker, and
// once it has heard a network it "joins": from then on it answers the LAN
// search with its DID and the smart-connect flag 1. Before that it stays
// silent, as a device off the network would.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testing/peers/provisioning_receiver/capture.h"
#include "testing/peers/search_responder/search_responder.h"
#include "testing/peers/voice_decoder/voice_decoder.h"

namespace peers {

class NewDevicePeer {
 public:
  struct Settings {
    // Where the vuzur frames and the vezud stream arrive (the senders' ports).
    uint16_t vuzur_port = 1503;
    uint16_t vezud_port = 8888;
    // The key the device was built with for each stream.
    std::array<uint8_t, 16> vuzur_key = {'v', 'k', 'd', 'r', 'o', 'b', 'q', 'e',
                                         'n', 'u', '4', '9', '2', '7', '3', '6'};
    std::array<uint8_t, 16> vezud_key = {'v', 'e', 'z', 'u', 'd', 'D', 'e', 'f',
                                         'a', 'u', 'l', 't', 'K', 'e', 'y', '!'};
    int vezud_format = 2;
    // The LAN search it answers once joined.
    const char* search_address = "127.0.0.1";
    uint16_t search_port = 8600;
    // A LAN of several devices answers the search from one socket: when
    // set, the device's answer joins this responder's once it joined, and
    // it opens no search socket of its own.
    SearchResponderPeer* shared_responder = nullptr;
    SearchResponderPeer::Device device;
  };

  struct Heard {
    std::string ssid;
    std::string password;
  };

  NewDevicePeer() = default;
  ~NewDevicePeer();
  NewDevicePeer(const NewDevicePeer&) = delete;
  NewDevicePeer& operator=(const NewDevicePeer&) = delete;

  bool Start(const Settings& settings);
  void Stop();

  // What each stream carried, once decoded.
  std::optional<Heard> Vuzur() const;
  std::optional<Heard> Vezud() const;
  // Datagrams seen per stream so far.
  size_t VuzurDatagrams() const;
  size_t VezudDatagrams() const;
  // Waits in real time until a stream was decoded.
  bool AwaitVuzur(std::chrono::milliseconds limit) const;
  bool AwaitVezud(std::chrono::milliseconds limit) const;

  // The sound-wave payloads in a 16-bit PCM WAV recording, heard on the
  // screens' table (4000 + 200 x code Hz).
  static std::vector<voice_rx::Payload> HearWav(const std::string& path);

  // Joins at once (as after hearing the sound wave); a decoded stream joins
  // by itself.
  void Join();
  bool Joined() const;
  int Probes() const { return responder_.Probes(); }

 private:
  void Listen(LoopbackCapture* capture, bool vuzur);

  Settings settings_;
  SearchResponderPeer responder_;
  LoopbackCapture vuzur_capture_, vezud_capture_;
  std::thread vuzur_thread_, vezud_thread_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::optional<Heard> vuzur_, vezud_;
  size_t vuzur_count_ = 0, vezud_count_ = 0;
  bool joined_ = false;
};

}  // namespace peers
