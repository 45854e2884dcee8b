/*
 * Picks the audio back end: an installed one when set, else one OpenAL back end built on first
 * use. Session activation always succeeds.
 */
#include "platform/audio/audio_queue.h"

#include <atomic>

#include "platform/audio/openal_backend.h"

namespace qvt {

namespace {
// Atomic so that installing a back end and looking it up may happen on different threads.
std::atomic<AudioBackend*> g_installed{nullptr};
}  // namespace

AudioBackend& DefaultAudioBackend() {
  if (AudioBackend* installed = g_installed.load()) return *installed;
  static OpenAlBackend openal;
  return openal;
}

void SetDefaultAudioBackend(AudioBackend* backend) { g_installed.store(backend); }

bool ActivateAudioSession() { return true; }

}  // namespace qvt
