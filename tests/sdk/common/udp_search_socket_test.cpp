/*
 * Tests a UDP device-search client against a local responder peer on loopback. The responder is
 * loaded with encoded answer datagrams and started before the client opens its socket and sends
 * probes. Each device answer the client decodes reaches `Collector::OnAnswer`, which copies it
 * under a mutex. Test threads then wait on the collector with a time bound. The tests check the
 * probe bytes and source port, repeated Open and Close, which datagrams are passed on or dropped,
 * and how the destination setting is checked.
 */
#include "sdk/common/udp_search_socket.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "testing/peers/search_responder/search_responder.h"

namespace {

using namespace std::chrono_literals;
using peers::SearchResponderPeer;

// One callback record copied into owned strings and bytes; the defaulted == lets EXPECT_EQ compare
// whole vectors of them.
struct Found {
  std::string ip, did, name;
  std::vector<uint8_t> mac;
  uint16_t port;
  int smart_connect;
  int type;
  bool operator==(const Found&) const = default;
};

// Googletest calls this to print a Found in a failure message; the mac bytes are left out of the
// text.
void PrintTo(const Found& f, std::ostream* os) {
  *os << "{" << f.ip << " " << f.did << " '" << f.name << "' port " << f.port << " type " << f.type
      << " smart " << f.smart_connect << "}";
}

struct Collector {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Found> found;
  // May run on a thread other than the test's, so the record is copied and pushed under the mutex
  // before waiters are woken; the mac is read as exactly 6 bytes.
  static void OnAnswer(const _stBcastParam* d, void* self) {
    auto* c = static_cast<Collector*>(self);
    std::lock_guard<std::mutex> lock(c->mutex);
    c->found.push_back({RecordText(d->ip), RecordText(d->did), RecordText(d->name),
                        std::vector<uint8_t>(d->mac, d->mac + 6), d->port, d->smart_connect,
                        d->device_type});
    c->changed.notify_all();
  }
  // Waits at most 5 s for at least n records and returns false on timeout, so an ASSERT ends the
  // test instead of hanging.
  bool Await(size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, 5s, [&] { return found.size() >= n; });
  }
  // Returns a copy taken under the lock, since answers may still be arriving.
  std::vector<Found> Got() {
    std::lock_guard<std::mutex> lock(mutex);
    return found;
  }
};

// A loopback device description; smart_connect -1 checks that a negative value survives encoding
// and decoding.
SearchResponderPeer::Device Camera(const char* did, uint8_t type) {
  SearchResponderPeer::Device d;
  d.ip = "127.0.0.1";
  d.did = did;
  d.name = "Porch";
  d.port = 8081;
  d.type = type;
  d.smart_connect = -1;
  return d;
}

// The record the callback should produce for d, with the fields in Found's order.
Found Expected(const SearchResponderPeer::Device& d) {
  return {d.ip, d.did, d.name, std::vector<uint8_t>(d.mac, d.mac + 6), d.port, d.smart_connect, d.type};
}

