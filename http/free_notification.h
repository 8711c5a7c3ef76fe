#pragma once
// Objects that a client only watches (a cookie store or a compressor set
// from outside) tell their watchers when they are destroyed, so that no
// watcher keeps a dangling reference.

#include <functional>
#include <map>

class TKvFreeNotifier {
 public:
  using TFreedEvent = std::function<void(TKvFreeNotifier* freed)>;

  TKvFreeNotifier() = default;
  virtual ~TKvFreeNotifier() {
    const auto watchers = std::move(watchers_);
    for (const auto& [watcher, freed] : watchers) freed(this);
  }
  TKvFreeNotifier(const TKvFreeNotifier&) = delete;
  TKvFreeNotifier& operator=(const TKvFreeNotifier&) = delete;

  // `freed` runs when this object is destroyed, until `watcher` stops watching.
  void AddFreeNotification(const void* watcher, TFreedEvent freed) { watchers_[watcher] = std::move(freed); }
  void RemoveFreeNotification(const void* watcher) { watchers_.erase(watcher); }

 private:
  std::map<const void*, TFreedEvent> watchers_;
};
