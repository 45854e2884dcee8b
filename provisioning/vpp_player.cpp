/*
 * Implements the flat player API over one VppPlayer. Play calls queue items and start a playback
 * through Start, which launches a player thread running PcmPlayer::Run and an encoder thread. The
 * encoder thread renders items by priority into the buffer pool. It ends each playback by queueing
 * the end marker, joining the player thread and resetting the pool, and starts a fresh player when
 * items arrived meanwhile. `control` serialises plays, stops and output changes, while `mutex`
 * guards the shared state; a released player is freed by its own encoder thread once it stops.
 */
#include "provisioning/vpp_player.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/log.h"
#include "base/thread.h"
#include "provisioning/voice_code.h"
#include "provisioning/voice_output.h"
#include "provisioning/voice_tone.h"

namespace {

// kEncoding while EncodeItem renders; Stop forces kIdle to make the render loop exit.
enum EncoderState { kEncoding = 1, kIdle = 2 };

std::atomic<int> g_live_players{0};

struct PlayItem {
  std::vector<int32_t> codes;
  VoiceFreqTable freqs;
  int mute_interval = 0;
  // Only items above 0 are ever picked; others stay queued until a stop clears the queue.
  int priority = 1;
  // Decremented after each pass and erased at 0 or below, so a play_count of 0 or -2 still plays
  // once.
  int remaining = 1;
};

}  // namespace

struct VppPlayer {
  explicit VppPlayer(const VppOptions& options)
      : clock(options.clock ? *options.clock : qvt::DefaultClock()),
        openal_output(options.audio, clock) {
    pcm.SetOutput(&openal_output);
    ++g_live_players;
  }
  ~VppPlayer() { --g_live_players; }

  const std::string code_book = kVoiceCodeBook;
  qvt::Clock& clock;
  // Declared before generator and pcm, which hold references to it, because members are built in
  // declaration order; clock likewise precedes openal_output.
  PcmBufferPool pool{kVoicePoolBuffers, kVoiceBufferBytes};
  SignalGenerator generator{pool};
  std::atomic<int> encoder_state{kIdle};
  PcmPlayer pcm{pool};
  OpenAlPcmOutput openal_output;
  WavFilePcmOutput wav_output;

  // Orders plays, stops and output changes against each other, so a thread
  // handle is never replaced while another caller joins it.
  std::mutex control;
  // Guards the queue, the state, the table, the output type and `released`.
  std::mutex mutex;
  // Holds unique_ptrs, so the PlayItem the encoder thread is rendering keeps its address when
  // later plays grow the vector.
  std::vector<std::unique_ptr<PlayItem>> queue;
  std::atomic<int> state{VPP_STATE_STOPPED};
  VoiceFreqTable freqs = VoiceDefaultFreqs();
  int output_type = VPP_OUTPUT_OPENAL;
  bool released = false;  // the owner is gone: free on the way out

  std::thread player_thread;   // started here or by the encoder thread; joined by it
  std::thread encoder_thread;  // joined by stop, the next start or destroy
  // Set by the first Start and never cleared; IsStopped reads it.
  bool player_started = false;
  std::atomic<bool> encoder_finished{true};
  std::atomic<bool> player_finished{true};
};

