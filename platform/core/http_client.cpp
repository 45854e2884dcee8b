/*
 * Runs HTTP requests asynchronously on libcurl: Send checks a request, turns it into a Transfer
 * and queues it under State's mutex, and one worker thread per client moves queued transfers into
 * a curl multi handle, drives them and posts each result back to the request's main loop. Every
 * request has an Entry in State::live from Send until its completion, cancellation or time-out,
 * and a result only reaches its completion while that entry is still there, so it runs at most
 * once. Time-outs are loop timers that abandon the transfer and finish the request with kTimedOut.
 * curl_multi_wakeup interrupts the worker's poll whenever the queues or the stopping flag change.
 */
#include "platform/core/http_client.h"

#include "base/thread.h"

#include <curl/curl.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace qvt {

namespace {

// curl_global_init must run before any other curl call and only once in the process, so every
// client goes through one flag.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

HttpResponse Failure(HttpResponse::Outcome outcome, std::string error) {
  HttpResponse response;
  response.outcome = outcome;
  response.error = std::move(error);
  return response;
}

}  // namespace

// One transfer on the worker thread.
struct Transfer {
  // Links the transfer back to its live entry; the worker posts results by this id.
  HttpClient::RequestId id = 0;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  // CURLOPT_POSTFIELDS points into this string without copying it.
  std::string body;  // kept while curl may read it
  std::string answer;
  // From HttpSettings::max_answer_bytes; TakeAnswer refuses to grow `answer` past it.
  size_t limit = 0;
  // Tells the worker that a write error came from the size limit, so the failure names the limit
  // rather than curl's generic message.
  bool too_long = false;
  char error[CURL_ERROR_SIZE] = {};

  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    if (headers) curl_slist_free_all(headers);
  }
};

namespace {

// Appends each chunk curl receives to the answer. The test compares against the room left rather
// than adding n to the size, so it cannot overflow; with a limit of 1048576 and 1048000 bytes
// held, a 1000-byte chunk exceeds the 576 left and ends the transfer.
size_t TakeAnswer(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (n > transfer->limit - transfer->answer.size()) {
    transfer->too_long = true;
    return 0;  // ends the transfer with a write error
  }
  transfer->answer.append(data, n);
  return n;
}

// Nothing when the request cannot be made into a transfer.
std::unique_ptr<Transfer> MakeTransfer(HttpClient::RequestId id, HttpRequest& request, size_t limit,
                                       std::string* error) {
  // Every check below returns before a curl handle exists or frees what exists through ~Transfer.
  auto transfer = std::make_unique<Transfer>();
  transfer->id = id;
  transfer->limit = limit;
  if (request.method.empty() || HasLineBreak(request.method) || request.method.find(' ') != std::string::npos) {
    *error = "bad method";
    return nullptr;
  }
  for (const auto& [name, value] : request.headers) {
    // A line break would let a value add headers of its own.
    if (name.empty() || HasLineBreak(name) || HasLineBreak(value) || name.find(':') != std::string::npos) {
      *error = "bad header";
      return nullptr;
    }
    transfer->headers = curl_slist_append(transfer->headers, (name + ": " + value).c_str());
  }
  // No "Expect: 100-continue" pause before a body.
  transfer->headers = curl_slist_append(transfer->headers, "Expect:");
  transfer->easy = curl_easy_init();
  if (!transfer->easy || !transfer->headers) {
    *error = "out of memory";
    return nullptr;
  }
  CURL* easy = transfer->easy;
  bool ok = curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str()) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
  // The URL's host and nothing else: no proxy from the environment.
  ok = ok && curl_easy_setopt(easy, CURLOPT_PROXY, "") == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &TakeAnswer) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get()) == CURLE_OK;
  ok = ok && curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error) == CURLE_OK;
  // Lets the worker find the Transfer from the finished easy handle it gets back from
  // curl_multi_info_read.
  ok = ok && curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get()) == CURLE_OK;
  if (request.body) {
    // Moved out of the caller's request, which Send owns by value, so the bytes live as long as
    // the transfer.
    transfer->body = std::move(*request.body);
    ok = ok && curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                                static_cast<curl_off_t>(transfer->body.size())) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->body.data()) == CURLE_OK;
    // The body goes with whatever method was asked for (a DELETE too).
    ok = ok && curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str()) == CURLE_OK;
  } else if (request.method == "GET") {
    ok = ok && curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK;
  } else if (request.method == "HEAD") {
    ok = ok && curl_easy_setopt(easy, CURLOPT_NOBODY, 1L) == CURLE_OK;
  } else {
    ok = ok && curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str()) == CURLE_OK;
  }
  if (!ok) {
    *error = "the request cannot be made";
    return nullptr;
  }
  return transfer;
}

}  // namespace

