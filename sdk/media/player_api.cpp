/*
 * Exposes play instances to C callers as integer ids. A process-lifetime Library holds the started
 * flag, the clock and a handle table of shared pointers. Start, stop and creation are ordered by
 * the library's lock, while per-instance calls find their instance through the table by id.
 */
#include "sdk/media/player_api.h"

#include <memory>
#include <new>
#include <utility>

#include "base/handle_table.h"
#include "base/log.h"
#include "base/sync.h"

namespace {

using Table = HandleTable<CNetStreamPlay, kMaxPlayInstances>;

struct Library {
  CMutex lock;  // the started flag and the clock; orders start, stop and creation
  bool started = false;
  qvt::Clock* clock = nullptr;
  Table table;
};

// Lives for the whole run: calls may come from threads that outlast main().
Library& Lib() {
  static Library* library = new Library;
  return *library;
}

template <typename Call>
int WithInstance(int id, Call call) {
  return Lib().table.With(id, call, "play instance");
}

}  // namespace

// Calling it again while started does nothing and still returns 1.
int x_player_initLib() {
  Library& lib = Lib();
  CAutoLock lock(lib.lock);
  if (!lib.started) {
    lib.table.TakeAll();
    lib.started = true;
  }
  return 1;
}

// Returns 1 even when the library was never started. Once started is false, new creations fail
// with -1.
int x_player_cleanupLib() {
  Table::Slots doomed;
  {
    Library& lib = Lib();
    CAutoLock lock(lib.lock);
    if (!lib.started) return 1;
    doomed = lib.table.TakeAll();
    lib.started = false;
  }
  // Destroyed outside the lock: destruction joins the instances' threads.
  for (auto& play : doomed) play.reset();
  return 1;
}

// Returns -1 before start or after cleanup, kHandleNoFreeSlot when the table is full, -5 when
// allocation fails, and otherwise the table's id. The instance receives the clock pointer set at
// this moment.
int x_player_createPlayInstance(int video_codec, int audio_codec) {
  Library& lib = Lib();
  CAutoLock lock(lib.lock);
  if (!lib.started) return -1;
  if (!lib.table.HasFreeSlot()) return kHandleNoFreeSlot;
  std::shared_ptr<CNetStreamPlay> play;
  try {
    play = std::make_shared<CNetStreamPlay>(video_codec, audio_codec, lib.clock);
  } catch (const std::bad_alloc&) {
    DebugPrint("play instance could not be made: out of memory");
    return -5;
  }
  // Under the library's lock: only creations take slots, so one is still free.
  return lib.table.Insert(std::move(play));
}

int x_player_freePlayInstance(int id) {
  DebugPrint("Free Play Instance in StreamPlayLib id=%ld", static_cast<long>(id));
  // Does not check the started flag: any id still in the table is freed, and an unknown id gives
  // kHandleBad.
  std::shared_ptr<CNetStreamPlay> doomed = Lib().table.Take(id);
  if (!doomed) return kHandleBad;
  doomed.reset();  // outside the lock; a call still running keeps it alive until it returns
  return 1;
}

int x_player_startVideo(int id) {
  return WithInstance(id, [](CNetStreamPlay& p) { return p.StartVideo(); });
}

int x_player_startAudio(int id) {
  return WithInstance(id, [](CNetStreamPlay& p) { return p.StartAudio(); });
}

int x_player_stopAudio(int id) {
  return WithInstance(id, [](CNetStreamPlay& p) { return p.StopAudio(); });
}

int x_player_inputData(int id, const uint8_t* frame, int length) {
  return WithInstance(id, [&](CNetStreamPlay& p) { return p.InputData(frame, length); });
}

int x_player_setYUVCallback(int id, PlayerYUVCallback callback, void* context) {
  return WithInstance(id, [&](CNetStreamPlay& p) { return p.SetYUVCallback(callback, context); });
}

int x_player_setPCMCallback(int id, PlayerPCMCallback callback, void* context) {
  return WithInstance(id, [&](CNetStreamPlay& p) { return p.SetPCMCallback(callback, context); });
}

int x_player_startTalk(int id, PlayerTalkDataCallback callback, void* context) {
  return WithInstance(id, [&](CNetStreamPlay& p) { return p.StartTalk(callback, context); });
}

int x_player_stopTalk(int id) {
  return WithInstance(id, [](CNetStreamPlay& p) { return p.StopTalk(); });
}

int x_player_startRecord(int id, const char* path, int width, int height, int frame_rate) {
  return WithInstance(id, [&](CNetStreamPlay& p) { return p.StartRecord(path, width, height, frame_rate); });
}

int x_player_stopRecord(int id) {
  return WithInstance(id, [](CNetStreamPlay& p) { return p.StopRecord(); });
}

int x_player_capturePicture(int id, const char* path) {
  return WithInstance(id, [&](CNetStreamPlay& p) { return p.CapturePicture(path); });
}

int x_player_startDownload(int id, const char* path) {
  return WithInstance(id, [&](CNetStreamPlay& p) { return p.StartDownload(path); });
}

int x_player_stopDownload(int id) {
  return WithInstance(id, [](CNetStreamPlay& p) { return p.StopDownload(); });
}

int64_t x_player_getDownloadedBytes(int id) {
  // The held shared pointer keeps the instance alive for this read even if it is freed meanwhile;
  // a bad id returns kHandleBad widened to 64 bits.
  const std::shared_ptr<CNetStreamPlay> play = Lib().table.Find(id);
  if (!play) return kHandleBad;
  return static_cast<int64_t>(play->DownloadedBytes());
}

void x_player_setClock(qvt::Clock* clock) {
  Library& lib = Lib();
  // Instances made earlier keep the pointer they were given; only later creations see the new
  // clock.
  CAutoLock lock(lib.lock);
  lib.clock = clock;
}