namespace {

void PlayerThread(VppPlayer* p) {
  NameThisThread("voice-player");
  p->pcm.Run();
  // Read by IsStopped and by the wait loop in vp_setPlayerType.
  p->player_finished.store(true);
}

// Under p->mutex.
void StartPlayerThread(VppPlayer* p) {
  p->player_finished.store(false);
  p->pcm.Arm();
  p->player_thread = std::thread(PlayerThread, p);
}

// The first queued item of the highest priority above 0. Under p->mutex.
PlayItem* NextItem(VppPlayer* p) {
  PlayItem* best = nullptr;
  for (const auto& item : p->queue) {
    // Strict > keeps the earliest item among equal priorities, so an item played several times
    // stays ahead of later items of its priority. A higher-priority item queued meanwhile takes
    // over after the current pass.
    if (item->priority > 0 && (!best || item->priority > best->priority)) best = item.get();
  }
  return best;
}

void EncodeItem(VppPlayer* p, const PlayItem& item) {
  {
    std::lock_guard<std::mutex> lock(p->mutex);
    // A stop that came first, or a render already running, turns this pass into a no-op, though
    // the caller still counts it as played.
    if (p->state.load() == VPP_STATE_STOPPING || p->encoder_state.load() != kIdle) return;
    p->encoder_state.store(kEncoding);
    p->generator.Start();
  }
  for (int32_t code : item.codes) {
    // Stop sets kIdle, so the remaining codes of the item are skipped.
    if (p->encoder_state.load() != kEncoding) break;
    if (code < 0 || code >= kVoiceCodeCount) {
      // Codes come only from the converter; anything else is a broken invariant.
      fprintf(stderr, "%s array out of index, size:%d, index:%d at %s(%d)\n", "freqs", kVoiceCodeCount,
              static_cast<int>(code), __FILE__, __LINE__);
      std::_Exit(100);
    }
    const VoiceTone tone{static_cast<double>(item.freqs[static_cast<size_t>(code)]), 1.0};
    p->generator.Generate(&tone, 1, kVoiceToneMs);
  }
  if (p->encoder_state.load() == kEncoding && item.mute_interval >= 1) {
    // Frequency 0 and volume 0 give amplitude 0, so the gap is rendered as all-zero samples.
    const VoiceTone silence{0.0, 0.0};
    p->generator.Generate(&silence, 1, item.mute_interval);
  }
  // Reset to idle even after a stop, so the next playback's EncodeItem can begin.
  p->encoder_state.store(kIdle);
  p->generator.Stop();
}

void EncoderThread(VppPlayer* p) {
  NameThisThread("voice-encoder");
  bool free_player = false;
  for (;;) {
    for (;;) {
      PlayItem* item;
      {
        std::lock_guard<std::mutex> lock(p->mutex);
        // The item pointer is used outside the lock: only this thread erases items, and Stop
        // clears the queue only after joining this thread.
        if (p->state.load() == VPP_STATE_STOPPING) break;
        item = NextItem(p);
        if (!item) break;
      }
      DebugPrint("play: %zu codes", item->codes.size());
      EncodeItem(p, *item);
      std::lock_guard<std::mutex> lock(p->mutex);
      // With play_count 3 the item is picked three times, remaining going 3, 2, 1, 0, and is then
      // erased.
      if (--item->remaining <= 0) {
        p->queue.erase(std::find_if(p->queue.begin(), p->queue.end(),
                                    [item](const auto& queued) { return queued.get() == item; }));
      }
    }
    // Wind-down: the player thread plays what is queued, drains the output
    // and closes it.
    if (p->state.load() == VPP_STATE_STOPPING && p->encoder_state.load() == kIdle) p->pcm.StopAfterCurrent();
    // The full queue has one spare place beyond the real buffers, so queueing the marker never
    // blocks.
    p->pool.PutFull(p->pool.end_marker());
    p->player_thread.join();
    // Returns buffers the player left in the full queue after a stop, so the next playback starts
    // with all of them empty.
    p->pool.Reset();

    std::lock_guard<std::mutex> lock(p->mutex);
    // An item queued while the output drained found the player busy: it
    // gets a playback of its own instead of waiting for the next play.
    if (p->state.load() == VPP_STATE_PLAYING && NextItem(p)) {
      try {
        // The encoder thread's handle stays in place; the outer loop runs again for the new
        // playback.
        StartPlayerThread(p);
        continue;
      } catch (const std::system_error&) {
        p->player_finished.store(true);
        DebugPrint("voice: cannot start the player thread");
      }
    }
    p->state.store(VPP_STATE_STOPPED);
    // Read under the same mutex vp_destroy sets it under, so exactly one of the two deletes the
    // player.
    free_player = p->released;
    break;
  }
  p->encoder_finished.store(true);
  if (free_player) {
    // A thread cannot join itself, and destroying a joinable std::thread terminates the process,
    // so the handle is detached before the delete.
    p->encoder_thread.detach();
    delete p;
  }
}

// Starts a playback when none runs. Under p->control.
void Start(VppPlayer* p) {
  std::lock_guard<std::mutex> lock(p->mutex);
  // A running playback picks up the new item itself, because the encoder thread rereads the queue
  // after each pass.
  if (p->state.load() != VPP_STATE_STOPPED) return;
  // The last playback's encoder thread has nothing left to do.
  if (p->encoder_thread.joinable()) p->encoder_thread.join();
  p->state.store(VPP_STATE_PLAYING);
  p->encoder_finished.store(false);
  p->player_started = true;
  try {
    // The player thread starts first; if the encoder thread then fails to start, the player is
    // wound down the same way the encoder thread would do it.
    StartPlayerThread(p);
  } catch (const std::system_error&) {
    DebugPrint("voice: cannot start the player thread");
    p->player_finished.store(true);
    p->encoder_finished.store(true);
    p->state.store(VPP_STATE_STOPPED);
    return;
  }
  try {
    p->encoder_thread = std::thread(EncoderThread, p);
  } catch (const std::system_error&) {
    DebugPrint("voice: cannot start the encoder thread");
    p->pcm.StopAfterCurrent();
    p->pool.PutFull(p->pool.end_marker());
    p->player_thread.join();
    p->pool.Reset();
    p->encoder_finished.store(true);
    p->state.store(VPP_STATE_STOPPED);
  }
}

// Under p->control.
void Stop(VppPlayer* p) {
  {
    std::lock_guard<std::mutex> lock(p->mutex);
    // Only a playing player is stopped; a call while stopping or stopped returns at once.
    if (p->state.load() != VPP_STATE_PLAYING) return;
    p->state.store(VPP_STATE_STOPPING);
    p->encoder_state.store(kIdle);
    p->generator.Stop();
    // Rendered buffers not yet written are dropped: only what the output
    // holds, and the buffer being written, is still heard.
    p->pcm.StopAfterCurrent();
  }
  // Joined without `mutex` held, since the encoder thread takes it to finish; the state is STOPPED
  // once this returns.
  if (p->encoder_thread.joinable()) p->encoder_thread.join();
  std::lock_guard<std::mutex> lock(p->mutex);
  // Drops items not yet played, including those of priority 0 or below.
  p->queue.clear();
}

bool IsStopped(VppPlayer* p) {
  std::lock_guard<std::mutex> lock(p->mutex);
  if (p->state.load() == VPP_STATE_STOPPED) return true;
  // Not yet marked stopped, but reported stopped once both threads have finished; a player thread
  // that never started counts as finished.
  if (!p->encoder_finished.load()) return false;
  if (!p->player_started) return true;
  return p->player_finished.load();
}

// A field as bytes; false for a negative length or missing bytes.
bool View(const uint8_t* bytes, int length, std::string_view* view) {
  // A null pointer with length 0 is accepted as an empty field.
  if (length < 0 || (!bytes && length > 0)) return false;
  *view = length == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  return true;
}

}  // namespace

