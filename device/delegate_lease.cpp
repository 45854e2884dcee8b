/*
 * Applies each named entry to the leased device: Take sets every slot, Return releases only slots
 * still holding its receiver, Holds requires all.
 */
#include "device/delegate_lease.h"

#include <algorithm>

namespace qvt {

void DelegateLease::Take() {
  if (!device_) return;
  for (const Entry& e : entries_) e.take(*device_);
}

void DelegateLease::Return() {
  if (!device_) return;
  for (const Entry& e : entries_) e.give_back(*device_);
}

bool DelegateLease::Holds() const {
  // No device or no named receivers counts as holding nothing.
  if (!device_ || entries_.empty()) return false;
  return std::all_of(entries_.begin(), entries_.end(),
                     [&](const Entry& e) { return e.holds(*device_); });
}

}  // namespace qvt
