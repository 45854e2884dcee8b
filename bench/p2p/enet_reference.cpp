/*
 * Runs an ENet server on its own thread and one client per session on threads of their own, all
 * through a UDP proxy, and measures either a bulk transfer or rounds of request and answer. Run
 * creates the server host, starts every thread, waits until all clients are connected, then turns
 * on the proxy's impairment and raises the start flag. Each client counts itself finished, and Run
 * then sets stop so every loop ends and the threads are joined before the hosts are destroyed. All
 * threads share one Shared block: atomics for progress and signals, and a mutex over the first
 * error and the latency samples.
 */
#include "enet_reference.h"

#include <enet/enet.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "testing/peers/p2p_loopback/channel_transfer.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;
// Size of each reliable packet the server queues; 100000 bytes go as three packets of 32768 and a
// last one of 1696.
constexpr size_t kPiece = 32768;
// Every loop waits at most 1 ms in enet_host_service, so a change of start or stop is seen within
// about a millisecond.
constexpr int kServiceMs = 1;
constexpr auto kConnectLimit = std::chrono::seconds(5);
constexpr auto kRunLimit = std::chrono::minutes(5);
// Sender and checker must pass the same channel number, or every checked byte differs.
constexpr int kPatternChannel = 1;

struct Shared {
  // Clients that have had their CONNECT event; Run waits until this reaches the session count.
  std::atomic<int> connected{0};
  std::atomic<int> finished{0};
  // Raised by Run only after all clients are connected and the impairment is on.
  std::atomic<bool> start{false};
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> bytes{0};
  std::mutex mutex;
  std::string error;
  std::vector<double> rtts_ms;

  // Only the first error is kept, so later failures caused by it do not hide the cause; setting
  // stop winds every thread down.
  void Fail(const std::string& why) {
    std::lock_guard<std::mutex> lock(mutex);
    if (error.empty()) error = why;
    stop.store(true);
  }
};

ENetAddress Address(const char* ip, uint16_t port) {
  ENetAddress a{};
  enet_address_set_host_ip(&a, ip);
  a.port = port;
  return a;
}

void Send(ENetPeer* peer, const uint8_t* data, size_t size) {
  enet_peer_send(peer, 0, enet_packet_create(data, size, ENET_PACKET_FLAG_RELIABLE));
}

// The device's side: answers requests, and once started sends each client
// `bytes` of the pattern.
void Server(ENetHost* host, uint64_t bytes, Shared* shared) {
  std::vector<ENetPeer*> peers;
  bool queued = false;
  std::vector<uint8_t> piece(kPiece);
  while (!shared->stop.load()) {
    ENetEvent e;
    // One service call waits for an event, then enet_host_check_events drains the rest already
    // queued without waiting.
    int r = enet_host_service(host, &e, kServiceMs);
    for (; r > 0; r = enet_host_check_events(host, &e)) {
      if (e.type == ENET_EVENT_TYPE_CONNECT) {
        peers.push_back(e.peer);
      } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
        // Requests are echoed as they came, so a 64-byte request gets a 64-byte answer; the flush
        // sends it now rather than at the next service.
        Send(e.peer, e.packet->data, e.packet->dataLength);
        enet_packet_destroy(e.packet);
        enet_host_flush(host);
      }
    }
    // The whole transfer is queued once, to every peer connected so far, after start; bytes of 0,
    // as in request-answer runs, queues nothing.
    if (shared->start.load() && !queued && bytes > 0) {
      for (ENetPeer* peer : peers) {
        for (uint64_t at = 0; at < bytes; at += kPiece) {
          const size_t n = static_cast<size_t>(std::min<uint64_t>(kPiece, bytes - at));
          // Pattern bytes depend on their absolute offset, so the client can check each packet
          // against its running count.
          for (size_t k = 0; k < n; ++k) piece[k] = peers::TransferPatternByte(0, kPatternChannel, at + k);
          Send(peer, piece.data(), n);
        }
      }
      queued = true;
      enet_host_flush(host);
    }
  }
}

