#include "sdk/common/lan_link.h"

#include <memory>

#include "base/log.h"
#include "base/util.h"

namespace {

// The login record's address, copied for one connect: a connect writes the
// resolved address back into its host text, and several threads connect.
struct HostText {
  char text[64];
  explicit HostText(const loginInfo& login) { SafeStrCpy(text, login.szIp, sizeof(text)); }
};

}  // namespace

int OpenLanStream(CTcpStreamClient& stream, const loginInfo& login, const char* request, int length) {
  HostText host(login);
  if (stream.Connect(host.text, sizeof(host.text), login.nPort) != 1 || stream.Send(request, length) != length) {
    stream.Close();
    return 0;
  }
  return 1;
}

LanCommandSender::LanCommandSender(LinkConnection& link, int worker, qvt::Clock* clock, size_t answer_limit,
                                   size_t answer_keep)
    : link_(link), worker_(worker), answer_limit_(answer_limit), answer_keep_(answer_keep), http_(clock) {}

void LanCommandSender::Run(Dispatch dispatch, void* context) {
  auto header = std::make_unique<char[]>(kHeaderBytes);
  auto request = std::make_unique<uint8_t[]>(static_cast<size_t>(link_.Commands().ElementMax()));
  std::vector<char> body;
  body.reserve(answer_keep_);
  while (link_.Running(worker_)) {
    LinkCommandQueue::Element command;
    const int n = link_.Commands().Read(&command, request.get(), static_cast<size_t>(link_.Commands().ElementMax()));
    if (n == 0) {
      link_.WaitForCommand(worker_, kIdleWait);
      continue;
    }
    if (n < 0) continue;  // the queue was out of step and has been cleared
    if (!BeginExchange()) break;
    const int answer = Exchange(request.get(), n, header.get(), &body);
    EndExchange();
    // Matched by position: the answer read right after a request is its.
    if (answer > 0) dispatch(context, command, body.data(), answer);
    if (body.capacity() > answer_keep_) {
      // A large answer does not keep its memory.
      std::vector<char>().swap(body);
      body.reserve(answer_keep_);
    }
  }
  http_.Close();
}

int LanCommandSender::Exchange(const uint8_t* request, int length, char* header, std::vector<char>* body) {
  http_.Close();
  const loginInfo& login = link_.Login();
  HostText host(login);
  if (http_.Connect(host.text, sizeof(host.text), login.nPort) != 1) {
    // The command is dropped; its caller hears nothing.
    http_.Close();
    DebugPrint("LAN link: device %s:%d not reached; command dropped", login.szIp, login.nPort);
    link_.WaitForCommand(worker_, kIdleWait);
    return 0;
  }
  int answer = 0;
  if (http_.Send(request, length) == length) {
    answer = http_.ReadResponse(header, kHeaderBytes, body, answer_limit_);
  }
  http_.Close();
  return answer > 0 ? answer : 0;
}

bool LanCommandSender::BeginExchange() {
  std::lock_guard<std::mutex> lock(exchange_mutex_);
  if (!link_.Running(worker_)) return false;
  exchanging_ = true;
  return true;
}

void LanCommandSender::EndExchange() {
  {
    std::lock_guard<std::mutex> lock(exchange_mutex_);
    exchanging_ = false;
  }
  exchange_cv_.notify_all();
}

void LanCommandSender::Stop() {
  {
    std::lock_guard<std::mutex> lock(exchange_mutex_);
    link_.RequestStop(worker_);
  }
  // A close that lands before the exchange's connect has begun is not seen
  // by it, so close until the exchange has ended.
  std::unique_lock<std::mutex> lock(exchange_mutex_);
  while (exchanging_) {
    lock.unlock();
    http_.Close();
    lock.lock();
    exchange_cv_.wait_for(lock, std::chrono::milliseconds(5), [&] { return !exchanging_; });
  }
  lock.unlock();
  http_.Close();
  link_.StopWorker(worker_);
}