VppPlayer* vp_create() { return vp_createWithOptions(VppOptions{}); }

VppPlayer* vp_createWithOptions(const VppOptions& options) { return new VppPlayer(options); }

void vp_destroy(VppPlayer* player) {
  if (!player) return;
  {
    std::lock_guard<std::mutex> lock(player->mutex);
    if (player->state.load() != VPP_STATE_STOPPED) {
      player->released = true;  // the encoder thread frees it when done
      return;
    }
  }
  // Stopped, so the last encoder thread has already set the state and only has to return.
  if (player->encoder_thread.joinable()) player->encoder_thread.join();
  delete player;
}

int vpp_play(VppPlayer* player, const char* text, int length, int play_count, int mute_interval,
             int priority) {
  // Conversion runs on the caller's thread without either lock held; an empty result plays nothing
  // and returns -1.
  if (!player || !text || length <= 0) return -1;
  std::vector<int32_t> codes =
      vpp_convertTextToCodes(player->code_book, text, static_cast<size_t>(length));
  if (codes.empty()) return -1;
  // Held across the push and Start, so a stop or output change cannot come between queueing and
  // starting.
  std::lock_guard<std::mutex> control(player->control);
  {
    std::lock_guard<std::mutex> lock(player->mutex);
    auto item = std::make_unique<PlayItem>();
    item->codes = std::move(codes);
    item->freqs = player->freqs;
    item->mute_interval = mute_interval;
    item->priority = priority;
    item->remaining = play_count;
    player->queue.push_back(std::move(item));
  }
  Start(player);
  return 0;
}

