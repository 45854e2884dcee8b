// What both clients' LAN links share: every queued command goes out as one
// HTTP exchange on a connection of its own to the device of the login
// record, its answer handed back under the code it was queued with; and
// each media stream is a TCP stream connection opened with one request.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "sdk/common/http_client.h"
#include "sdk/common/link_connection.h"
#include "sdk/common/tcp_stream_client.h"

// Connects `stream` to the device of `login` and sends `request`: 1, or 0
// with the stream closed again.
int OpenLanStream(CTcpStreamClient& stream, const loginInfo& login, const char* request, int length);

class LanCommandSender {
 public:
  // The answer to one command: the element it was queued as, and its body
  // (`length` bytes and a NUL).
  using Dispatch = void (*)(void* context, const LinkCommandQueue::Element& command, const char* body,
                            int length);

  // Runs as `worker` of `link`. An answer body larger than `answer_limit`
  // bytes is dropped; answers up to `answer_keep` keep their buffer between
  // exchanges.
  LanCommandSender(LinkConnection& link, int worker, qvt::Clock* clock, size_t answer_limit,
                   size_t answer_keep);

  // The worker's body: one exchange per queued command while the worker
  // runs. A command whose device cannot be reached is dropped after a rest.
  void Run(Dispatch dispatch, void* context);
  // Ends the exchange in progress (none begins afterwards) and joins the
  // worker.
  void Stop();

  static constexpr auto kIdleWait = std::chrono::milliseconds(100);
  static constexpr size_t kHeaderBytes = 128000;

 private:
  // Marks an exchange, and only while the worker runs, so Stop can end the
  // one in progress and no other starts.
  bool BeginExchange();
  void EndExchange();
  // One exchange: the body length (> 0) when an answer with a body came.
  int Exchange(const uint8_t* request, int length, char* header, std::vector<char>* body);

  LinkConnection& link_;
  const int worker_;
  const size_t answer_limit_;
  const size_t answer_keep_;
  CHttpClient http_;
  std::mutex exchange_mutex_;
  std::condition_variable exchange_cv_;
  bool exchanging_ = false;
};
