/*
 * Builds and sends the smart-connection stream. vezudPut stores items under the context mutex
 * while idle; vezudStart copies them, derives the PMK, encodes them into two formats of 32-bit
 * words, opens a socket and starts SendThread. That thread sends each word as the destination
 * address of a datagram of random filler, stepping through start and data lists once per interval,
 * until vezudStop sets the stop flag and joins it. The state runs from idle to running and then to
 * stopped or failed; only a failed thread start puts it back to idle, so a context streams at most
 * once.
 */
#include "provisioning/smart_connection.h"

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include "base/log.h"
#include "base/thread.h"
#include "base/util.h"

namespace {

// Every word begins with 0xEA, so each is an address 234.x.y.z; the three lower bytes carry the
// content.
constexpr uint32_t kWordPrefix = 0xEAu << 24;
constexpr uint8_t kMagicBytes[] = {0x12, 0x13, 0x14};
// Datagram lengths: the second format marks the first word of its start
// list with the shorter one.
constexpr size_t kShortLength = 18;
constexpr size_t kLongLength = 19;

// Only kIdle accepts items and a start; kStopped and kFailed are final.
enum class State { kIdle, kRunning, kStopped, kFailed };

// Zero-pads to whole blocks and encrypts each block on its own.
bool EncryptBlocks(const std::vector<uint8_t>& plain, const uint8_t key[kVezudKeySize],
                   std::vector<uint8_t>* cipher) {
  // Rounds up to whole blocks: 130 bytes give 9 blocks, 144 bytes; an empty input gives no blocks
  // and an empty cipher.
  const size_t blocks = (plain.size() + kAesBlockSize - 1) / kAesBlockSize;
  std::vector<uint8_t> padded(blocks * kAesBlockSize, 0);
  if (!plain.empty()) memcpy(padded.data(), plain.data(), plain.size());
  cipher->assign(padded.size(), 0);
  for (size_t off = 0; off < padded.size(); off += kAesBlockSize) {
    if (RT_AES_Encrypt(padded.data() + off, kAesBlockSize, key, kVezudKeySize,
                       cipher->data() + off, kAesBlockSize) != 0)
      return false;
  }
  return true;
}

// Both formats share this list: the three magic words, then the 6-byte target as three data words
// with indices 0x15 to 0x17.
bool StartList(const VezudItems& items, VezudLists* out) {
  out->start = vezudMagicWords();
  return vezudDataWords(items.target.data(), items.target.size(), &out->start);
}

}  // namespace

// Shared by the caller's thread and the sender thread; the fields above the mutex are set once in
// vezudNewWithOptions and only read afterwards.
struct VezudContext {
  qvt::DatagramSink* sink = nullptr;
  qvt::Clock* clock = nullptr;
  VezudSettings settings;
  uint8_t key[kVezudKeySize] = {};
  int flags = 0;

  std::mutex mutex;  // guards the items, the state and the stop flag
  std::condition_variable wake;
  bool stop = false;
  State state = State::kIdle;
  VezudItems items;

  // Owned by the sender thread between start and stop.
  std::unique_ptr<qvt::DatagramSocket> socket;
  VezudLists format1;
  VezudLists format2;
  CThread thread;
};

std::vector<uint32_t> vezudMagicWords() {
  std::vector<uint32_t> words;
  for (uint8_t b : kMagicBytes)
    words.push_back(kWordPrefix | uint32_t{b} << 16 | uint32_t{b} << 8 | b);
  return words;
}

bool vezudDataWords(const uint8_t* data, size_t length, std::vector<uint32_t>* words) {
  // One word per byte pair: 5 bytes give 3 words holding (d0,d1), (d2,d3), (d4,0). The last index,
  // 0x15 + count - 1, must fit a byte, which allows 235 words or 470 bytes; length 0 adds nothing
  // and returns true.
  const size_t count = (length + 1) / 2;
  if (kVezudFirstIndex + count - (count ? 1 : 0) > 0xFF) return false;
  std::vector<uint32_t> added;
  for (size_t w = 0; w < count; ++w) {
    const uint32_t index = kVezudFirstIndex + w;
    const uint8_t d0 = data[2 * w];
    const uint8_t d1 = 2 * w + 1 < length ? data[2 * w + 1] : 0;
    added.push_back(kWordPrefix | index << 16 | uint32_t{d0} << 8 | d1);
  }
  words->insert(words->end(), added.begin(), added.end());
  return true;
}

