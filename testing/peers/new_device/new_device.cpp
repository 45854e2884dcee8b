/*
 * Simulates an unprovisioned device. Start binds two loopback captures and starts one listener
 * thread per stream; each thread collects datagrams and retries its decoder as more arrive. The
 * first successful decode, or an explicit Join, makes the device answer the LAN search, through
 * its own responder or by adding an answer to a shared one. One mutex guards the results, datagram
 * counts and joined flag, and the condition variable wakes the Await calls when a result is
 * stored. Stop, also run by the destructor, joins both threads before stopping the responder.
 */
#include "testing/peers/new_device/new_device.h"

#include "testing/peers/media_fixtures/media_fixtures.h"
#include "testing/peers/provisioning_receiver/vezud_decoder.h"
#include "testing/peers/provisioning_receiver/vuzur_decoder.h"

namespace peers {

namespace {
// How many datagrams arrive between two tries at decoding.
constexpr size_t kChunk = 128;
// Each receive waits at most this long, which bounds how soon a listener notices stop_.
constexpr auto kSlice = std::chrono::milliseconds(50);
}  // namespace

NewDevicePeer::~NewDevicePeer() { Stop(); }

bool NewDevicePeer::Start(const Settings& settings) {
  settings_ = settings;
  // Answers are cleared before the responder starts, so the device stays silent until Join. With a
  // shared responder its own is never started.
  responder_.SetAnswers({});
  if (!settings.shared_responder && !responder_.Start(settings.search_address, settings.search_port)) return false;
  if (!vuzur_capture_.Bind(settings.vuzur_port) || !vezud_capture_.Bind(settings.vezud_port)) return false;
  stop_ = false;
  vuzur_thread_ = std::thread([this] { Listen(&vuzur_capture_, true); });
  vezud_thread_ = std::thread([this] { Listen(&vezud_capture_, false); });
  return true;
}

void NewDevicePeer::Stop() {
  stop_ = true;
  if (vuzur_thread_.joinable()) vuzur_thread_.join();
  if (vezud_thread_.joinable()) vezud_thread_.join();
  responder_.Stop();
}

void NewDevicePeer::Listen(LoopbackCapture* capture, bool vuzur) {
  std::vector<Observed> all;
  size_t tried_at = 0;
  while (!stop_) {
    // Returns after kChunk datagrams or after the slice, whichever comes first.
    const auto seen = capture->ReceiveUntil([](const std::vector<Observed>& s) { return s.size() >= kChunk; }, kSlice);
    all.insert(all.end(), seen.begin(), seen.end());
    {
      std::lock_guard<std::mutex> lock(mutex_);
      (vuzur ? vuzur_count_ : vezud_count_) = all.size();
    }
    // Decoding is retried only when new datagrams arrived and this stream has no result yet. The
    // decoder gets every datagram collected so far, not just the new ones.
    if (all.size() == tried_at || (vuzur ? Vuzur() : Vezud())) continue;
    tried_at = all.size();
    std::optional<Heard> heard;
    if (vuzur) {
      if (auto m = DecodeVuzur(all, settings_.vuzur_key.data())) heard = Heard{m->ssid, m->password};
    } else {
      if (auto m = DecodeVezud(all, settings_.vezud_format, settings_.vezud_key.data())) heard = Heard{m->ssid, m->password};
    }
    if (!heard) continue;
    // Joined before anyone waiting sees what it heard.
    Join();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      (vuzur ? vuzur_ : vezud_) = std::move(heard);
      changed_.notify_all();
    }
  }
}

std::optional<NewDevicePeer::Heard> NewDevicePeer::Vuzur() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return vuzur_;
}

std::optional<NewDevicePeer::Heard> NewDevicePeer::Vezud() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return vezud_;
}

size_t NewDevicePeer::VuzurDatagrams() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return vuzur_count_;
}

size_t NewDevicePeer::VezudDatagrams() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return vezud_count_;
}

bool NewDevicePeer::AwaitVuzur(std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // Returns true at once if the stream is already decoded, and false when the limit passes first.
  return changed_.wait_for(lock, limit, [this] { return vuzur_.has_value(); });
}

bool NewDevicePeer::AwaitVezud(std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, limit, [this] { return vezud_.has_value(); });
}

std::vector<voice_rx::Payload> NewDevicePeer::HearWav(const std::string& path) {
  qvt::fixtures::Wav wav;
  // Only mono recordings are heard; unreadable or multi-channel files give no payloads.
  if (!qvt::fixtures::ReadWav(path, &wav) || wav.channels != 1) return {};
  voice_rx::ListenSettings listener;
  listener.sample_rate = wav.sample_rate;
  const auto table = voice_rx::ScreenTable();
  listener.freqs = table;
  return voice_rx::Listen(wav.samples.data(), wav.samples.size(), listener);
}

void NewDevicePeer::Join() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The flag makes repeated Join calls do nothing; it is set under the lock, and the answer is
    // published after the lock is released.
    if (joined_) return;
    joined_ = true;
  }
  SearchResponderPeer::Device device = settings_.device;
  // A copy of the configured device with smart_connect forced to 1.
  device.smart_connect = 1;
  if (settings_.shared_responder) {
    settings_.shared_responder->AddAnswer(SearchResponderPeer::EncodeAnswer(device));
  } else {
    responder_.SetAnswers({SearchResponderPeer::EncodeAnswer(device)});
  }
}

bool NewDevicePeer::Joined() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return joined_;
}

}  // namespace peers
