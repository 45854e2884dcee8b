/*
 * Keeps one name-to-nib map for the whole process, guarded by a mutex. It builds a nib by running
 * its recipe into a NibBuilder, then wakes each view that was made.
 */
#include "platform/ui/nib.h"

#include <map>
#include <mutex>

namespace qvt::ui {

namespace {

struct NibRegistry {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<Nib>, std::less<>> nibs;
};

NibRegistry& Registry() {
  // Never freed, so it stays usable while statics are being destroyed.
  static NibRegistry* registry = new NibRegistry;
  return *registry;
}

}  // namespace

void Nib::Register(std::string name, Recipe recipe) {
  NibRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto nib = std::make_shared<Nib>(name, std::move(recipe));
  // A second registration under the same name replaces the nib; anyone holding the old one keeps
  // it.
  r.nibs[std::move(name)] = std::move(nib);
}

std::shared_ptr<Nib> Nib::Named(std::string_view name) {
  NibRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.nibs.find(name);
  return it == r.nibs.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<View>> Nib::Instantiate() const {
  NibBuilder builder;
  if (recipe_) recipe_(builder);
  // Views are woken only after the whole recipe has run, so AwakeFromNib sees every outlet
  // connected.
  for (View* v : builder.made_) v->AwakeFromNib();
  return std::move(builder.roots_);
}

}  // namespace qvt::ui