int vezudBuildFormat1(const VezudItems& items, const uint8_t key[kVezudKeySize],
                      VezudLists* out) {
  // The plaintext is SSID then password, and with a password also a marker 0x01, the length 32 and
  // the PMK.
  if (items.ssid.size() > kVezudMaxSsid || items.password.size() > kVezudMaxPassword) return -1;
  std::vector<uint8_t> plain(items.ssid);
  plain.insert(plain.end(), items.password.begin(), items.password.end());
  if (!items.password.empty()) {
    plain.push_back(0x01);
    plain.push_back(kPmkSize);
    plain.insert(plain.end(), items.pmk.begin(), items.pmk.end());
  }
  std::vector<uint8_t> cipher;
  if (!EncryptBlocks(plain, key, &cipher)) return -1;

  // Target, plaintext length, auth byte (0 when never put), SSID length, password length, then the
  // ciphertext: with the largest items 6 + 4 + 144 = 154 bytes, 77 words.
  std::vector<uint8_t> data(items.target.begin(), items.target.end());
  data.push_back(static_cast<uint8_t>(plain.size()));  // at most 32 + 64 + 34
  data.push_back(items.auth_put ? items.auth : 0);
  data.push_back(static_cast<uint8_t>(items.ssid.size()));
  data.push_back(static_cast<uint8_t>(items.password.size()));
  data.insert(data.end(), cipher.begin(), cipher.end());

  VezudLists lists;
  if (!StartList(items, &lists) || !vezudDataWords(data.data(), data.size(), &lists.data))
    return -1;
  *out = std::move(lists);
  return 0;
}

int vezudBuildFormat2(const VezudItems& items, const uint8_t key[kVezudKeySize],
                      VezudLists* out) {
  if (items.ssid.size() > kVezudMaxSsid || items.password.size() > kVezudMaxPassword ||
      items.custom.size() > kVezudMaxCustom)
    return -1;
  std::vector<uint8_t> record;
  // Each element is type, one length byte, value; every item is capped at 255 bytes or less, so
  // its length fits.
  auto element = [&record](uint8_t type, const uint8_t* value, size_t length) {
    record.push_back(type);
    record.push_back(static_cast<uint8_t>(length));
    record.insert(record.end(), value, value + length);
  };
  if (items.auth_put) element(0x01, &items.auth, 1);
  if (!items.ssid.empty()) element(0x02, items.ssid.data(), items.ssid.size());
  if (!items.password.empty()) {
    element(0x03, items.password.data(), items.password.size());
    element(0x05, items.pmk.data(), items.pmk.size());
  }
  if (!items.custom.empty()) element(0x7F, items.custom.data(), items.custom.size());
  // Auth, a 32-byte SSID and a 64-byte password with its PMK already take 137 bytes, leaving 103
  // bytes for a custom element's value.
  if (record.size() > kVezudMaxRecord) {
    DebugPrint("vezud: record of %zu bytes does not fit the second format (at most %zu)",
               record.size(), kVezudMaxRecord);
    return -1;
  }
  std::vector<uint8_t> cipher;
  if (!EncryptBlocks(record, key, &cipher)) return -1;

  std::vector<uint8_t> data(items.target.begin(), items.target.end());
  // These are bytes 6 to 11 of data: byte 9 holds the ciphertext length and byte 10 a checksum set
  // below.
  const uint8_t fixed[] = {0x04, 0x00, 0x0C, static_cast<uint8_t>(cipher.size()), 0x00, 0x00};
  data.insert(data.end(), fixed, fixed + sizeof(fixed));
  unsigned sum = 0;
  for (uint8_t b : data) sum += b;
  for (uint8_t b : cipher) sum += b;
  // Makes the data bytes and the ciphertext sum to 0 mod 256: a sum of 0x1234 gives 0x100 - 0x34 =
  // 0xCC, and a sum ending in 0x00 gives 0x100, stored as 0.
  data[10] = static_cast<uint8_t>(0x100 - (sum & 0xFF));
  data.insert(data.end(), cipher.begin(), cipher.end());

  VezudLists lists;
  if (!StartList(items, &lists) || !vezudDataWords(data.data(), data.size(), &lists.data))
    return -1;
  *out = std::move(lists);
  return 0;
}