void Client(const ENetAddress& server, uint64_t bytes, int rounds, Shared* shared) {
  ENetHost* host = enet_host_create(nullptr, 1, 1, 0, 0);
  if (!host) return shared->Fail("enet: no client host");
  // The connection is only started here; up turns true when the CONNECT event arrives.
  ENetPeer* peer = enet_host_connect(host, &server, 1, 0);
  bool up = false;
  uint64_t received = 0;
  int round = 0;
  Clock::time_point asked{};
  bool waiting = false;
  uint8_t request[64] = {};
  while (!shared->stop.load()) {
    // One request is outstanding at a time: the next goes only after the answer, and the loop ends
    // once all rounds are answered.
    if (up && shared->start.load() && rounds > 0 && !waiting) {
      if (round == rounds) break;
      asked = Clock::now();
      Send(peer, request, sizeof(request));
      enet_host_flush(host);
      waiting = true;
    }
    ENetEvent e;
    int r = enet_host_service(host, &e, kServiceMs);
    for (; r > 0; r = enet_host_check_events(host, &e)) {
      if (e.type == ENET_EVENT_TYPE_CONNECT) {
        up = true;
        shared->connected.fetch_add(1);
      } else if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
        shared->Fail("enet: disconnected");
      } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
        // In request mode any received packet counts as the answer to the outstanding request.
        if (rounds > 0) {
          std::lock_guard<std::mutex> lock(shared->mutex);
          shared->rtts_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
          ++round;
          waiting = false;
        } else {
          // Reliable in-order delivery on one channel makes received + k the byte's offset in the
          // stream.
          for (size_t k = 0; k < e.packet->dataLength; ++k) {
            if (e.packet->data[k] != peers::TransferPatternByte(0, kPatternChannel, received + k)) {
              shared->Fail("enet: byte " + std::to_string(received + k) + " differs");
              break;
            }
          }
          received += e.packet->dataLength;
          shared->bytes.fetch_add(e.packet->dataLength);
        }
        enet_packet_destroy(e.packet);
      }
    }
    if (rounds == 0 && bytes > 0 && received >= bytes) break;
  }
  shared->finished.fetch_add(1);
  // Stays reachable until everyone is done, then leaves at once.
  while (!shared->stop.load()) {
    ENetEvent e;
    // Packets still arriving are destroyed unread.
    if (enet_host_service(host, &e, kServiceMs) > 0 && e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
  }
  enet_peer_reset(peer);
  enet_host_destroy(host);
}

EnetResult Run(peers::UdpProxy& proxy, const EnetPlace& place, const peers::ProxyImpairment& impairment,
               int sessions, uint64_t bytes, int rounds) {
  EnetResult result;
  const ENetAddress bind = Address(place.server_address, place.server_port);
  ENetHost* server = enet_host_create(&bind, static_cast<size_t>(sessions) + 4, 1, 0, 0);
  if (!server) {
    result.error = "enet: the server cannot bind";
    return result;
  }
  // The impairment is off while clients connect, so losses hit only the measured phase.
  proxy.SetImpairment({});
  Shared shared;
  std::thread server_thread(Server, server, bytes, &shared);
  const ENetAddress front = Address(place.proxy_address, place.proxy_port);
  std::vector<std::thread> clients;
  for (int i = 0; i < sessions; ++i) clients.emplace_back(Client, front, bytes, rounds, &shared);
  const auto connect_deadline = Clock::now() + kConnectLimit;
  while (shared.connected.load() < sessions && !shared.stop.load() && Clock::now() < connect_deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Fail also sets stop, so the run loop below exits at once.
  if (shared.connected.load() < sessions) shared.Fail("enet: not every client connected");
  proxy.SetImpairment(impairment);
  const auto start = Clock::now();
  shared.start.store(true);
  while (shared.finished.load() < sessions && !shared.stop.load() && Clock::now() - start < kRunLimit) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (shared.finished.load() < sessions) shared.Fail("enet: not done in time");
  // Releases clients waiting after they finished, and the server loop.
  shared.stop.store(true);
  // Both joins come before enet_host_destroy, since the server thread uses the host.
  for (std::thread& t : clients) t.join();
  server_thread.join();
  enet_host_destroy(server);
  proxy.SetImpairment({});
  result.bytes = shared.bytes.load();
  // Read after all joins, so no lock is needed.
  result.rtts_ms = shared.rtts_ms;
  result.error = shared.error;
  result.ok = shared.error.empty();
  return result;
}

}  // namespace

bool EnetStart(std::string* error) {
  if (enet_initialize() != 0) {
    *error = "enet_initialize failed";
    return false;
  }
  return true;
}

std::string EnetVersion() {
  const ENetVersion v = enet_linked_version();
  return std::to_string(ENET_VERSION_GET_MAJOR(v)) + "." + std::to_string(ENET_VERSION_GET_MINOR(v)) + "." +
         std::to_string(ENET_VERSION_GET_PATCH(v));
}

EnetResult EnetTransfer(peers::UdpProxy& proxy, const EnetPlace& place, const peers::ProxyImpairment& impairment,
                        int sessions, uint64_t bytes) {
  // rounds of 0 selects the transfer in both server and client.
  return Run(proxy, place, impairment, sessions, bytes, 0);
}

EnetResult EnetRequestAnswer(peers::UdpProxy& proxy, const EnetPlace& place, const peers::ProxyImpairment& impairment,
                             int rounds) {
  // One session and zero bytes, so the server only echoes.
  return Run(proxy, place, impairment, 1, 0, rounds);
}

}  // namespace bench