TEST(CUdpSearchSocket, ProbeAndAnswerRoundTripOnLoopback) {
  const auto cam = Camera("ABCD-123456-EFGHI", 21);
  SearchResponderPeer responder;
  responder.SetAnswers({SearchResponderPeer::EncodeAnswer(cam)});
  // The responder must already listen when the probe goes out, or the probe is lost.
  ASSERT_TRUE(responder.Start("127.0.0.1", kSearchPort));

  CUdpSearchSocket search;  // probes go to 127.0.0.1 by default
  ASSERT_EQ(search.Open(kSearchPort), 1);
  const int local_port = search.LocalPort();
  // The test expects the bound local port to lie between 1000 and 65534.
  EXPECT_GE(local_port, 1000);
  EXPECT_LE(local_port, 65534);
  EXPECT_EQ(search.Open(kSearchPort), 1);  // already open: same socket
  EXPECT_EQ(search.LocalPort(), local_port);

  Collector collector;
  // Search returns 4, the length of the probe the responder records below.
  EXPECT_EQ(search.Search(&Collector::OnAnswer, &collector), 4);
  ASSERT_TRUE(collector.Await(1));
  EXPECT_EQ(responder.LastProbe(), (std::vector<uint8_t>{0x44, 0x48, 0x01, 0x01}));
  // The answer returns to the probe's source port, which is the socket's own local port.
  EXPECT_EQ(responder.LastProbeSourcePort(), local_port);
  EXPECT_EQ(collector.Got(), std::vector<Found>{Expected(cam)});

  // A second probe is answered again, to the same callback.
  EXPECT_EQ(search.Search(&Collector::OnAnswer, &collector), 4);
  // The count includes the first record, so this waits for exactly one more answer.
  ASSERT_TRUE(collector.Await(2));

  EXPECT_EQ(search.Close(), 1);
  EXPECT_EQ(search.LocalPort(), 0);
  // After Close, LocalPort reads 0 and Search reports -1.
  EXPECT_EQ(search.Search(&Collector::OnAnswer, &collector), -1);
}

// Only device descriptions reach the callback; odd datagrams, even empty
// ones, leave the search running.
TEST(CUdpSearchSocket, OnlyDeviceAnswersAreDeliveredInArrivalOrder) {
  // Types 0 and 9 make the two delivered records distinguishable.
  const auto first = Camera("AAAA-000001-BBBBB", 0);
  const auto second = Camera("AAAA-000002-BBBBB", 9);
  SearchResponderPeer responder;
  responder.SetAnswers({
      SearchResponderPeer::EncodeAnswer(first, 0x0802),            // ignored type
      SearchResponderPeer::EncodeAnswer(first, 0x0801, 0x1234),    // other tag
      {},                                                          // empty datagram
      {0x44, 0x48},                                                // too short to hold a type
      SearchResponderPeer::EncodeAnswer(first),
      SearchResponderPeer::EncodeAnswer(second, 0x0801, 0x4844, 124),  // cut after the DID
  });
  ASSERT_TRUE(responder.Start("127.0.0.1", kSearchPort));
  CUdpSearchSocket search;
  ASSERT_EQ(search.Open(kSearchPort), 1);
  Collector collector;
  ASSERT_EQ(search.Search(&Collector::OnAnswer, &collector), 4);
  // Of the six datagrams, only the plain answer for first and the cut answer for second count as
  // device answers.
  ASSERT_TRUE(collector.Await(2));
  std::this_thread::sleep_for(20ms);  // nothing else may follow
  // The cut record keeps second's IP, DID, mac and port; every field after the 124-byte cut reads
  // as zero.
  Found cut = Expected(second);
  cut.name = "";  // past the end of the datagram: zeros
  cut.smart_connect = 0;
  cut.type = 0;
  EXPECT_EQ(collector.Got(), (std::vector<Found>{Expected(first), cut}));
}

TEST(CUdpSearchSocket, DestinationIsASettingAndBadValuesAreRefused) {
  CUdpSearchSocket search;
  EXPECT_FALSE(search.SetDestination("not an address"));
  EXPECT_FALSE(search.SetDestination(nullptr));
  // Ports 0 and 70000 are outside 1..65535, so Open returns 0.
  EXPECT_EQ(search.Open(0), 0);
  EXPECT_EQ(search.Open(70000), 0);

  // Probes follow the configured address.
  SearchResponderPeer responder;
  responder.SetAnswers({});
  ASSERT_TRUE(responder.Start("127.0.0.2", 18600));
  ASSERT_TRUE(search.SetDestination("127.0.0.2"));
  ASSERT_EQ(search.Open(18600), 1);
  // A null callback is accepted; only the probe's arrival is checked.
  EXPECT_EQ(search.Search(nullptr, nullptr), 4);
  EXPECT_TRUE(responder.AwaitProbes(1));
}

}  // namespace
