// What the provisioning screens share with the sending jobs they start: a
// stop flag, a count of the jobs still running and the sleeper they pause
// on (the screen's clock). A job holds this state and the engines it calls,
// never the screen, so a closed screen goes at once and its jobs stop at
// their next check.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/clock.h"
#include "provisioning/datagram_sink.h"
#include "provisioning/smart_connection.h"
#include "provisioning/voice_player.h"
#include "provisioning/vuzur_sender.h"

namespace qvt {

class ProvisioningJobs : public std::enable_shared_from_this<ProvisioningJobs> {
 public:
  explicit ProvisioningJobs(Clock& clock) : clock_(clock) {}

  // Starts `job` on a thread of its own that keeps this state alive.
  void Launch(std::function<void(ProvisioningJobs&)> job);
  // Sets the flag for good and wakes the sleeping jobs.
  void Stop();
  bool Stopped() const;
  // Pauses on the clock; false (at once) when the flag is or gets set.
  bool Sleep(Duration d);
  int Running() const;
  // Jobs inside Sleep: a test moving a manual clock waits until every
  // running job sleeps again.
  int Sleeping() const;
  // Waits in real time, at most `limit`, until no job runs.
  bool AwaitIdle(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

 private:
  Clock& clock_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stop_ = false;
  int running_ = 0;
  int sleeping_ = 0;
};

// The two sending engines as the wizard's jobs call them. Each returns
// the engine's result; the defaults keep to the engines' limits.
struct WizardEngines {
  // Sound-wave limits: name 1 to 32 bytes, password at most 32.
  static constexpr size_t kSoundMaxName = 32;
  static constexpr size_t kSoundMaxPassword = 32;

  std::function<int(const std::string& ssid, const std::string& pwd)> play_sound;
  std::function<int(const std::string& ssid, const std::string& pwd)> send_vuzur;

  // A VoicePlayer made once (tone table installed) and a vuzur sender on
  // `sink` and `clock`, each behind the limit check.
  static WizardEngines Make(std::shared_ptr<VoicePlayer> player, DatagramSink& sink, Clock& clock,
                            VuzurSettings settings = {});
  // The texts the sound wave can carry, else false (and a log line).
  static bool SoundFits(const std::string& ssid, const std::string& pwd);
  static bool VuzurFits(const std::string& ssid, const std::string& pwd);
};

// One smart-connection sender (vezud: no key, the target six 0xFF bytes,
// second format only) that a screen starts, at once or after a pause on a
// job, and ends. Ending stops a pending start and stops and destroys the
// sender; the destructor ends too.
class SmartConnectionRun {
 public:
  SmartConnectionRun(Clock& clock, VezudOptions options);
  ~SmartConnectionRun();
  SmartConnectionRun(const SmartConnectionRun&) = delete;
  SmartConnectionRun& operator=(const SmartConnectionRun&) = delete;

  // Creates, fills and starts the sender now: 0, or -1 (logged) when the
  // texts do not fit it (ASCII only, name 1 to 32 and password at most 64
  // bytes) or it could not be made or started.
  int StartNow(const std::string& ssid, const std::string& pwd);
  // The same on a job after `delay`, unless ended first.
  void StartAfter(const std::string& ssid, const std::string& pwd, Duration delay);
  void End();
  // 1 while the sender sends (vezudStatus), else 0 or -1.
  int Status() const;
  const std::shared_ptr<ProvisioningJobs>& Jobs() const { return jobs_; }

 private:
  struct Slot;
  static int StartIn(Slot& slot, const ProvisioningJobs* jobs, const std::string& ssid, const std::string& pwd);

  std::shared_ptr<ProvisioningJobs> jobs_;
  std::shared_ptr<Slot> slot_;
};

// The tone table of the onboarding screens: 4000 + 200 x code Hz for codes
// 0 to 18, installed on a new player.
void InstallWizardTones(VoicePlayer& player);

// Spaces and tabs off both ends.
std::string TrimWhitespace(const std::string& text);

}  // namespace qvt
