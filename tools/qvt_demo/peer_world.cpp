/*
 * Runs a peer program as a child process and talks to it line by line: commands go to its standard
 * input, and answers come back on its standard output as lines starting with '@', a kind word and
 * an optional JSON body. Start spawns the child and waits for a "ready" answer, whose body it
 * keeps; Ask sends one command and returns the next answer's body unless its kind is "error". Quit
 * asks the child to leave and reaps it, falling back to Kill. NextAnswer and ReadLine share
 * buffered_, so bytes read past one line stay there for the next call.
 */
#include "tools/qvt_demo/peer_world.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

extern char** environ;

namespace qvt::demo {

namespace {

using Clock = std::chrono::steady_clock;

// Clamps at zero so a passed deadline makes poll return at once instead of getting a negative
// timeout, which poll treats as waiting forever.
int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

// Destruction terminates a child that is still running.
PeerWorld::~PeerWorld() { Kill(); }

bool PeerWorld::Start(const std::filesystem::path& program, const std::vector<std::string>& args,
                      int limit_ms, std::string* error) {
  // Both pipes are close-on-exec; the dup2 file actions give the child its own copies on standard
  // input and output, so the other pipe ends are not kept open in it.
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) {
    *error = "no pipe";
    return false;
  }
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    *error = "no pipe";
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  const std::string path = program.string();
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const int spawned = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends so that from_child_ reaches end of file once the child
  // exits.
  close(in[0]);
  close(out[1]);
  to_child_ = in[1];
  from_child_ = out[0];
  if (spawned != 0) {
    pid_ = -1;
    *error = "cannot run " + path;
    return false;
  }
  std::string kind;
  nlohmann::json body;
  // The first answer must arrive within limit_ms and be of kind "ready"; any other kind fails with
  // the body's "error" text or with the kind named.
  if (!NextAnswer(limit_ms, &kind, &body)) {
    *error = path + " did not get ready";
    return false;
  }
  if (kind != "ready") {
    *error = body.value("error", "it answered " + kind);
    return false;
  }
  ready_ = std::move(body);
  return true;
}

std::optional<nlohmann::json> PeerWorld::Ask(const std::string& command, int limit_ms, std::string* error) {
  std::string ignored;
  // Quit calls this without an error string; a local one then takes the message.
  if (!error) error = &ignored;
  if (to_child_ < 0) {
    *error = "the world is not running";
    return std::nullopt;
  }
  const std::string line = command + "\n";
  if (write(to_child_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    *error = "the world does not listen";
    return std::nullopt;
  }
  std::string kind;
  nlohmann::json body;
  if (!NextAnswer(limit_ms, &kind, &body)) {
    *error = "no answer from the world";
    return std::nullopt;
  }
  if (kind == "error") {
    *error = body.value("error", "refused");
    return std::nullopt;
  }
  return body;
}

bool PeerWorld::Quit(int limit_ms) {
  if (pid_ <= 0) return false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
  bool said_bye = false;
  // The reply only counts toward the return value; the input pipe is closed either way, so a child
  // that missed the command sees end of file.
  if (Ask("quit", limit_ms)) said_bye = true;
  close(to_child_);
  to_child_ = -1;
  int status = 0;
  // Checks every 10 ms without blocking so the wait keeps to limit_ms, counted from before the
  // quit command; past it the child is terminated and false returned.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (RemainingMs(deadline) == 0) {
      Kill();
      return false;
    }
    usleep(10 * 1000);
  }
  pid_ = -1;
  // True only when the child answered the quit and then exited normally with status 0.
  return said_bye && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool PeerWorld::NextAnswer(int limit_ms, std::string* kind, nlohmann::json* body) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
  std::string line;
  while (ReadLine(RemainingMs(deadline), &line)) {
    // Lines not starting with '@' are the child's other output and are skipped; "@pong {"a":1}"
    // gives kind "pong" with that object, and "@pong" alone an empty object.
    if (line.empty() || line[0] != '@') continue;
    const size_t space = line.find(' ');
    *kind = line.substr(1, space == std::string::npos ? std::string::npos : space - 1);
    *body = space == std::string::npos
                ? nlohmann::json::object()
                : nlohmann::json::parse(line.substr(space + 1), nullptr, /*allow_exceptions=*/false);
    // A body that is not valid JSON drops the line, and reading goes on within the same deadline.
    if (body->is_discarded()) continue;
    return true;
  }
  return false;
}

bool PeerWorld::ReadLine(int limit_ms, std::string* line) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
  for (;;) {
    // A line already buffered is returned without touching the pipe.
    const size_t end = buffered_.find('\n');
    if (end != std::string::npos) {
      *line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return true;
    }
    pollfd p{from_child_, POLLIN, 0};
    // Fails on timeout, a released descriptor or a poll error; the n <= 0 test below covers end of
    // file after the child has exited.
    if (from_child_ < 0 || poll(&p, 1, RemainingMs(deadline)) != 1) return false;
    char chunk[4096];
    const ssize_t n = read(from_child_, chunk, sizeof(chunk));
    if (n <= 0) return false;
    buffered_.append(chunk, static_cast<size_t>(n));
  }
}

void PeerWorld::Kill() {
  // The input is closed before the signal, waitpid then blocks until the child is gone, and the
  // output end is closed last.
  if (to_child_ >= 0) close(to_child_);
  to_child_ = -1;
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  if (from_child_ >= 0) close(from_child_);
  from_child_ = -1;
}

}  // namespace qvt::demo
