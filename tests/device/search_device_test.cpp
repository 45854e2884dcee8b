// The LAN search object against a search responder on loopback: every
// answer reaches the delegate as plain values, the probe goes where the
// setting says, and the one search socket goes with any object.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "camera_fixture.h"
#include "device/search_device.h"
#include "sdk/camera/camera_client.h"
#include "testing/peers/new_device/new_device.h"
#include "testing/peers/search_responder/search_responder.h"

namespace {

using peers::SearchResponderPeer;
using qvt::QVTSearchDevice;

// The arguments of one delegate call; the defaulted == compares every field, so one EXPECT_EQ
// checks the whole answer.
struct Found {
  int32_t type;
  std::string mac, name, addr;
  int32_t port;
  std::string did;
  int32_t smart_connect;
  bool operator==(const Found&) const = default;
};

class FoundDevices : public qvt::QVTSearchDeviceDelegate {
 public:
  void SearchDevice(int32_t type, const std::string& mac, const std::string& name,
                    const std::string& addr, int32_t port, const std::string& did,
                    int32_t smartConnect) override {
    // The append runs inside the waiter's Change, the same waiter Await checks, so a callback from
    // the search thread wakes the test thread.
    waiter.Change([&] { found.push_back({type, mac, name, addr, port, did, smartConnect}); });
  }
  bool Await(size_t n) {
    // Callers assert on the result, so a missing answer ends the test after five seconds instead
    // of hanging.
    return waiter.Await([&] { return found.size() >= n; }, std::chrono::seconds(5));
  }
  std::vector<Found> All() {
    // Copies under the waiter's mutex so a late callback cannot change the vector while it is
    // copied.
    std::lock_guard<std::mutex> lock(waiter.mutex());
    return found;
  }

 private:
  qvt_test::Waiter waiter;
  std::vector<Found> found;
};

TEST(SearchDeviceTest, EveryAnswerReachesTheDelegateAsPlainValues) {
  // Probes go where the client's setting says.
  ASSERT_TRUE(SetCameraSearchTarget("127.0.0.2", 8601));
  SearchResponderPeer responder;
  ASSERT_TRUE(responder.Start("127.0.0.2", 8601));
  SearchResponderPeer::Device device;
  device.ip = "127.0.0.2";
  // Reported as "00-0A-2B-3C-4D-FF": two uppercase hex digits per byte, joined by dashes.
  const uint8_t mac[6] = {0x00, 0x0a, 0x2b, 0x3c, 0x4d, 0xff};
  std::copy(std::begin(mac), std::end(mac), device.mac);
  device.port = 8081;
  device.did = "ABCD-123456-EFGHI";
  device.name = "Hall";
  device.smart_connect = -1;
  device.type = qvt::kDevicePanoramaCamera;
  responder.SetAnswers({SearchResponderPeer::EncodeAnswer(device)});

  FoundDevices delegate;
  {
    QVTSearchDevice search;
    search.setSearchDelegate(&delegate);
    // Two probes, one answer each: the delegate must get both, even though they are identical.
    search.Search();
    search.Search();
    ASSERT_TRUE(delegate.Await(2));
    // Detached before the search object is destroyed at the end of the block.
    search.setSearchDelegate(nullptr);
  }
  const std::vector<Found> found = delegate.All();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], (Found{21, "00-0A-2B-3C-4D-FF", "Hall", "127.0.0.2", 8081,
                             "ABCD-123456-EFGHI", -1}));
  EXPECT_EQ(found[1], found[0]) << "a repeated answer is reported again";
  ASSERT_TRUE(SetCameraSearchTarget(kDefaultSearchAddress, kSearchPort));
}

TEST(SearchDeviceTest, DestroyingOneObjectClosesTheSocketForTheOthers) {
  SearchResponderPeer responder;
  ASSERT_TRUE(responder.Start());
  responder.SetAnswers({SearchResponderPeer::EncodeAnswer({})});
  FoundDevices delegate;
  // Exists only to be destroyed: the search socket belongs to all objects at once.
  auto first = std::make_unique<QVTSearchDevice>();
  QVTSearchDevice second;
  second.setSearchDelegate(&delegate);
  second.Search();
  ASSERT_TRUE(delegate.Await(1));

  // Destroying any one object closes the shared socket, so the next Search from second sends
  // nothing.
  first.reset();
  second.Search();  // no socket: nothing goes out
  {
    QVTSearchDevice third;  // opens it again
    second.Search();
    ASSERT_TRUE(responder.AwaitProbes(2));
    ASSERT_TRUE(delegate.Await(2));
  }
  // Exactly two probes arrived: the first Search and the one after third reopened the socket.
  EXPECT_EQ(responder.Probes(), 2);
  // Each byte becomes two uppercase hex digits, so 0 gives "00" and 0x10 gives "10".
  EXPECT_EQ(QVTSearchDevice::MacText({0x0a, 0xff, 0, 1, 0x10, 0xab}), "0A-FF-00-01-10-AB");
  second.setSearchDelegate(nullptr);
}

// A LAN of several devices answers from one socket (the demo's home): a new
// camera that joins the network adds its answer, freshly set up, after the
// devices that were there.
TEST(SearchDeviceTest, ANewCameraThatJoinsAnswersBesideTheDevicesOfTheLan) {
  SearchResponderPeer lan;
  ASSERT_TRUE(lan.Start());
  SearchResponderPeer::Device home;
  home.did = "HOME-000001-AAAAA";
  home.smart_connect = 0;
  lan.SetAnswers({SearchResponderPeer::EncodeAnswer(home)});
  peers::NewDevicePeer fresh;
  peers::NewDevicePeer::Settings settings;
  // The new camera answers through the LAN's responder, since it has no search socket of its own.
  settings.shared_responder = &lan;
  settings.device.did = "NEWD-000001-BBBBB";
  ASSERT_TRUE(fresh.Start(settings)) << "no search socket of its own to take";

  FoundDevices delegate;
  QVTSearchDevice search;
  search.setSearchDelegate(&delegate);
  search.Search();
  ASSERT_TRUE(delegate.Await(1));
  fresh.Join();
  search.Search();
  // Three answers in all: home's from the first Search, then home's and the new camera's from the
  // second.
  ASSERT_TRUE(delegate.Await(3));
  search.setSearchDelegate(nullptr);
  const std::vector<Found> found = delegate.All();
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].did, "HOME-000001-AAAAA");
  EXPECT_EQ(found[1].did, "HOME-000001-AAAAA");
  EXPECT_EQ(found[2].did, "NEWD-000001-BBBBB");
  // The new camera reports 1 while home was set to 0, so this value comes from its fresh setup.
  EXPECT_EQ(found[2].smart_connect, 1);
  fresh.Stop();
}

}  // namespace
