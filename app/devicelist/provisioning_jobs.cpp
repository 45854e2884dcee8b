/*
 * Runs provisioning work on detached threads that share one stop flag and two counters under one
 * mutex, and puts size checks in front of the sending engines. ProvisioningJobs counts a job from
 * Launch until it returns. Its Sleep waits on the clock but returns false once Stop sets the flag.
 * SmartConnectionRun keeps its sender in a Slot it shares with its delayed jobs, so a job still
 * sleeping after the run is gone touches only the Slot and the jobs state.
 */
#include "app/devicelist/provisioning_jobs.h"

#include <algorithm>
#include <array>
#include <thread>
#include <utility>

#include "base/log.h"

namespace qvt {

void ProvisioningJobs::Launch(std::function<void(ProvisioningJobs&)> job) {
  {
    // The job is counted under the lock before its thread exists, so a Running or AwaitIdle call
    // right after Launch already sees it.
    std::lock_guard<std::mutex> lock(mutex_);
    ++running_;
  }
  // The thread holds a shared_ptr from shared_from_this, so this object must already be owned by a
  // shared_ptr, and it lives until the job returns even after its owner is gone.
  std::thread([self = shared_from_this(), job = std::move(job)] {
    job(*self);
    // The count drops and waiters are woken under the lock AwaitIdle waits on, so its wake-up is
    // not lost.
    std::lock_guard<std::mutex> lock(self->mutex_);
    --self->running_;
    self->changed_.notify_all();
  }).detach();
}

void ProvisioningJobs::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The flag is never cleared: after Stop, every later Sleep returns false at once.
  stop_ = true;
  changed_.notify_all();
}

bool ProvisioningJobs::Stopped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stop_;
}

bool ProvisioningJobs::Sleep(Duration d) {
  // The deadline is read before the job counts as sleeping.
  const Clock::TimePoint deadline = clock_.Now() + d;
  std::unique_lock<std::mutex> lock(mutex_);
  // A job that reaches Sleep after Stop returns without counting as sleeping.
  if (stop_) return false;
  ++sleeping_;
  // This is true when the flag woke the wait, so Sleep gives false for a stop and true for a full
  // pause.
  const bool stopped = clock_.WaitUntil(lock, changed_, deadline, [this] { return stop_; });
  --sleeping_;
  return !stopped;
}

int ProvisioningJobs::Sleeping() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sleeping_;
}

int ProvisioningJobs::Running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

bool ProvisioningJobs::AwaitIdle(std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // True when the count reached zero within limit, false on timeout.
  return changed_.wait_for(lock, limit, [this] { return running_ == 0; });
}

bool WizardEngines::SoundFits(const std::string& ssid, const std::string& pwd) {
  // An empty name is rejected, but an empty password passes here, unlike in VuzurFits.
  if (ssid.empty() || ssid.size() > kSoundMaxName || pwd.size() > kSoundMaxPassword) {
    DebugPrint("sound wave: name of %zu and password of %zu bytes do not fit the signal; not played", ssid.size(),
               pwd.size());
    return false;
  }
  return true;
}

bool WizardEngines::VuzurFits(const std::string& ssid, const std::string& pwd) {
  if (ssid.empty() || ssid.size() > kVuzurMaxSsid || pwd.empty() || pwd.size() > kVuzurMaxPassword) {
    DebugPrint("vuzur: name of %zu and password of %zu bytes do not fit the frame; not sent", ssid.size(),
               pwd.size());
    return false;
  }
  return true;
}

WizardEngines WizardEngines::Make(std::shared_ptr<VoicePlayer> player, DatagramSink& sink, Clock& clock,
                                  VuzurSettings settings) {
  WizardEngines engines;
  engines.play_sound = [player = std::move(player)](const std::string& ssid, const std::string& pwd) {
    // A missing player gives -1, the same value as texts that do not fit.
    if (!player || !SoundFits(ssid, pwd)) return -1;
    return player->playSSIDWiFi(ssid, pwd, 1, 1000);
  };
  // The one sender made here is shared by every copy of send_vuzur.
  auto sender = std::make_shared<VuzurSender>(sink, clock, settings);
  engines.send_vuzur = [sender](const std::string& ssid, const std::string& pwd) {
    static constexpr char kKey[] = "vkdrobqenu49273658";
    if (!VuzurFits(ssid, pwd)) return -1;
    // The key length is sizeof minus one, which leaves out the terminating null.
    return sender->Send(reinterpret_cast<const uint8_t*>(ssid.data()), static_cast<int>(ssid.size()),
                        reinterpret_cast<const uint8_t*>(pwd.data()), static_cast<int>(pwd.size()),
                        reinterpret_cast<const uint8_t*>(kKey), static_cast<int>(sizeof(kKey) - 1), 0, 0);
  };
  return engines;
}