// Shared by the client, the worker thread, queued completions and timers; completions hold it
// strongly and timers weakly, so a queued completion can still reach it.
struct HttpClient::State : std::enable_shared_from_this<HttpClient::State> {
  struct Entry {
    Completion done;
    // Invalidated when the request finishes or is cancelled, so a late timer does nothing.
    Timer timeout;
    MainLoop* loop = nullptr;  // where the completion runs
  };

  CURLM* multi = nullptr;
  std::thread worker;

  mutable std::mutex mutex;  // everything below
  std::map<RequestId, Entry> live;
  RequestId next_id = 1;
  // Transfers made by Send and not yet taken by the worker; only the worker touches curl handles
  // after this queue.
  std::vector<std::unique_ptr<Transfer>> to_add;
  // Ids whose transfers the worker must drop without a result.
  std::vector<RequestId> to_abandon;
  bool stopping = false;

  // On the loop: the request's one completion, unless it was cancelled or
  // already completed.
  void Finish(RequestId id, const HttpResponse& response) {
    // The entry is moved out under the lock and called after it, so a completion may call Send or
    // Cancel on this client without deadlocking on the mutex.
    Entry entry;
    {
      std::lock_guard<std::mutex> lock(mutex);
      auto it = live.find(id);
      if (it == live.end()) return;
      entry = std::move(it->second);
      live.erase(it);
    }
    entry.timeout.Invalidate();
    if (entry.done) entry.done(response);
  }

  void Abandon(RequestId id) {
    std::lock_guard<std::mutex> lock(mutex);
    to_abandon.push_back(id);
    curl_multi_wakeup(multi);
  }

  void Post(RequestId id, HttpResponse response) {
    MainLoop* loop = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex);
      auto it = live.find(id);
      if (it == live.end()) return;  // cancelled or timed out already
      loop = it->second.loop;
    }
    // The lambda holds a strong reference so State outlives the client until the queued completion
    // has run.
    loop->RunAsync([self = shared_from_this(), id, response = std::move(response)] { self->Finish(id, response); });
  }

  void Run() {
    std::vector<std::unique_ptr<Transfer>> running;
    for (;;) {
      std::vector<std::unique_ptr<Transfer>> added;
      std::vector<RequestId> abandoned;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopping) break;
        // Both queues are swapped out whole so the lock is held only briefly and curl is driven
        // without it.
        added.swap(to_add);
        abandoned.swap(to_abandon);
      }
      for (auto& transfer : added) {
        if (curl_multi_add_handle(multi, transfer->easy) != CURLM_OK) {
          Post(transfer->id, Failure(HttpResponse::Outcome::kFailed, "the request cannot be started"));
          continue;
        }
        running.push_back(std::move(transfer));
      }
      // Removals come after additions so a transfer added and abandoned in the same round, as a
      // time-out can do, is already in `running` and gets removed.
      for (RequestId id : abandoned) {
        auto it = std::find_if(running.begin(), running.end(), [id](const auto& t) { return t->id == id; });
        if (it == running.end()) continue;
        curl_multi_remove_handle(multi, (*it)->easy);
        // Erasing destroys the Transfer, which frees its easy handle after it has left the multi
        // handle.
        running.erase(it);
      }

      int still_running = 0;
      curl_multi_perform(multi, &still_running);
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        Transfer* transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        HttpResponse response;
        if (message->data.result == CURLE_OK) {
          long status = 0;
          curl_easy_getinfo(message->easy_handle, CURLINFO_RESPONSE_CODE, &status);
          response.outcome = HttpResponse::Outcome::kAnswered;
          response.status = static_cast<int>(status);
          response.body = std::move(transfer->answer);
        } else if (transfer->too_long) {
          response = Failure(HttpResponse::Outcome::kFailed,
                             "the answer is longer than " + std::to_string(transfer->limit) + " bytes");
        } else {
          response = Failure(HttpResponse::Outcome::kFailed,
                             transfer->error[0] ? transfer->error : curl_easy_strerror(message->data.result));
        }
        // Read before erase_if, which destroys the Transfer.
        const RequestId id = transfer->id;
        curl_multi_remove_handle(multi, message->easy_handle);
        std::erase_if(running, [transfer](const auto& t) { return t.get() == transfer; });
        Post(id, std::move(response));
      }
      // Sleeps up to one second or until curl_multi_wakeup, whichever comes first.
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Handles leave the multi handle here; `running` then frees them as Run returns.
    for (auto& transfer : running) curl_multi_remove_handle(multi, transfer->easy);
  }
};