VezudContext* vezudNewWithOptions(const uint8_t* key, int key_len, const uint8_t* target,
                                  int flags, const VezudOptions& options) {
  // A null key or a zero length selects the settings' default key; any other length than 16 is
  // refused.
  const bool has_key = key != nullptr && key_len != 0;
  if (has_key && key_len != static_cast<int>(kVezudKeySize)) {
    DebugPrint("vezudNew: key of %d bytes refused, it must be %zu", key_len, kVezudKeySize);
    return nullptr;
  }
  // Flags must be 1, 2 or 3: at least one format bit and nothing else.
  if (!target || (flags & (kVezudFormat1 | kVezudFormat2)) == 0 ||
      (flags & ~(kVezudFormat1 | kVezudFormat2)) != 0) {
    DebugPrint("vezudNew: needs a target address and format flags 1 to 3");
    return nullptr;
  }
  auto* context = new VezudContext;
  context->sink = options.sink ? options.sink : &qvt::DefaultDatagramSink();
  context->clock = options.clock ? options.clock : &qvt::DefaultClock();
  context->settings = options.settings;
  memcpy(context->key, has_key ? key : options.settings.default_key.data(), kVezudKeySize);
  // `target` must point at 6 readable bytes.
  memcpy(context->items.target.data(), target, kVezudTargetSize);
  context->flags = flags;
  return context;
}

VezudContext* vezudNew(const uint8_t* key, int key_len, const uint8_t* target, int flags) {
  return vezudNewWithOptions(key, key_len, target, flags, VezudOptions{});
}

int vezudPut(VezudContext* context, int type, const void* data, int length) {
  if (!context || length < 0 || (length > 0 && !data)) return -1;
  const auto* bytes = static_cast<const uint8_t*>(data);
  const size_t n = static_cast<size_t>(length);
  std::lock_guard<std::mutex> g(context->mutex);
  // The state check and the store happen under one lock, and vezudStart copies the items under the
  // same lock, so no item changes once a start has taken its copy.
  if (context->state != State::kIdle) return -1;
  VezudItems& items = context->items;
  switch (type) {
    case VEZUD_PUT_AUTH:
      if (n != 1) return -1;
      items.auth = bytes[0];
      items.auth_put = true;
      return 0;
    // A length of 0 stores an empty item, which drops it from both formats.
    case VEZUD_PUT_SSID:
      if (n > kVezudMaxSsid) return -1;
      items.ssid.assign(bytes, bytes + n);
      return 0;
    case VEZUD_PUT_PASSWORD:
      if (n > kVezudMaxPassword) return -1;
      items.password.assign(bytes, bytes + n);
      return 0;
    case VEZUD_PUT_CUSTOM:
      if (n > kVezudMaxCustom) return -1;
      items.custom.assign(bytes, bytes + n);
      return 0;
    default:
      return -1;
  }
}

