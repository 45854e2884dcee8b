// The demo's world of simulated devices and servers (tools/qvt_demo_peers),
// run as a child process: the app side sends it one command per line and
// reads its "@kind {json}" answers. The child ends with the app: it stops on
// "quit" or when its input closes, and the destructor kills what is left.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qvt::demo {

class PeerWorld {
 public:
  PeerWorld() = default;
  ~PeerWorld();
  PeerWorld(const PeerWorld&) = delete;
  PeerWorld& operator=(const PeerWorld&) = delete;

  // Starts the program and waits for its "@ready" answer (whose JSON is
  // then ready()). False with the reason.
  bool Start(const std::filesystem::path& program, const std::vector<std::string>& args, int limit_ms,
             std::string* error);
  const nlohmann::json& ready() const { return ready_; }

  // Sends a command and waits for its answer; nothing when none came in
  // time or the answer was "@error" (its reason then in *error).
  std::optional<nlohmann::json> Ask(const std::string& command, int limit_ms = 5000,
                                    std::string* error = nullptr);

  // "quit", the "@bye", and the child's exit; true when it ended cleanly.
  bool Quit(int limit_ms = 5000);

 private:
  // The next "@" line as (kind, body); other lines are skipped.
  bool NextAnswer(int limit_ms, std::string* kind, nlohmann::json* body);
  bool ReadLine(int limit_ms, std::string* line);
  void Kill();

  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string buffered_;
  nlohmann::json ready_;
};

}  // namespace qvt::demo
