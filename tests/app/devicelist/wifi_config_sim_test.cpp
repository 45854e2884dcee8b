// The Wi-Fi wizard end to end on loopback: the add form opens it, the
// phone's speaker is a WAV file and its vuzur frames reach a new device on
// loopback, which hears the network by both, joins, answers the wizard's
// LAN search and is stored by the add form.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/devicelist/add_device_view_controller.h"
#include "app/devicelist/provisioning_jobs.h"
#include "app/devicelist/wifi_config_controller.h"
#include "device/device_codes.h"
#include "platform/ui/navigation_controller.h"
#include "provisioning/datagram_sink.h"
#include "testing/peers/new_device/new_device.h"
#include "testing/screen_world/screen_world.h"

namespace {

using namespace std::chrono_literals;
using namespace qvt;

TEST(WiFiWizardSimTest, TheNewDeviceHearsTheNetworkAnswersAndTheFormStoresIt) {
  // The device peer is started before the world exists, so it is already listening when the wizard
  // sends.
  peers::NewDevicePeer device;
  peers::NewDevicePeer::Settings settings;
  settings.device.did = "NEWD-000007-QVTAB";
  settings.device.name = "Garden";
  settings.device.type = kDeviceCamera;
  ASSERT_TRUE(device.Start(settings));

  screen_world::ScreenWorld world;
  world.SetWifiName("HomeNet");
  LoopbackRedirectSink sink;
  // The wizard's datagrams go to the loopback sink through services, so the vuzur frames reach the
  // peer started above.
  world.services().datagram_sink = &sink;
  // The speaker writes into this WAV in the world's home folder, which the peer later reads back
  // to hear the network.
  const std::string wav = (world.home() / "speaker.wav").string();
  auto speaker = std::make_shared<VoicePlayer>();
  speaker->setPlayerType(0);
  ASSERT_EQ(speaker->setWavPlayer(wav), 0);
  InstallWizardTones(*speaker);
  // The phone's real pace between the bytes of a frame, shortened.
  VuzurSettings vuzur;
  // Frames are still sent byte by byte, so the test's wall time stays short.
  vuzur.byte_interval = 1ms;

  ui::Driver& d = world.driver();
  auto form = std::make_shared<QVTAddDeviceViewController>(world.services());
  std::shared_ptr<QVTWIFIConfigController> wizard;
  // The maker runs only when the form's row is selected below. It builds the wizard with the
  // shared speaker, sink and vuzur settings, passes back to ReceiveModel, and keeps the wizard in
  // the outer pointer so the test can drive it.
  form->setWizardMaker([&](std::function<void(const QVTSearchDeviceModel&)> back) {
    wizard = std::make_shared<QVTWIFIConfigController>(world.services());
    wizard->setEngines(WizardEngines::Make(speaker, sink, DefaultClock(), vuzur));
    wizard->ReceiveModel(std::move(back));
    return wizard;
  });
  auto first = std::make_shared<QVTViewController>();
  auto nav = std::make_shared<ui::NavigationController>(first);
  nav->SetNavigationBarHidden(true);
  d.SetRoot(nav);
  nav->PushViewController(form, false);
  d.RunUntilIdle();
  // Row 3 of section 0 opens the wizard; the asserts that follow check that it was made and is now
  // on top.
  form->DidSelectRow(*form->addDeviceView(), ui::IndexPath{3, 0});
  d.FinishAnimations();
  ASSERT_NE(wizard, nullptr) << d.Dump();
  ASSERT_EQ(nav->top_view_controller(), wizard.get()) << d.Dump();
  // The jobs are taken now so they can still be awaited after the wizard is released at the end.
  auto jobs = wizard->Jobs();

  wizard->TypeBtnClick(kWizardCamera);
  d.Tap("[loc_Next]");
  // The spaces on both sides show the split below: the sound carries the trimmed password and
  // vuzur the typed one.
  wizard->PwdField()->SetText(" pass 1 ");
  const Clock::TimePoint start = world.clock().Now();
  d.Tap("[loc_StartConfiguration]");

  // Moves the manual clock in 100-ms steps, each once the jobs wait again.
  auto run_to = [&](double seconds) {
    while (std::chrono::duration<double>(world.clock().Now() - start).count() + 1e-9 < seconds) {
      // Each settle waits at most 5 s of real time. When the jobs do not settle, it moves the
      // clock on without recording a failure.
      const auto limit = std::chrono::steady_clock::now() + 5s;
      while (std::chrono::steady_clock::now() < limit) {
        const auto next = world.clock().NextDeadline();
        // Settled means every running job is asleep and no deadline is due at or before now.
        if (jobs->Sleeping() == jobs->Running() && (!next || *next > world.clock().Now())) break;
        std::this_thread::sleep_for(200us);
      }
      d.Advance(100ms);
    }
  };

  run_to(1);
  std::vector<voice_rx::Payload> heard;
  // The peer reads the WAV only once the speaker has stopped, polling for at most 100 × 50 ms = 5
  // s of real time.
  for (int i = 0; i < 100 && heard.empty(); ++i) {
    std::this_thread::sleep_for(50ms);
    if (speaker->isStopped()) heard = peers::NewDevicePeer::HearWav(wav);
  }
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].name, "HomeNet");
  EXPECT_EQ(heard[0].password, "pass 1") << "trimmed for the sound wave";

  run_to(6);
  ASSERT_TRUE(device.AwaitVuzur(10s)) << device.VuzurDatagrams() << " datagrams";
  EXPECT_EQ(device.Vuzur()->ssid, "HomeNet");
  EXPECT_EQ(device.Vuzur()->password, " pass 1 ") << "as typed for vuzur";
  EXPECT_TRUE(device.Joined());

  // Searching starts at 25 s, so the peer's answer can only come after this point.
  run_to(25);
  ASSERT_TRUE(world.RunUntil([&] { return !wizard->SearchArr().empty(); }, 5s)) << device.Probes() << " probes";
  EXPECT_TRUE(wizard->isExit());
  EXPECT_FALSE(wizard->DeviceView()->hidden());
  // Picking the found device pops back to the form and fills its ID field. Done then makes the
  // manager store it under the peer's name.
  d.SelectRow(*wizard->DeviceTable(), 0, 0);
  d.FinishAnimations();
  ASSERT_EQ(nav->top_view_controller(), form.get());
  EXPECT_EQ(form->FieldWithTag(QVTAddDeviceViewController::kIDTag)->text(), "NEWD-000007-QVTAB");
  d.Tap("<QVTAddDeviceViewController>/NavigationBar/Button[loc_Done]");
  d.FinishAnimations();
  ASSERT_EQ(world.manager().DeviceCount(), 1u);
  EXPECT_EQ(world.manager().DeviceAtIndex(0)->DeviceID(), "NEWD-000007-QVTAB");
  EXPECT_EQ(world.manager().DeviceAtIndex(0)->DeviceName(), "Garden");

  // The wizard and the root are released before the jobs are awaited, so no job is left holding
  // the wizard when the peer stops.
  wizard.reset();
  d.SetRoot(nullptr);
  EXPECT_TRUE(jobs->AwaitIdle());
  device.Stop();
}

}  // namespace
