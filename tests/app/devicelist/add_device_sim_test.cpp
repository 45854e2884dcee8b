// Adding a device found on the LAN, end to end in the app (its own screen
// table): a search responder on loopback answers each probe twice with one
// DID, the search lists it once, Done stores it, the device list shows its
// row and the push server hears of the new DID.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/devicelist/add_device_view_controller.h"
#include "app/devicelist/device_cell.h"
#include "app/devicelist/device_list_view_controller.h"
#include "app/devicelist/lan_search_controller.h"
#include "app/main/screen_table.h"
#include "device/device_codes.h"
#include "platform/audio/fake_backend.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "testing/app_harness/app_harness.h"
#include "testing/peers/push_server/push_server.h"
#include "testing/peers/search_responder/search_responder.h"

namespace {

using namespace std::chrono_literals;
using namespace qvt;

TEST(AddDeviceSimTest, ADeviceFoundOnTheLANIsStoredListedAndToldToThePushServer) {
  FakeAudioBackend audio;
  ScopedAudioBackend scoped_audio{&audio};
  peers::PushServerPeer push;
  std::string error;
  ASSERT_TRUE(push.Start({"127.0.0.1", "127.0.0.2"}, 0, &error)) << error;
  peers::SearchResponderPeer responder;
  peers::SearchResponderPeer::Device found;
  found.did = "LAN-000042-QVTAA";
  found.name = "Hallway";
  found.type = kDeviceBulletCamera;
  const auto answer = peers::SearchResponderPeer::EncodeAnswer(found);
  // The same encoded answer goes out twice for each probe, so the search screen has to merge
  // answers by DID; the single row expected later shows that it did.
  responder.SetAnswers({answer, answer});
  ASSERT_TRUE(responder.Start());

  qvt_testing::AppHarnessOptions options;
  options.first_run = false;
  options.screens = FillScreenTable;
  options.push_server.hosts = {"127.0.0.1", "127.0.0.2"};
  options.push_server.port = push.port();
  qvt_testing::AppHarness app(options);
  app.LaunchToTabs();
  // The harness hands back the device list as a base screen type, so it is downcast; the ASSERT
  // stops the test before any use if it is some other screen.
  auto* list = dynamic_cast<QVTDeviceListViewController*>(app.app().deviceListVC());
  ASSERT_NE(list, nullptr);
  ui::Driver& d = app.driver();

  // Row 0 of section 0 on the device list opens the add form, as the next check confirms.
  d.SelectRow(*list->tblDataView(), 0, 0);
  d.FinishAnimations();
  auto* form = dynamic_cast<QVTAddDeviceViewController*>(d.VisibleScreen());
  ASSERT_NE(form, nullptr) << d.Dump();
  // Section 2, row 0 of the add form opens the LAN search screen.
  d.SelectRow(*form->addDeviceView(), 2, 0);
  d.FinishAnimations();
  auto* search = dynamic_cast<QVTLANSearchController*>(d.VisibleScreen());
  ASSERT_NE(search, nullptr) << d.Dump();
  // Waiting for the first probe means the search has started sending before the loop is run for
  // answers.
  ASSERT_TRUE(responder.AwaitProbes(1));
  // Both answers reach the screen (the second one dropped) before its 2 s end.
  ASSERT_TRUE(app.RunUntil([&] { return !search->DeviceArray().empty(); }));
  // A predicate that is never true just runs the loop for 300 ms, which leaves time for the
  // duplicate answer to arrive.
  app.RunUntil([] { return false; }, 300ms);
  // Moving the clock on by the search time ends the search, so the result table is filled and
  // shown.
  d.Advance(QVTLANSearchController::kSearchTime);
  ASSERT_EQ(search->SearchTable()->NumberOfRows(0), 1);
  EXPECT_TRUE(d.Exists("QVTSearchDeviceCell/[LAN-000042-QVTAA]"));

  // Picking the found row hands the model back to the form and pops the search, leaving the form
  // on top with its fields filled.
  d.SelectRow(*search->SearchTable(), 0, 0);
  d.FinishAnimations();
  ASSERT_EQ(d.VisibleScreen(), form);
  EXPECT_EQ(form->FieldWithTag(QVTAddDeviceViewController::kIDTag)->text(), "LAN-000042-QVTAA");
  EXPECT_EQ(form->FieldWithTag(QVTAddDeviceViewController::kNameTag)->text(), "Hallway");
  d.Tap("<QVTAddDeviceViewController>/NavigationBar/Button[loc_Done]");
  d.FinishAnimations();

  ASSERT_EQ(d.VisibleScreen(), list);
  ASSERT_EQ(app.manager().DeviceCount(), 1u);
  const DevicePtr stored = app.manager().DeviceAtIndex(0);
  EXPECT_EQ(stored->DeviceID(), "LAN-000042-QVTAA");
  EXPECT_EQ(stored->DeviceType(), kDeviceBulletCamera);
  // The address is the one the answer came from on loopback; the port is 81 although found.port
  // was never set, so it comes from the answer.
  EXPECT_EQ(stored->IP(), "127.0.0.1");
  EXPECT_EQ(stored->port(), 81);
  EXPECT_EQ(stored->LinkMode(), 1);
  // Row 1 of section 0 holds the new device, below the add row that opened the form.
  auto* cell = dynamic_cast<QVTDeviceCell*>(list->tblDataView()->CellForRow({1, 0}));
  ASSERT_NE(cell, nullptr) << d.Dump();
  EXPECT_TRUE(d.Exists("QVTDeviceCell/[Hallway]")) << d.Dump();

  bool edited = false;
  // Other requests may reach the push server first, so up to 8 are awaited one count at a time, at
  // most 5000 each, stopping once a terminal edit has been seen.
  for (size_t n = 1; n <= 8 && !edited; ++n) {
    push.AwaitRequest(n, 5000);
    edited = push.Count("POST", "/v1/terminal/edit") > 0;
  }
  ASSERT_TRUE(edited);
  for (const auto& r : push.Requests()) {
    if (r.path != "/v1/terminal/edit") continue;
    // A new device has no earlier DID, so the old terminal number is empty.
    EXPECT_EQ(r.Json()["oldTerminalNo"], "");
    EXPECT_EQ(r.Json()["newTerminalNo"], "LAN-000042-QVTAA");
  }
  app.Terminate();
}

}  // namespace
