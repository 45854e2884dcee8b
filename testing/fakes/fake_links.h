// Fake links behind the clients' connection seam: while installed, every
// connection the camera client or the WVR client makes is a fake link that
// the test plays (testing/fakes/fake_camera_link.h, fake_nas_link.h), and
// the links made are kept here, in the order made, for the test to find.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "sdk/camera/camera_api_types.h"
#include "testing/fakes/fake_camera_link.h"
#include "testing/fakes/fake_nas_link.h"

namespace fakes {

// The links one client made. The client's table owns them; a link the
// client released is gone (At() then gives null).
template <class Link>
class MadeLinks {
 public:
  struct Made {
    std::weak_ptr<Link> link;
    Link* raw = nullptr;  // for the test's own bookkeeping only
    loginInfo login{};
    int link_mode = 0;
  };

  void Add(const std::shared_ptr<Link>& link, const loginInfo& login, int link_mode) {
    std::lock_guard<std::mutex> lock(mutex_);
    made_.push_back({link, link.get(), login, link_mode});
  }
  // The i-th link made, while the client holds it.
  std::shared_ptr<Link> At(size_t i) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return i < made_.size() ? made_[i].link.lock() : nullptr;
  }
  std::shared_ptr<Link> Last() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return made_.empty() ? nullptr : made_.back().link.lock();
  }
  std::vector<Made> All() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return made_;
  }
  size_t size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return made_.size();
  }
  // Links the client still holds.
  size_t Alive() const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (const Made& m : made_) n += m.link.expired() ? 0 : 1;
    return n;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    made_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Made> made_;
};

MadeLinks<FakeCameraLink>& CameraLinks();
MadeLinks<FakeNasLink>& NasLinks();

// The makers the seams take (SetCameraConnectionMaker, SetNasConnectionMaker).
std::shared_ptr<CAPCamera> MakeFakeCameraLink(const loginInfo& login, int linkMode);
std::shared_ptr<CAPNas> MakeFakeNasLink(const loginInfo& login, int linkMode);

// Installs the fake makers for its lifetime (forgetting the links made
// before) and puts the built-in links back at its end. Install the WVR one
// while the WVR library is stopped.
class ScopedFakeLinks {
 public:
  struct Clients {
    bool camera = true;
    bool nas = true;
  };
  ScopedFakeLinks() : ScopedFakeLinks(Clients{}) {}
  explicit ScopedFakeLinks(Clients clients);
  ~ScopedFakeLinks();
  ScopedFakeLinks(const ScopedFakeLinks&) = delete;
  ScopedFakeLinks& operator=(const ScopedFakeLinks&) = delete;

 private:
  Clients clients_;
};

}  // namespace fakes
