// A screen's hold on a device's delegate slots.
//
// Several screens use one device's slots in turn: the device list, a
// settings menu, the settings screen it pushed. A screen takes its slots
// when it appears (and again before each request it sends) and gives them
// back when it disappears, but only those it still holds: a slot that a
// screen on top of it took meanwhile stays with that screen, and when that
// one goes, the screen below takes the slot again as it reappears.
//
// Main thread. Giving a slot back waits, as clearing a DelegateSlot does,
// for a callback to the receiver that runs on another thread.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "device/device.h"

namespace qvt {

class DelegateLease {
 public:
  DelegateLease() = default;
  // The lease keeps the device alive, so it can give the slots back even
  // after the device was removed from the list.
  explicit DelegateLease(std::shared_ptr<QVTDevice> device) : device_(std::move(device)) {}
  // Gives back what it still holds.
  ~DelegateLease() { Return(); }
  DelegateLease(const DelegateLease&) = delete;
  DelegateLease& operator=(const DelegateLease&) = delete;

  // Names the receiver of protocol T's slot; it goes in at the next Take().
  // A receiver must outlive the lease (or its Return()).
  template <class T>
  DelegateLease& Add(T* receiver) {
    if (!receiver) return *this;
    entries_.push_back({
        [receiver](QVTDevice& d) { d.Slot<T>().Set(receiver); },
        [receiver](QVTDevice& d) { return d.Slot<T>().Release(receiver); },
        [receiver](QVTDevice& d) { return d.Slot<T>().Get() == receiver; },
    });
    return *this;
  }

  // Puts every receiver into its slot, whoever held it.
  void Take();
  // Clears each slot that still holds this lease's receiver; the others
  // stay with whoever took them.
  void Return();
  // Every named slot holds this lease's receiver.
  bool Holds() const;

  const std::shared_ptr<QVTDevice>& device() const { return device_; }

 private:
  struct Entry {
    std::function<void(QVTDevice&)> take;
    std::function<bool(QVTDevice&)> give_back;
    std::function<bool(QVTDevice&)> holds;
  };

  std::shared_ptr<QVTDevice> device_;
  std::vector<Entry> entries_;
};

}  // namespace qvt