namespace {

// Sends the word under the cursor and moves the cursor on, back to the first
// word after the last. 0, or the sink's error.
int SendWord(VezudContext* c, const std::vector<uint32_t>& list, size_t* cursor, size_t length) {
  // An empty list sends nothing and reports success; the payload is filler from RandomBetween(0,
  // 127), only the destination word and the length vary with the items.
  if (list.empty()) return 0;
  uint8_t payload[kLongLength];
  for (size_t i = 0; i < length; ++i) payload[i] = static_cast<uint8_t>(qvt::RandomBetween(0, 127));
  const int result = c->socket->SendTo(list[*cursor], c->settings.port, payload, length);
  *cursor = (*cursor + 1) % list.size();
  return result;
}

void SendThread(void* argument) {
  auto* c = static_cast<VezudContext*>(argument);
  // Cursors 0 and 1 walk format 1's start and data lists, 2 and 3 those of format 2.
  size_t cursors[4] = {0, 0, 0, 0};
  int error = 0;
  for (;;) {
    // Each cycle sends at most one start word and one data word per chosen format, interleaving
    // the lists; a hard error skips the rest of the cycle.
    if (c->flags & kVezudFormat1) {
      error = SendWord(c, c->format1.start, &cursors[0], kShortLength);
      if (error == 0 || qvt::IsTransientSendError(error))
        error = SendWord(c, c->format1.data, &cursors[1], kShortLength);
    }
    if ((c->flags & kVezudFormat2) && (error == 0 || qvt::IsTransientSendError(error))) {
      // Only format 2's first start word (cursor 0) goes out with 18 bytes, every other format 2
      // word with 19; format 1 always uses 18.
      const size_t start_length = cursors[2] == 0 ? kShortLength : kLongLength;
      error = SendWord(c, c->format2.start, &cursors[2], start_length);
      if (error == 0 || qvt::IsTransientSendError(error))
        error = SendWord(c, c->format2.data, &cursors[3], kLongLength);
    }
    // The state is written under the lock so vezudStatus sees it; an error carried into the next
    // cycle is always 0 or transient, because a hard one returns here.
    std::unique_lock<std::mutex> lock(c->mutex);
    if (error != 0 && !qvt::IsTransientSendError(error)) {
      DebugPrint("vezud: send failed (error %d), stream ended", -error);
      c->state = State::kFailed;
      return;
    }
    // Sleeps one interval on the context's clock, woken early by vezudStop; the thread ends once
    // the stop predicate holds.
    if (c->clock->WaitFor(lock, c->wake, c->settings.interval, [c] { return c->stop; })) return;
  }
}

}  // namespace

int vezudStart(VezudContext* context) {
  if (!context) return -1;
  VezudItems items;
  {
    std::lock_guard<std::mutex> g(context->mutex);
    if (context->state != State::kIdle) return -1;
    // Items are copied so the slow work below (two 4096-round PBKDF2 blocks, encryption, opening
    // the socket) runs without the lock.
    items = context->items;
  }
  if (!items.password.empty() &&
      vezudPmk(items.password.data(), items.password.size(), items.ssid.data(), items.ssid.size(),
               items.pmk.data()) != 0)
    return -1;
  // Both formats are built even when only one is sent: a bad item fails the
  // start whichever format is chosen.
  VezudLists format1;
  VezudLists format2;
  if (vezudBuildFormat1(items, context->key, &format1) != 0 ||
      vezudBuildFormat2(items, context->key, &format2) != 0)
    return -1;
  std::unique_ptr<qvt::DatagramSocket> socket = context->sink->Open();
  if (!socket) {
    DebugPrint("vezudStart: no socket");
    return -1;
  }
  std::lock_guard<std::mutex> g(context->mutex);
  // Checked again because another vezudStart may have finished while the lock was released.
  if (context->state != State::kIdle) return -1;
  context->format1 = std::move(format1);
  context->format2 = std::move(format2);
  context->socket = std::move(socket);
  context->stop = false;
  context->state = State::kRunning;
  // On a failed thread start the socket is dropped and the state returns to idle, so the start may
  // be tried again.
  if (context->thread.Start(SendThread, context, "smart-connect") != 1) {
    context->socket.reset();
    context->state = State::kIdle;
    return -1;
  }
  return 0;
}

int vezudStop(VezudContext* context) {
  if (!context) return -1;
  {
    // Stop is set and notified under the lock so a sender about to wait cannot miss it; the join
    // runs unlocked because the sender takes this mutex before it can end.
    std::lock_guard<std::mutex> g(context->mutex);
    context->stop = true;
    context->wake.notify_all();
  }
  context->thread.Join();
  std::lock_guard<std::mutex> g(context->mutex);
  // Released only after the join, when the sender no longer uses it. kFailed is kept and reported,
  // kIdle stays idle, and a second call finds kStopped and returns 0 again.
  context->socket.reset();
  if (context->state == State::kRunning) context->state = State::kStopped;
  return context->state == State::kFailed ? -1 : 0;
}

int vezudStatus(VezudContext* context) {
  // A null context reads as 0, like one never started.
  if (!context) return 0;
  std::lock_guard<std::mutex> g(context->mutex);
  switch (context->state) {
    case State::kRunning:
      return 1;
    case State::kFailed:
      return -1;
    default:
      return 0;
  }
}

void vezudDestroy(VezudContext* context) {
  if (!context) return;
  // Stopping joins the sender, which holds a pointer to the context, before its memory is freed.
  vezudStop(context);
  delete context;
}
