// A camera connection over no network: requests are queued like a real
// link's, and the sending thread "answers" each one from a script keyed by
// its CGI name, dispatching the answer under the request's code as the LAN
// link does. The protected machinery of the base is opened for tests. It is
// final, as a transport must be: its destructor stops the workers before
// any part of the object goes away.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "sdk/camera/camera_connection.h"

namespace fakes {

class FakeCameraLink final : public CAPCamera {
 public:
  explicit FakeCameraLink(const loginInfo& login, qvt::Clock* clock = nullptr)
      : CAPCamera(login, clock) {}
  ~FakeCameraLink() override { Stop(); }

  int Start() override {
    CAPCamera::Start();
    return Up();
  }
  int StartEx(int reConnect, int lanSearch) override {
    CAPCamera::StartEx(reConnect, lanSearch);
    return Up();
  }
  int Stop() override {
    CAPCamera::Stop();
    CAutoLock lock(StartStopLock());
    {
      std::lock_guard<std::mutex> g(mutex_);
      link_up_ = false;
      ClearRunFlag(CameraWorker::kSendCommand);
    }
    wake_.notify_all();
    StopSendCommandThread();
    InvokeStatus(kStatusOnStop);  // as a link closing its session reports
    return 1;
  }

  // The status a stop reports (not muted).
  static constexpr int kStatusOnStop = 11;

  // The camera's answer to every request of this CGI name.
  void Answer(const std::string& cgi, const std::string& text) {
    std::lock_guard<std::mutex> g(mutex_);
    answers_[cgi] = text;
  }
  std::vector<std::string> Sent() {
    std::lock_guard<std::mutex> g(mutex_);
    return sent_;
  }
  // Waits (at most `limit` of real time) until `count` requests were sent.
  bool AwaitSent(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return sent_changed_.wait_for(lock, limit, [&] { return sent_.size() >= count; });
  }
  int SenderThreadsStarted() {
    std::lock_guard<std::mutex> g(mutex_);
    return sender_threads_;
  }

  // Results the dispatcher handed to the login check and the file transfer.
  void SetCheckUserResult(int result) override { handed.push_back({"check_user", result}); }
  void SetTransmitResult(int result) override { handed.push_back({"transfer", result}); }
  std::vector<std::pair<std::string, int>> handed;

  // Modes of the battery connect threads that ran.
  std::vector<int> BatteryModes() {
    std::lock_guard<std::mutex> g(mutex_);
    return battery_modes_;
  }

  void Dispatch(int code, const std::string& body) {
    DispatchAnswer(code, body.data(), static_cast<int>(body.size()));
  }

  using CAPCamera::BatteryStopped;
  using CAPCamera::InvokeAlarm;
  using CAPCamera::InvokeAudioFrame;
  using CAPCamera::InvokeDeviceLogEntry;
  using CAPCamera::InvokeGetResult;
  using CAPCamera::InvokeP2pMode;
  using CAPCamera::InvokePlaybackFrame;
  using CAPCamera::InvokeRecordEntry;
  using CAPCamera::InvokeSetResult;
  using CAPCamera::InvokeStatus;
  using CAPCamera::InvokeVideoFrame;
  using CAPCamera::JoinBatteryThreads;
  using CAPCamera::QueueCommandElement;
  using CAPCamera::ReadCommandElement;
  using CAPCamera::Running;
  using CAPCamera::SetBatteryStop;
  using CAPCamera::StartSendBatCommandThread;
  using CAPCamera::StartSendCommandThread;
  using CAPCamera::StopSendCommandThread;

 protected:
  int SendCommand(int commandId, const char* text, int length) override {
    {
      std::lock_guard<std::mutex> g(mutex_);
      if (!link_up_) return 0;
    }
    const int queued = QueueCommandElement(static_cast<uint32_t>(commandId), text, length);
    wake_.notify_all();
    return queued;
  }

  void SendCommandProcess() override {
    {
      std::lock_guard<std::mutex> g(mutex_);
      ++sender_threads_;
    }
    auto buffer = std::make_unique<uint8_t[]>(kCameraQueueElementMax);
    while (Running(CameraWorker::kSendCommand)) {
      uint32_t code = 0;
      const int n = ReadCommandElement(&code, buffer.get(), kCameraQueueElementMax);
      if (n <= 0) {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait_for(lock, std::chrono::milliseconds(20), [&] {
          return !Running(CameraWorker::kSendCommand) || CommandQueue().Used() > 0;
        });
        continue;
      }
      const std::string text(reinterpret_cast<const char*>(buffer.get()), static_cast<size_t>(n));
      std::string answer;
      {
        std::lock_guard<std::mutex> g(mutex_);
        sent_.push_back(text);
        const auto it = answers_.find(CgiOf(text));
        if (it != answers_.end()) answer = it->second;
      }
      sent_changed_.notify_all();
      if (!answer.empty()) {
        DispatchAnswer(static_cast<int>(code), answer.c_str(), static_cast<int>(answer.size()));
      }
    }
  }

  void SendBatCommandProcess(int mode) override {
    std::lock_guard<std::mutex> g(mutex_);
    battery_modes_.push_back(mode);
  }

 private:
  int Up() {
    CAutoLock lock(StartStopLock());
    {
      std::lock_guard<std::mutex> g(mutex_);
      link_up_ = true;
    }
    StartSendCommandThread();
    return 1;
  }

  // "GET name.cgi?..." gives "name.cgi".
  static std::string CgiOf(const std::string& request) {
    const size_t start = request.rfind("GET ", 0) == 0 ? 4 : 0;
    return request.substr(start, request.find('?', start) - start);
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable sent_changed_;
  bool link_up_ = false;
  int sender_threads_ = 0;
  std::map<std::string, std::string> answers_;
  std::vector<std::string> sent_;
  std::vector<int> battery_modes_;
};

}  // namespace fakes
