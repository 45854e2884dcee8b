// LAN device search: a UDP probe to the search port and a receiver thread
// that hands each device description that comes back to a callback.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

#include "base/callback_slot.h"
#include "base/sync.h"
#include "base/thread.h"
#include "base/util.h"
#include "sdk/common/socket_wait.h"

// Where probes go unless the owner sets another address. A LAN search on a
// phone uses the broadcast address; it is a setting so that nothing leaves
// the machine by default.
inline constexpr char kDefaultSearchAddress[] = "127.0.0.1";
inline constexpr int kSearchPort = 8600;

inline constexpr uint16_t kSearchTag = 0x4844;
inline constexpr uint16_t kSearchRequest = 0x0101;
inline constexpr uint16_t kSearchAnswerDevice = 0x0801;
inline constexpr uint16_t kSearchAnswerOther = 0x0802;  // ignored
inline constexpr size_t kSearchProbeSize = 4;
inline constexpr size_t kSearchDatagramMax = 1400;

// One device's description in a 0x0801 answer, 4 bytes into the datagram.
// Little-endian; texts end at their first NUL or at their width.
struct _stBcastParam {
  char ip[16];
  char other_addresses[4][16];  // not read
  uint8_t mac[6];
  uint16_t port;
  char did[32];
  char name[80];
  char unused_texts[2][16];
  char unused_long_texts[2][32];
  uint8_t unused_flags[2];
  int8_t smart_connect;
  uint8_t unused_flag;
  uint8_t unused_bytes[6];
  uint8_t device_type;  // DeviceType code
  uint8_t unused_byte;
  char unused_tail[12];
};
static_assert(sizeof(_stBcastParam) == 320);
static_assert(offsetof(_stBcastParam, mac) == 80 && offsetof(_stBcastParam, port) == 86);
static_assert(offsetof(_stBcastParam, did) == 88 && offsetof(_stBcastParam, name) == 120);
static_assert(offsetof(_stBcastParam, smart_connect) == 298);
static_assert(offsetof(_stBcastParam, device_type) == 306);

// Reads one answer datagram: true, with the device's description in `out`,
// for a device answer (tag and kSearchAnswerDevice); fields past the end of
// a short answer read as zero, bytes past the description are ignored.
bool ParseSearchAnswer(const uint8_t* datagram, size_t size, _stBcastParam* out);

// (description, context): valid only during the call, which runs on the
// receiver thread.
using LanSearchCallback = void (*)(const _stBcastParam* description, void* context);

class CUdpSearchSocket {
 public:
  explicit CUdpSearchSocket(const char* destination = kDefaultSearchAddress);
  ~CUdpSearchSocket();
  CUdpSearchSocket(const CUdpSearchSocket&) = delete;
  CUdpSearchSocket& operator=(const CUdpSearchSocket&) = delete;

  // The IPv4 address probes go to (broadcast or unicast); used from the
  // next Open. False, changing nothing, for text that is not one.
  bool SetDestination(const char* address);
  // 1 when the socket is open and the receiver runs (also when it already
  // did); 0 on failure, leaving no descriptor. Probes go to the destination
  // address on `port`, from a random local port in 1000-65534.
  int Open(int port);
  // Sets the callback for every answer from now on, then sends one probe:
  // the bytes sent (4), or -1.
  int Search(LanSearchCallback callback, void* context, uint16_t request = kSearchRequest);
  // Closes the socket and joins the receiver; 1.
  int Close();

  // The bound local port, 0 while closed.
  int LocalPort();

 private:
  static void ReceiverMain(void* self);
  void Receive(int fd);
  void CloseLocked();  // with control_mutex_ held

  CMutex control_mutex_;  // orders Open and Close
  std::mutex socket_mutex_;
  int fd_ = -1;
  int local_port_ = 0;
  in_addr destination_address_{};
  sockaddr_in destination_{};
  qvt::WakeFd wake_;
  std::atomic<bool> stop_{true};
  CThread receiver_;
  int receiver_started_ = -1;
  CallbackSlot<const _stBcastParam*> callback_;
};