HttpClient::HttpClient(HttpSettings settings, MainLoop* loop)
    : settings_(settings), loop_(loop), state_(std::make_shared<State>()) {
  InitCurlOnce();
  state_->multi = curl_multi_init();
  // The thread gets a raw pointer; the destructor joins it before State can go away.
  state_->worker = std::thread([state = state_.get()] {
    NameThisThread("http-client");
    state->Run();
  });
}

HttpClient::~HttpClient() {
  // Empties `live` first, so any result the worker still posts finds no entry and no completion
  // runs.
  CancelAll();
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stopping = true;
    curl_multi_wakeup(state_->multi);
  }
  state_->worker.join();
  // Transfers the worker never took are freed before the multi handle is cleaned up.
  state_->to_add.clear();
  curl_multi_cleanup(state_->multi);
  state_->multi = nullptr;
}

HttpClient& HttpClient::Shared() {
  // Never deleted, so its worker keeps running until the process exits.
  static HttpClient* client = new HttpClient();  // lives for the process
  return *client;
}

HttpClient::RequestId HttpClient::Send(HttpRequest request, Completion done) {
  std::string error;
  RequestId id;
  // The loop is chosen once, when the request is sent, and every later step of this request uses
  // it.
  MainLoop& loop = Loop();
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    id = state_->next_id++;
    // Registered before the transfer is made, because Post only delivers to a live entry; this way
    // even a malformed request gets its failure completion.
    State::Entry& entry = state_->live[id];
    entry.done = std::move(done);
    entry.loop = &loop;
  }
  std::unique_ptr<Transfer> transfer = MakeTransfer(id, request, settings_.max_answer_bytes, &error);
  if (!transfer) {
    state_->Post(id, Failure(HttpResponse::Outcome::kFailed, error));
    return id;
  }
  std::weak_ptr<State> weak = state_;
  // Weak so that a pending timer does not keep State alive after the client is gone.
  Timer timeout = loop.PerformAfter(settings_.timeout, [weak, id] {
    std::shared_ptr<State> state = weak.lock();
    if (!state) return;
    state->Abandon(id);
    state->Finish(id, Failure(HttpResponse::Outcome::kTimedOut, "timed out"));
  });
  std::lock_guard<std::mutex> lock(state_->mutex);
  auto it = state_->live.find(id);
  if (it == state_->live.end()) {
    // Cancelled before it started.
    timeout.Invalidate();
    return id;
  }
  // Stored only now because Cancel may have removed the entry while the timer was being set up
  // without the lock.
  it->second.timeout = timeout;
  state_->to_add.push_back(std::move(transfer));
  curl_multi_wakeup(state_->multi);
  return id;
}

void HttpClient::Cancel(RequestId id) {
  Timer timeout;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto it = state_->live.find(id);
    if (it == state_->live.end()) return;
    timeout = it->second.timeout;
    state_->live.erase(it);
    // Not yet handed to the worker: it never starts.
    std::erase_if(state_->to_add, [id](const auto& t) { return t->id == id; });
    // Also queued when the transfer was still in to_add; the worker then simply finds no matching
    // transfer.
    state_->to_abandon.push_back(id);
    curl_multi_wakeup(state_->multi);
  }
  timeout.Invalidate();
}

void HttpClient::CancelAll() {
  std::vector<RequestId> ids;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Ids are copied first because Cancel takes the same lock.
    for (const auto& [id, entry] : state_->live) ids.push_back(id);
  }
  for (RequestId id : ids) Cancel(id);
}

size_t HttpClient::Pending() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->live.size();
}

}  // namespace qvt
