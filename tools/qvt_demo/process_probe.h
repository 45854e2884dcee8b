// What a process holds while the device model runs: resident memory, its
// threads by name, and the slots of the client libraries that are in use.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qvt::demo {

// Resident set size of this process in bytes (VmRSS); 0 when unreadable.
uint64_t ResidentBytes();

// This process's threads, counted by name (the kernel's 15-byte "comm";
// threads that were not named carry the program's name).
struct ThreadCensus {
  std::map<std::string, int> by_name;
  int total = 0;

  // Threads of each name beyond those in `before`, as "name x N" texts; a
  // name listed in `allowed` is left out.
  std::vector<std::string> Beyond(const ThreadCensus& before,
                                  const std::vector<std::string>& allowed = {}) const;
};
ThreadCensus TakeThreadCensus();

// Slots in use in the camera client's and the WVR client's connection
// tables, the play-instance table and the P2P session table. Counting asks
// each camera, WVR and play slot to clear its record-search or PCM callback
// (the cheapest call that answers -3 for an empty slot), so it is meant for
// after the devices were released, when every slot should be empty.
struct ClientSlots {
  int cameras = 0;
  int recorders = 0;
  int players = 0;
  int p2p_sessions = 0;
  int Total() const { return cameras + recorders + players + p2p_sessions; }
};
ClientSlots CountClientSlotsInUse();

}  // namespace qvt::demo
