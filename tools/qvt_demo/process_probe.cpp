/*
 * Measures what the process holds. Memory and threads are read from /proc/self, and the client
 * libraries' tables are checked slot by slot for entries still in use. Two TakeThreadCensus
 * snapshots are meant to be compared through Beyond. A census taken at launch and one taken after
 * shutdown then name only the threads that were added in between.
 */
#include "tools/qvt_demo/process_probe.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "p2p/engine.h"
#include "sdk/camera/camera_client.h"
#include "sdk/media/player_api.h"
#include "sdk/wvr/nas_api.h"

namespace qvt::demo {

// Scans /proc/self/status for the line that starts with "VmRSS:" and takes the number after it,
// which the kernel gives in kB. For example, "VmRSS:   2048 kB" reads 2048 and returns 2097152.
// The first matching line decides the result.
uint64_t ResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      std::istringstream fields(line.substr(6));
      uint64_t kib = 0;
      fields >> kib;
      return kib * 1024;
    }
  }
  return 0;
}

ThreadCensus TakeThreadCensus() {
  ThreadCensus census;
  std::error_code error;
  // With the error_code overload, an unreadable task folder gives an empty census rather than an
  // exception.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    // A thread that ended while we looked has no name left to read.
    if (!std::getline(comm, name)) continue;
    ++census.by_name[name];
    ++census.total;
  }
  return census;
}

std::vector<std::string> ThreadCensus::Beyond(const ThreadCensus& before,
                                              const std::vector<std::string>& allowed) const {
  std::vector<std::string> extra;
  for (const auto& [name, count] : by_name) {
    if (std::find(allowed.begin(), allowed.end(), name) != allowed.end()) continue;
    const auto was = before.by_name.find(name);
    // Only growth is reported. A name with 3 threads now and 1 before gives "name x 2". Names that
    // shrank, and names found only in `before`, produce nothing.
    const int more = count - (was == before.by_name.end() ? 0 : was->second);
    if (more > 0) extra.push_back(name + " x " + std::to_string(more));
  }
  return extra;
}

ClientSlots CountClientSlotsInUse() {
  constexpr int kEmptySlot = -3;
  ClientSlots slots;
  for (int i = 0; i < kCameraInstanceMax; ++i) {
    // Any answer other than -3 marks the slot as taken. The comparison's bool adds 0 or 1.
    slots.cameras += device_net_work_setSearchRecordCallback(i, nullptr, nullptr) != kEmptySlot;
  }
  for (int i = 0; i < kNasInstanceMax; ++i) {
    slots.recorders += nas_net_work_setSearchRecordCallback(i, nullptr, nullptr) != kEmptySlot;
  }
  for (int i = 0; i < kMaxPlayInstances; ++i) {
    slots.players += x_player_setPCMCallback(i, nullptr, nullptr) != kEmptySlot;
  }
  slots.p2p_sessions = P2PDefaultEngine().SessionCount();
  return slots;
}

}  // namespace qvt::demo