struct SmartConnectionRun::Slot {
  VezudOptions options;
  std::mutex mutex;
  VezudContext* context = nullptr;
  // A sender still held when the last owner of the Slot goes is destroyed here.
  ~Slot() { vezudDestroy(context); }
};

SmartConnectionRun::SmartConnectionRun(Clock& clock, VezudOptions options)
    : jobs_(std::make_shared<ProvisioningJobs>(clock)), slot_(std::make_shared<Slot>()) {
  slot_->options = options;
  // Options that have no clock get the run's clock.
  if (!slot_->options.clock) slot_->options.clock = &clock;
}

SmartConnectionRun::~SmartConnectionRun() { End(); }

namespace {
bool IsAscii(const std::string& text) {
  // True for empty text; otherwise every byte must be below 0x80.
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}
}  // namespace

int SmartConnectionRun::StartIn(Slot& slot, const ProvisioningJobs* jobs, const std::string& ssid,
                                const std::string& pwd) {
  // The texts are checked before the lock is taken, so rejected texts never wait on an End in
  // progress.
  if (!IsAscii(ssid) || !IsAscii(pwd) || ssid.empty() || ssid.size() > kVezudMaxSsid ||
      pwd.size() > kVezudMaxPassword) {
    DebugPrint("smart connection: name of %zu and password of %zu bytes do not fit the stream; not sent",
               ssid.size(), pwd.size());
    return -1;
  }
  static constexpr uint8_t kTarget[kVezudTargetSize] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // Under the slot lock, either End later takes the new sender and destroys it, or this check sees
  // the flag End set first and makes nothing, so no sender made by a job outlives End.
  std::lock_guard<std::mutex> lock(slot.mutex);
  // Ended while the job slept: nothing is made.
  if (jobs && jobs->Stopped()) return -1;
  VezudContext* context = vezudNewWithOptions(nullptr, 0, kTarget, kVezudFormat2, slot.options);
  if (!context) {
    DebugPrint("OnSend vezudNew fail");
    return -1;
  }
  vezudPut(context, VEZUD_PUT_SSID, ssid.data(), static_cast<int>(ssid.size()));
  vezudPut(context, VEZUD_PUT_PASSWORD, pwd.data(), static_cast<int>(pwd.size()));
  if (vezudStart(context) != 0) {
    DebugPrint("smart connection: the sender did not start");
    vezudDestroy(context);
    return -1;
  }
  // The new sender replaces the slot's, and a sender from an earlier start is destroyed.
  vezudDestroy(std::exchange(slot.context, context));
  return 0;
}

int SmartConnectionRun::StartNow(const std::string& ssid, const std::string& pwd) {
  // No jobs are passed, so a start made now is not held back by the stop flag, even after End.
  return StartIn(*slot_, nullptr, ssid, pwd);
}

void SmartConnectionRun::StartAfter(const std::string& ssid, const std::string& pwd, Duration delay) {
  jobs_->Launch([slot = slot_, ssid, pwd, delay](ProvisioningJobs& jobs) {
    // A false Sleep means End ran during the pause, so nothing starts.
    if (!jobs.Sleep(delay)) return;
    StartIn(*slot, &jobs, ssid, pwd);
  });
}

void SmartConnectionRun::End() {
  // The flag is set first, so a job that is waking or waiting for the slot lock makes no sender.
  jobs_->Stop();
  VezudContext* context = nullptr;
  {
    std::lock_guard<std::mutex> lock(slot_->mutex);
    // The sender is taken out under the lock, then stopped and destroyed outside it.
    context = std::exchange(slot_->context, nullptr);
  }
  if (context) {
    vezudStop(context);
    vezudDestroy(context);
  }
}

int SmartConnectionRun::Status() const {
  std::lock_guard<std::mutex> lock(slot_->mutex);
  // 0 while no sender is held.
  return slot_->context ? vezudStatus(slot_->context) : 0;
}

void InstallWizardTones(VoicePlayer& player) {
  std::array<int32_t, 19> freqs{};
  // Code 0 gives 4000 Hz and code 18 gives 4000 + 3600 = 7600 Hz.
  for (size_t code = 0; code < freqs.size(); ++code) freqs[code] = 4000 + 200 * static_cast<int32_t>(code);
  player.setFreqs(freqs.data(), static_cast<int32_t>(freqs.size()));
}

std::string TrimWhitespace(const std::string& text) {
  static constexpr const char* kSpace = " \t";
  const size_t first = text.find_first_not_of(kSpace);
  // Text made only of spaces and tabs gives empty text.
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(kSpace);
  // For "  ab\t", first is 2 and last is 3, so substr(2, 2) gives "ab".
  return text.substr(first, last - first + 1);
}

}  // namespace qvt