int vp_play(VppPlayer* player, const char* text, int length, int play_count, int mute_interval) {
  // Every public play uses priority 1.
  return vpp_play(player, text, length, play_count, mute_interval, 1);
}

int vp_playSSIDWiFi(VppPlayer* player, const uint8_t* ssid, int ssid_len, const uint8_t* password,
                    int password_len, int play_count, int mute_interval) {
  std::string_view name, secret;
  std::string text;
  if (!View(ssid, ssid_len, &name) || !View(password, password_len, &secret) ||
      !VoiceNetworkText(name, secret, &text))
    return -1;
  return vp_play(player, text.data(), static_cast<int>(text.size()), play_count, mute_interval);
}

int vp_playWiFi(VppPlayer* player, const uint8_t* id, int id_len, const uint8_t* password,
                int password_len, int play_count, int mute_interval) {
  std::string_view name, secret;
  std::string text;
  if (!View(id, id_len, &name) || !View(password, password_len, &secret) ||
      !VoiceDeviceIdText(name, secret, &text))
    return -1;
  return vp_play(player, text.data(), static_cast<int>(text.size()), play_count, mute_interval);
}

int vp_playString(VppPlayer* player, const char* string, int play_count, int mute_interval) {
  std::string text;
  if (!string || !VoiceStringText(string, &text)) return -1;
  return vp_play(player, text.data(), static_cast<int>(text.size()), play_count, mute_interval);
}

void vpp_stop(VppPlayer* player) {
  if (!player) return;
  std::lock_guard<std::mutex> control(player->control);
  Stop(player);
}

bool vp_isStopped(VppPlayer* player) { return !player || IsStopped(player); }

int vpp_state(VppPlayer* player) { return player ? player->state.load() : VPP_STATE_STOPPED; }

int vpp_livePlayers() { return g_live_players.load(); }

void vp_setVolume(VppPlayer* player, double volume) {
  // Read once at the start of each Generate call, so a change applies from the next tone on.
  if (player) player->generator.SetVolume(volume);
}

int vp_setFreqs(VppPlayer* player, const int32_t* table, int count) {
  if (!player || !table || count != kVoiceCodeCount) return -1;
  std::lock_guard<std::mutex> lock(player->mutex);
  // count must equal kVoiceCodeCount, so the copy always fills the whole table.
  std::copy(table, table + kVoiceCodeCount, player->freqs.begin());
  return 0;
}

int vp_setPlayerType(VppPlayer* player, int type) {
  if (!player || (type != 0 && type != 1)) return -1;
  // 0 maps to VPP_OUTPUT_WAV_FILE (1) and 1 to VPP_OUTPUT_OPENAL (2); vpp_outputType reports these
  // enum values, not 0 and 1.
  const int wanted = type == 0 ? VPP_OUTPUT_WAV_FILE : VPP_OUTPUT_OPENAL;
  std::lock_guard<std::mutex> control(player->control);
  {
    std::lock_guard<std::mutex> lock(player->mutex);
    if (player->output_type == wanted) return 0;
  }
  Stop(player);
  // Stop has joined the threads; a playback that was ending by itself may
  // still be closing its output.
  for (int polls = 0; !IsStopped(player) && !(player->encoder_finished.load() && player->player_finished.load());
       ++polls) {
    // Sleeps through the player's clock, so an injected clock controls this wait.
    player->clock.SleepFor(std::chrono::milliseconds(5));
  }
  std::lock_guard<std::mutex> lock(player->mutex);
  // Swapped under `mutex` only after both threads are done with the old output.
  player->pcm.SetOutput(wanted == VPP_OUTPUT_WAV_FILE ? static_cast<PcmOutput*>(&player->wav_output)
                                                      : &player->openal_output);
  player->output_type = wanted;
  return 0;
}

int vpp_outputType(VppPlayer* player) {
  if (!player) return -1;
  std::lock_guard<std::mutex> lock(player->mutex);
  return player->output_type;
}

int vp_setWavPlayer(VppPlayer* player, const char* name) {
  if (!player || !name) return -1;
  return player->wav_output.SetFileName(name) ? 0 : -1;
}

int vp_mixWav(VppPlayer* player, const char* path, int gap_ms) {
  if (!player || !path) return -1;
  return player->pcm.SetMixWav(path, gap_ms);
}
