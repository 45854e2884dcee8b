/*
 * Plays a WVR connection with no transport. Start and Stop set a started flag and count their
 * calls before running the base's versions. Stream, sound and talk calls are recorded as MediaCall
 * entries and report success. Commands sent while started are queued. The test reads the queue
 * with Pending and answers it oldest first with AnswerNext, which hands the command's id, param
 * and the answer to the base's DispatchAnswer. Login results are kept in arrival order.
 */
#include "testing/fakes/fake_nas_link.h"

namespace fakes {

FakeNasLink::FakeNasLink(const loginInfo* login, qvt::Clock* clock) : CAPNas(login, clock) {}

// This call goes through FakeNasLink::Stop, so stops() counts the destructor's stop as well.
FakeNasLink::~FakeNasLink() { Stop(); }

int FakeNasLink::Start() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    started_ = true;
    ++starts_;
  }
  return CAPNas::Start();
}

int FakeNasLink::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    started_ = false;
    ++stops_;
  }
  return CAPNas::Stop();
}

void FakeNasLink::Note(const char* op, int stream_id, int channel, int length) {
  std::lock_guard<std::mutex> lock(mutex_);
  media_calls_.push_back({op, stream_id, channel, length});
}

int FakeNasLink::OpenStream(int streamId, int channel) {
  Note("OpenStream", streamId, channel);
  return 1;
}
int FakeNasLink::CloseStream(int channel) {
  Note("CloseStream", 0, channel);
  return 1;
}
int FakeNasLink::OpenSound(int streamId, int channel) {
  Note("OpenSound", streamId, channel);
  return 1;
}
int FakeNasLink::CloseSound(int channel) {
  Note("CloseSound", 0, channel);
  return 1;
}
int FakeNasLink::OpenTalk(int) { return 1; }
int FakeNasLink::CloseTalk(int) { return 1; }
int FakeNasLink::SendTalkData(int channel, const void* data, int length) {
  // Null or empty talk data is refused with 0 and not recorded.
  if (!data || length <= 0) return 0;
  Note("Talk", 0, channel, length);
  return 1;
}

int FakeNasLink::SendCommand(int commandId, const char* text, int length, int param) {
  if (!text || length < 0) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  // Before Start or after Stop the command is dropped and 0 returned; otherwise the byte count is
  // returned, e.g. 12 for a 12-byte text.
  if (!started_) return 0;
  pending_.push_back({commandId, std::string(text, static_cast<size_t>(length)), param});
  return length;
}

void FakeNasLink::OnLoginResult(int result) {
  std::lock_guard<std::mutex> lock(mutex_);
  login_results_.push_back(result);
}

std::vector<int> FakeNasLink::LoginResults() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return login_results_;
}

std::vector<FakeNasLink::Command> FakeNasLink::Pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {pending_.begin(), pending_.end()};
}

bool FakeNasLink::AnswerNext(const char* answer, Command* answered) {
  Command command;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The command is popped under the lock but dispatched after it is released, so mutex_ is not
    // held while the base handles the answer.
    if (pending_.empty()) return false;
    command = pending_.front();
    pending_.pop_front();
  }
  if (answered) *answered = command;
  DispatchAnswer(command.id, command.param, answer);
  return true;
}

void FakeNasLink::ClearPending() {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.clear();
}

std::vector<FakeNasLink::MediaCall> FakeNasLink::MediaCalls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return media_calls_;
}

int FakeNasLink::starts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return starts_;
}

int FakeNasLink::stops() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stops_;
}

}  // namespace fakes
