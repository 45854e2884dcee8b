// The add and edit form with its cells and hint overlay, the LAN search,
// the QR scanner and the shake screen, on the screen world's device
// manager, with the push server on loopback.
#include <gtest/gtest.h>

#include <qrencode.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/devicelist/add_device_view_controller.h"
#include "app/devicelist/device_type_view_controller.h"
#include "app/devicelist/lan_search_controller.h"
#include "app/devicelist/qrcode_controller.h"
#include "app/shell/push_client.h"
#include "device/app_keys.h"
#include "device/device_codes.h"
#include "platform/core/files.h"
#include "platform/core/http_client.h"
#include "platform/core/image.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/capture.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/sound.h"
#include "testing/peers/push_server/push_server.h"
#include "testing/peers/search_responder/search_responder.h"
#include "testing/screen_world/scoped_language.h"
#include "tests/app/devicelist/device_list_test_support.h"

namespace {

using namespace qvt;
using namespace qvt::ui;
using devicelist_test::PictureDir;
using devicelist_test::ToastTexts;

// Each FormFixture starts its push server peer on this fixed port and points the push client at it
// through settings.port.
constexpr uint16_t kPushPort = 20020;

// The form in a navigation controller over a plain first screen, the push
// client talking to the push server peer.
class FormFixture {
 public:
  // The order matters: the server runs before the client exists, and the HTTP client runs on the
  // world's loop. The push client, whose uuid callback gives "PHONE-1", is put into the world's
  // services, so forms built from those services send through it. Both observers record the
  // notification's name in posted_.
  FormFixture() {
    // A constructor cannot return early, so failure is an EXPECT here and the case carries on.
    EXPECT_TRUE(server_.Start({"127.0.0.1"}, kPushPort));
    http_ = std::make_unique<HttpClient>(HttpSettings{}, &world_.loop());
    PushServerSettings settings;
    settings.port = kPushPort;
    push_ = std::make_unique<PushClient>(settings, http_.get(), &world_.defaults(), [] { return std::string("PHONE-1"); });
    world_.services().push = push_.get();
    world_.notifications().AddObserver(this, std::string(AppNotification::kAddDeviceRefresh),
                                       [this](const Notification&) { posted_.push_back("AddDeviceRefresh"); });
    world_.notifications().AddObserver(this, std::string(AppNotification::kAddEditRefresh),
                                       [this](const Notification&) { posted_.push_back("AddEditRefresh"); });
  }
  // The observers were added with this as their key, so removing them here means no lambda
  // capturing this runs after the fixture is gone.
  ~FormFixture() { world_.notifications().RemoveObserver(this); }

  // Each call builds a new navigation stack, so ShowEdit after an earlier Show replaces that form.
  // The plain first screen stays underneath, so a saved form pops back to it and FormOnTop turns
  // false.
  void Show(std::shared_ptr<QVTAddDeviceViewController> form) {
    form_ = std::move(form);
    first_ = std::make_shared<QVTViewController>();
    nav_ = std::make_shared<NavigationController>(first_);
    nav_->SetNavigationBarHidden(true);
    driver().SetRoot(nav_);
    nav_->PushViewController(form_, false);
    // Running until idle lets the push and first layout finish before any field is read.
    driver().RunUntilIdle();
  }
  void ShowAdd() { Show(std::make_shared<QVTAddDeviceViewController>(world_.services())); }
  void ShowEdit(int32_t index) { Show(QVTAddDeviceViewController::ForEditing(world_.services(), index)); }

  Driver& driver() { return world_.driver(); }
  std::string Field(int tag) {
    driver().window().LayoutIfNeeded();
    TextField* field = form_->FieldWithTag(tag);
    return field ? field->text() : "<none>";
  }
  void SetField(int tag, const std::string& text) {
    driver().window().LayoutIfNeeded();
    TextField* field = form_->FieldWithTag(tag);
    // An ASSERT inside a void helper returns from the helper only; the calling case goes on.
    ASSERT_NE(field, nullptr) << tag;
    field->SetText(text);
  }
  std::string TypeLabel() {
    driver().window().LayoutIfNeeded();
    auto* cell = dynamic_cast<QVTDeviceTypeCell*>(form_->addDeviceView()->CellForRow({0, 1}));
    return cell ? cell->DeviceTypeLabel->text() : "<none>";
  }
  void Done() { driver().Tap("<QVTAddDeviceViewController>/NavigationBar/Button[loc_Done]"); }
  bool FormOnTop() { return nav_->top_view_controller() == form_.get(); }
  // The push server's edit requests, waiting a little for `expected` of them.
  std::vector<peers::PushServerRequest> Edits(size_t expected) {
    // The wait happens only when requests are expected, and its timeout result is ignored. Callers
    // check the size of the filtered list, which keeps only terminal edit requests in the order
    // the server holds them.
    if (expected > 0) server_.AwaitRequest(expected, 5000);
    std::vector<peers::PushServerRequest> edits;
    for (const auto& r : server_.Requests()) {
      if (r.path == PushClient::kTerminalEditPath) edits.push_back(r);
    }
    return edits;
  }

  // Members are destroyed in reverse order, so the form and navigation go first and world_ goes
  // last. That order matters because the HTTP and push clients use the world's loop and defaults.
  screen_world::ScreenWorld world_;
  peers::PushServerPeer server_;
  std::unique_ptr<HttpClient> http_;
  std::unique_ptr<PushClient> push_;
  std::shared_ptr<QVTViewController> first_;
  std::shared_ptr<NavigationController> nav_;
  std::shared_ptr<QVTAddDeviceViewController> form_;
  // Names of the refresh notifications, in the order they were posted.
  std::vector<std::string> posted_;
};

// ---------------------------------------------------------------- the Part's cases

TEST(AddDeviceFormTest, EdgeCases) {
  // Each case runs on a fresh FormFixture (see the loop at the end), so no state passes from one
  // case to the next.
  struct Case {
    const char* name;
    std::function<void(FormFixture&)> run;
  };
  const Case cases[] = {
      {"a fresh form: default name, empty ID, admin, no password, camera, four sections",
       [](FormFixture& f) {
         f.ShowAdd();
         EXPECT_EQ(f.driver().Text("<QVTAddDeviceViewController>/NavigationBar/Label"), Localized("loc_AddDevice"));
         EXPECT_EQ(f.form_->addDeviceView()->NumberOfSections(), 4);
         // Tags 10, 12, 13 and 14 are the name, ID, user and password fields, as the cases below
         // use them.
         EXPECT_EQ(f.Field(10), "RAZEVAD");
         EXPECT_EQ(f.Field(12), "");
         EXPECT_EQ(f.Field(13), "admin");
         EXPECT_EQ(f.Field(14), "");
         EXPECT_EQ(f.TypeLabel(), Localized("loc_VideoCamera"));
         // The password is masked, and the ID field asks for an ASCII keyboard.
         EXPECT_TRUE(f.form_->FieldWithTag(14)->secure_text_entry());
         EXPECT_EQ(f.form_->FieldWithTag(12)->keyboard_type(), KeyboardType::kAsciiCapable);
         EXPECT_TRUE(f.driver().Exists("[loc_ScanQRCode]"));
         EXPECT_TRUE(f.driver().Exists("[loc_LANSearch]"));
         EXPECT_TRUE(f.driver().Exists("[loc_WirelessWIFIConfiguration]"));
         f.driver().SavePicture(PictureDir() / "add_device_form.png");
       }},
      {"edit mode: one section with the stored values",
       [](FormFixture& f) {
         // The last two arguments are the user and password, which the edit form shows in fields
         // 13 and 14.
         f.world_.AddDevice(kDeviceAlarmCamera, "Garage", "GAR-000002-BBBBB", "", 0, 1, "guard", "s3cret");
         f.ShowEdit(0);
         EXPECT_EQ(f.driver().Text("<QVTAddDeviceViewController>/NavigationBar/Label"), Localized("loc_ModifyDevice"));
         // Editing shows only the one section of fields, with no scan, search or Wi-Fi rows.
         EXPECT_EQ(f.form_->addDeviceView()->NumberOfSections(), 1);
         EXPECT_EQ(f.Field(10), "Garage");
         EXPECT_EQ(f.Field(12), "GAR-000002-BBBBB");
         EXPECT_EQ(f.Field(13), "guard");
         EXPECT_EQ(f.Field(14), "s3cret");
         EXPECT_EQ(f.TypeLabel(), Localized("loc_AlarmIPC"));
         EXPECT_FALSE(f.driver().Exists("[loc_ScanQRCode]"));
         f.driver().SavePicture(PictureDir() / "edit_device_form.png");
       }},
      {"an empty user is refused with the user field's toast; an empty password is accepted",
       [](FormFixture& f) {
         f.ShowAdd();
         f.SetField(12, "NEW-000003-CCCCC");
         f.SetField(13, "");
         f.Done();
         // ToastTexts lists every toast on screen, so this proves the user message is the only
         // refusal and an empty password raised none.
         EXPECT_EQ(ToastTexts(f.driver()), std::vector<std::string>{Localized("loc_UserName") + Localized("loc_CanNotBeEmpty")});
         EXPECT_TRUE(f.FormOnTop());
         EXPECT_EQ(f.world_.manager().DeviceCount(), 0u);
         f.SetField(13, "admin");
         f.Done();
         // The pop is animated; FormOnTop reads false only after the animations finish.
         f.driver().FinishAnimations();
         EXPECT_FALSE(f.FormOnTop());
         ASSERT_EQ(f.world_.manager().DeviceCount(), 1u);
         EXPECT_EQ(f.world_.manager().DeviceAtIndex(0)->Password(), "");
         // A successful add posts the add refresh once and no edit refresh.
         EXPECT_EQ(f.posted_, std::vector<std::string>{"AddDeviceRefresh"});
       }},
      {"a DID already listed: the toast and no push-server request",
       [](FormFixture& f) {
         f.world_.AddDevice(kDeviceCamera, "Porch", "POR-000001-AAAAA");
         f.ShowAdd();
         // The DID is typed in lower case and is still refused, so the duplicate check ignores
         // case.
         f.SetField(12, "por-000001-aaaaa");
         f.Done();
         EXPECT_EQ(ToastTexts(f.driver()), std::vector<std::string>{Localized("loc_DeviceAlreadyExists")});
         EXPECT_TRUE(f.FormOnTop());
         EXPECT_TRUE(f.posted_.empty());
         // A good one after it: only its request reaches the server.
         f.SetField(12, "NEW-000004-DDDDD");
         f.Done();
         // Count of 1 on the whole server shows the refused attempt sent nothing and only the good
         // DID went out.
         const auto edits = f.Edits(1);
         ASSERT_EQ(f.server_.Count(), 1u);
         ASSERT_EQ(edits.size(), 1u);
         EXPECT_EQ(edits[0].Json()["oldTerminalNo"], "");
         EXPECT_EQ(edits[0].Json()["newTerminalNo"], "NEW-000004-DDDDD");
         // The uuid is the value from the fixture's callback.
         EXPECT_EQ(edits[0].Json()["uuid"], "PHONE-1");
       }},
      {"a battery doorbell with a malformed ID: the invalid-ID toast",
       [](FormFixture& f) {
         f.ShowAdd();
         // Sets the type the way the type picker would, so the battery doorbell's ID check applies
         // on Done.
         f.form_->DeliverIndexWith(kDeviceBatteryDoorbell);
         f.SetField(12, "BELL-1-X");
         f.Done();
         EXPECT_EQ(ToastTexts(f.driver()), std::vector<std::string>{Localized("loc_DeviceStatusInvalidID")});
         EXPECT_TRUE(f.FormOnTop());
       }},
      {"a user name or password longer than 63 bytes is refused with its message, not cut",
       [](FormFixture& f) {
         f.ShowAdd();
         f.SetField(12, "NEW-000005-EEEEE");
         // Type enters text through the driver rather than setting it. 64 bytes is one over the 63
         // allowed, and the form refuses it instead of cutting it.
         f.driver().Type(*f.form_->FieldWithTag(14), std::string(64, 'p'));
         f.Done();
         EXPECT_EQ(ToastTexts(f.driver()), std::vector<std::string>{Localized("loc_PasswordTooLong")});
         EXPECT_TRUE(f.FormOnTop());
         EXPECT_EQ(f.world_.manager().DeviceCount(), 0u);
         f.driver().SavePicture(PictureDir() / "add_device_password_too_long.png");
         // The clock moves 3 s before the next try; the next check reads only the last toast.
         f.driver().Advance(std::chrono::seconds(3));
         // Now only the user name is too long, since 63 bytes of password is allowed.
         f.SetField(13, std::string(64, 'u'));
         f.SetField(14, std::string(63, 'p'));
         f.Done();
         EXPECT_EQ(ToastTexts(f.driver()).back(), Localized("loc_UserNameTooLong"));
         EXPECT_EQ(f.world_.manager().DeviceCount(), 0u);
         f.driver().Advance(std::chrono::seconds(3));
         // 63 bytes each fit whole.
         f.SetField(13, std::string(63, 'u'));
         f.Done();
         f.driver().FinishAnimations();
         EXPECT_FALSE(f.FormOnTop());
         ASSERT_EQ(f.world_.manager().DeviceCount(), 1u);
         EXPECT_EQ(f.world_.manager().DeviceAtIndex(0)->Username(), std::string(63, 'u'));
         EXPECT_EQ(f.world_.manager().DeviceAtIndex(0)->Password(), std::string(63, 'p'));
       }},
      {"picking a type replaces a typed name with the property's",
       [](FormFixture& f) {
         f.ShowAdd();
         f.SetField(10, "Typed name");
         f.SetField(14, "typedpw");
         // Row 1 of section 0 opens the type list; tapping an entry returns to the form.
         f.driver().SelectRow(*f.form_->addDeviceView(), 0, 1);
         f.driver().FinishAnimations();
         f.driver().Tap("[loc_BatteryDoorbell]");
         f.driver().FinishAnimations();
         EXPECT_TRUE(f.FormOnTop());
         EXPECT_EQ(f.form_->DeviceType(), kDeviceBatteryDoorbell);
         EXPECT_EQ(f.TypeLabel(), Localized("loc_BatteryDoorbell"));
         // The typed name gives way to the default name again.
         EXPECT_EQ(f.Field(10), "RAZEVAD");
         // The typed password is no property's, and stays.
         EXPECT_EQ(f.Field(14), "typedpw");
       }},
      {"a QR result fills the ID only",
       [](FormFixture& f) {
         f.ShowAdd();
         f.form_->DeliverIndexWith(kDeviceBulletCamera);
         // DeliverIDWith puts any text into the ID field with no format check, and leaves the
         // name, user and type alone.
         f.form_->DeliverIDWith("not a DID: any text");
         EXPECT_EQ(f.Field(12), "not a DID: any text");
         EXPECT_EQ(f.Field(10), "RAZEVAD");
         EXPECT_EQ(f.Field(13), "admin");
         // The bullet camera type is shown under the loc_GunMachine key.
         EXPECT_EQ(f.TypeLabel(), Localized("loc_GunMachine"));
       }},
      {"a LAN search result fills name, ID, type, address and port",
       [](FormFixture& f) {
         f.ShowAdd();
         // Fields in order: type, MAC, name, address, port, DID, as the checks below read them
         // back.
         QVTSearchDeviceModel model{kDeviceAlarmCamera, "00-1A-2B-3C-4D-5E", "Shed", "127.0.0.9", 81, "SHD-000009-EEEEE"};
         f.form_->PassSearchModel(model);
         EXPECT_EQ(f.Field(10), "Shed");
         EXPECT_EQ(f.Field(12), "SHD-000009-EEEEE");
         EXPECT_EQ(f.TypeLabel(), Localized("loc_AlarmIPC"));
         // Address, port and MAC have no fields on the form and are read from its accessors.
         EXPECT_EQ(f.form_->DeviceAddr(), "127.0.0.9");
         EXPECT_EQ(f.form_->port(), 81);
         EXPECT_EQ(f.form_->DeviceMac(), "00-1A-2B-3C-4D-5E");
       }},
      {"a type without a row leaves the type row as it was",
       [](FormFixture& f) {
         f.ShowAdd();
         // The wired doorbell has no row in the type list, so the label keeps the camera it
         // started with.
         f.form_->DeliverIndexWith(kDeviceWiredDoorbell);
         EXPECT_EQ(f.TypeLabel(), Localized("loc_VideoCamera"));
       }},
      {"each help button shows its hint; a tap anywhere closes it",
       [](FormFixture& f) {
         f.ShowAdd();
         // Help buttons are tagged 2, 3 and 4 on the ID, user and password cells, each with its
         // own hint title.
         const std::pair<int, const char*> hints[] = {
             {2, "loc_IDNotesTitle"}, {3, "loc_UserNotesTitle"}, {4, "loc_PassWordNotesTitle"}};
         EXPECT_FALSE(f.form_->FieldWithTag(10)->superview()->superview() == nullptr);
         for (const auto& [tag, title] : hints) {
           SCOPED_TRACE(tag);
           // The button is found by its accessibility name and its tag within the input cell.
           f.driver().Tap("QVTInputDeviceInfoCell/@AccessoryBtn#" + std::to_string(tag));
           ASSERT_NE(f.form_->Notes(), nullptr);
           EXPECT_TRUE(f.driver().Exists(std::string("QVTNotesView/[") + title + "]"));
           if (tag == 2) {
             EXPECT_TRUE(f.driver().Exists("QVTNotesView/[loc_IDNotesContent]"));
             // The ID hint also shows a sample ID after "ID:".
             EXPECT_TRUE(f.driver().Exists(std::string("QVTNotesView/[ID:") + QVTNotesView::kSampleDeviceID + "]"));
             f.driver().SavePicture(PictureDir() / "add_device_hint.png");
           }
           // #100 is the overlay view that takes the closing tap; after it, Notes() is null and no
           // overlay is left.
           f.driver().Tap("QVTNotesView/#100");
           EXPECT_EQ(f.form_->Notes(), nullptr);
           EXPECT_FALSE(f.driver().Exists("QVTNotesView"));
         }
       }},
      {"the wizard row opens nothing until a wizard is given",
       [](FormFixture& f) {
         f.ShowAdd();
         // Section 3, row 0 is the wizard row; with no wizard given, selecting it pushes nothing.
         f.driver().SelectRow(*f.form_->addDeviceView(), 3, 0);
         f.driver().FinishAnimations();
         EXPECT_TRUE(f.FormOnTop());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FormFixture f;
    c.run(f);
  }
}

TEST(AddDeviceFormTest, EditSendsOldAndNewIDOnlyOnceTheStoreTookIt) {
  FormFixture f;
  f.world_.AddDevice(kDeviceCamera, "Porch", "POR-000001-AAAAA");
  f.world_.AddDevice(kDeviceBatteryDoorbell, "Bell", "BEL-000002-BBBBB");
  // ID() is the store's own number and does not change with the DID, so GetDeviceByID(porch)
  // follows the device through the edit.
  const int32_t porch = f.world_.manager().DeviceAtIndex(0)->ID();

  // Another device's DID: refused, the form stays, nothing is sent.
  f.ShowEdit(0);
  // This DID already belongs to the second stored device.
  f.SetField(12, "BEL-000002-BBBBB");
  f.Done();
  EXPECT_EQ(ToastTexts(f.driver()), std::vector<std::string>{Localized("loc_DeviceAlreadyExists")});
  EXPECT_TRUE(f.FormOnTop());
  EXPECT_TRUE(f.posted_.empty());
  // The refused edit left the stored DID as it was.
  EXPECT_EQ(f.world_.manager().GetDeviceByID(porch)->DeviceID(), "POR-000001-AAAAA");

  // A new DID: stored, then old and new go to the server.
  f.SetField(12, "POR-000777-AAAAA");
  f.SetField(10, "Front porch");
  f.Done();
  f.driver().FinishAnimations();
  EXPECT_FALSE(f.FormOnTop());
  // An edit posts the edit refresh, never the add refresh.
  EXPECT_EQ(f.posted_, std::vector<std::string>{"AddEditRefresh"});
  EXPECT_EQ(f.world_.manager().GetDeviceByID(porch)->DeviceID(), "POR-000777-AAAAA");
  EXPECT_EQ(f.world_.manager().GetDeviceByID(porch)->DeviceName(), "Front porch");
  auto edits = f.Edits(1);
  // The refused attempt sent nothing, so this is the only request.
  ASSERT_EQ(f.server_.Count(), 1u);
  EXPECT_EQ(edits[0].Json()["oldTerminalNo"], "POR-000001-AAAAA");
  EXPECT_EQ(edits[0].Json()["newTerminalNo"], "POR-000777-AAAAA");

  // A battery doorbell's malformed DID: the invalid-ID toast.
  f.ShowEdit(1);
  f.SetField(12, "BEL-2-B");
  f.Done();
  EXPECT_EQ(ToastTexts(f.driver()).back(), Localized("loc_DeviceStatusInvalidID"));
  EXPECT_TRUE(f.FormOnTop());

  // Unchanged DID: sent with both equal.
  f.SetField(12, "BEL-000002-BBBBB");
  f.Done();
  // The second edit is the later one in the server's list; equal old and new numbers show the
  // request is sent even when the DID did not change.
  edits = f.Edits(2);
  ASSERT_EQ(edits.size(), 2u);
  EXPECT_EQ(edits[1].Json()["oldTerminalNo"], "BEL-000002-BBBBB");
  EXPECT_EQ(edits[1].Json()["newTerminalNo"], "BEL-000002-BBBBB");
}

// A type picked after the ID and the login were typed: they stay, and the
// name comes back from its property. Editing, the form still tells the
// push server the ID it was opened with as the old one.
class TypePickedAfterTyping : public ::testing::TestWithParam<const char*> {};

TEST_P(TypePickedAfterTyping, KeepsTheTypedIDAndLogin) {
  FormFixture f;
  // Each run uses one language, en or de. The taps name localization keys, so the same steps work
  // in both.
  screen_world::ScopedLanguage language(GetParam());
  // The ASSERT inside this lambda ends only the lambda, not the test.
  auto pick = [&](const std::string& type_key) {
    f.driver().SelectRow(*f.form_->addDeviceView(), 0, 1);
    f.driver().FinishAnimations();
    f.driver().Tap("[" + type_key + "]");
    f.driver().FinishAnimations();
    ASSERT_TRUE(f.FormOnTop());
  };

  f.ShowAdd();
  f.SetField(10, "Typed name");
  f.SetField(12, "NEW-000004-DDDDD");
  f.SetField(13, "ann");
  f.SetField(14, "typedpw");
  pick("loc_BatteryDoorbell");
  EXPECT_EQ(f.form_->DeviceType(), kDeviceBatteryDoorbell);
  // Picking a type brings back the default name, while the ID and login stay as typed.
  EXPECT_EQ(f.Field(10), "RAZEVAD");
  EXPECT_EQ(f.Field(12), "NEW-000004-DDDDD");
  EXPECT_EQ(f.Field(13), "ann");
  EXPECT_EQ(f.Field(14), "typedpw");
  // One picture is saved for each language.
  f.driver().SavePicture(PictureDir() / (std::string("add_device_type_picked_") + GetParam() + ".png"));
  // A scanned ID after it is the ID; the typed login stays.
  f.form_->DeliverIDWith("QRS-000005-EEEEE");
  EXPECT_EQ(f.Field(12), "QRS-000005-EEEEE");
  EXPECT_EQ(f.Field(13), "ann");
  f.Done();
  f.driver().FinishAnimations();
  ASSERT_FALSE(f.FormOnTop());
  ASSERT_EQ(f.world_.manager().DeviceCount(), 1u);
  // The store was empty, so the added device is at index 0.
  const DevicePtr added = f.world_.manager().DeviceAtIndex(0);
  EXPECT_EQ(added->DeviceID(), "QRS-000005-EEEEE");
  EXPECT_EQ(added->DeviceType(), kDeviceBatteryDoorbell);
  EXPECT_EQ(added->Username(), "ann");
  EXPECT_EQ(added->Password(), "typedpw");

  // This edits the device just added, whose DID QRS-000005-EEEEE becomes the old number.
  f.ShowEdit(0);
  f.SetField(12, "QRS-000777-EEEEE");
  f.SetField(13, "bob");
  f.SetField(14, "newpw");
  pick("loc_GunMachine");
  EXPECT_EQ(f.Field(12), "QRS-000777-EEEEE");
  EXPECT_EQ(f.Field(13), "bob");
  EXPECT_EQ(f.Field(14), "newpw");
  f.Done();
  f.driver().FinishAnimations();
  ASSERT_FALSE(f.FormOnTop());
  const DevicePtr edited = f.world_.manager().DeviceAtIndex(0);
  EXPECT_EQ(edited->DeviceID(), "QRS-000777-EEEEE");
  // The loc_GunMachine entry is the bullet camera type.
  EXPECT_EQ(edited->DeviceType(), kDeviceBulletCamera);
  EXPECT_EQ(edited->Username(), "bob");
  EXPECT_EQ(edited->Password(), "newpw");
  // The two requests go out on their own, so they may arrive in either order.
  const auto edits = f.Edits(2);
  ASSERT_EQ(edits.size(), 2u);
  // One of the two requests is the add, with an empty old number; the edit is the one whose new
  // number is the edited DID.
  const auto& edit = edits[0].Json()["newTerminalNo"] == "QRS-000777-EEEEE" ? edits[0] : edits[1];
  EXPECT_EQ(edit.Json()["oldTerminalNo"], "QRS-000005-EEEEE");
  EXPECT_EQ(edit.Json()["newTerminalNo"], "QRS-000777-EEEEE");
}

INSTANTIATE_TEST_SUITE_P(Languages, TypePickedAfterTyping, ::testing::Values("en", "de"));

TEST(AddDeviceFormTest, AFieldNearTheBottomScrollsClearOfTheKeyboardAndBack) {
  FormFixture f;
  f.ShowAdd();
  TableView& table = *f.form_->addDeviceView();
  // The password row (y 64 + 30 + 240 = 334) ends within 216 + 50 of the
  // bottom of a 568-point screen: 334 + 50 - 352 = 32 points up.
  f.driver().Tap(*f.form_->FieldWithTag(14));
  f.driver().FinishAnimations();
  EXPECT_DOUBLE_EQ(table.content_offset().y, 32);
  // Return dismisses the keyboard, and the table scrolls back to the top.
  f.driver().PressReturn();
  f.driver().FinishAnimations();
  EXPECT_DOUBLE_EQ(table.content_offset().y, 0);
  // The name row is high enough: nothing moves.
  f.driver().Tap(*f.form_->FieldWithTag(10));
  f.driver().FinishAnimations();
  EXPECT_DOUBLE_EQ(table.content_offset().y, 0);
}

// ---------------------------------------------------------------- camera permission and the scanner

// A PNG of `width` x `height` on white, with a QR code of `text` unless
// `text` is empty: in the middle, or in the top left corner (outside the
// scanner's frame).
std::filesystem::path QRPicture(const std::string& text, const std::string& file, int width = 480, int height = 640,
                                bool corner = false) {
  // A white RGB image, three bytes for each pixel, all set to 0xFF.
  qvt::Image image;
  image.format = PixelFormat::kRgb;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<size_t>(width) * height * 3, 0xFF);
  if (!text.empty()) {
    // Version 0 lets the library choose the size, with error correction level M, 8-bit mode and
    // case kept.
    QRcode* code = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    EXPECT_NE(code, nullptr);
    // Each module is 4 x 4 pixels. A 21-module code, for example, is 84 pixels: centred in 480 x
    // 640 it starts at x0 = (480 - 84) / 2 = 198 and y0 = (640 - 84) / 2 = 278; in the corner it
    // starts at 16, 16.
    const int module = 4;
    const int side = code->width * module;
    EXPECT_LE(side, std::min(width, height));
    const int x0 = corner ? 16 : (width - side) / 2, y0 = corner ? 16 : (height - side) / 2;
    for (int y = 0; y < code->width; ++y) {
      for (int x = 0; x < code->width; ++x) {
        // Only the low bit of each module byte is used: set means dark.
        if ((code->data[y * code->width + x] & 1) == 0) continue;
        for (int dy = 0; dy < module; ++dy) {
          for (int dx = 0; dx < module; ++dx) {
            // Row-major offset of the pixel, times three for RGB; all three channels are set to
            // black.
            const size_t at = (static_cast<size_t>(y0 + y * module + dy) * width + (x0 + x * module + dx)) * 3;
            image.pixels[at] = image.pixels[at + 1] = image.pixels[at + 2] = 0;
          }
        }
      }
    }
    QRcode_free(code);
  }
  const auto png = EncodePng(image);
  EXPECT_TRUE(png.has_value());
  // The picture is written atomically under the build directory's pictures/devicelist folder,
  // which is created first.
  const std::filesystem::path path = std::filesystem::path(QVT_BINARY_DIR) / "pictures" / "devicelist" / file;
  std::filesystem::create_directories(path.parent_path());
  EXPECT_TRUE(WriteFileAtomically(path, std::span<const uint8_t>(*png)));
  return path;
}

// The capture device's settings are static, so this puts them back to no source, undecided and
// access granted. Each test declares it before its FormFixture, so it is destroyed after the form
// is gone.
class CameraSettings {
 public:
  ~CameraSettings() {
    CaptureDevice::SetSourceFile(std::nullopt);
    CaptureDevice::SetAuthorizationStatus(CaptureAuthorization::kNotDetermined);
    CaptureDevice::SetAccessAnswer(true);
  }
};

TEST(AddDeviceScannerTest, AScannedCodeFillsTheIDFieldOnce) {
  CameraSettings restore;
  FormFixture f;
  // First a camera that sees a code outside the frame only: the screen as
  // it shows, nothing read.
  CaptureDevice::SetSourceFile(QRPicture("OUTSIDE", "qr_corner.png", 480, 640, true));
  CaptureDevice::SetAuthorizationStatus(CaptureAuthorization::kNotDetermined);
  CaptureDevice::SetAccessAnswer(true);
  f.ShowAdd();
  // Section 1, row 0 opens the QR scanner.
  f.driver().SelectRow(*f.form_->addDeviceView(), 1, 0);
  f.driver().FinishAnimations();
  auto* scanner = dynamic_cast<QVTQRcodeController*>(f.driver().VisibleScreen());
  ASSERT_NE(scanner, nullptr);
  // The scanner looks for QR codes only.
  EXPECT_EQ(scanner->output()->metadata_object_types(), std::vector<std::string>{std::string(kMetadataObjectTypeQRCode)});
  EXPECT_TRUE(scanner->session()->running());
  EXPECT_TRUE(f.driver().Exists("[loc_ScanQRcode]"));
  // The rectangle covers the on-screen frame: the picture fills 320 x 568
  // at 568/640, so the 180-point square is 203 pixels of a 480 x 640 frame.
  const Rect interest = scanner->output()->rect_of_interest();
  // The fraction times the frame size gives the pixel size, about 202.8 here.
  EXPECT_NEAR(interest.width() * 480, 180 * 640 / 568.0, 0.5);
  EXPECT_NEAR(interest.height() * 640, 180 * 640 / 568.0, 0.5);
  // The rectangle is centred in the frame.
  EXPECT_NEAR(interest.MidX(), 0.5, 1e-9);
  EXPECT_NEAR(interest.MidY(), 0.5, 1e-9);
  f.driver().SavePicture(PictureDir() / "qr_scanner.png");
  f.driver().Tap("[loc_Cancel]");
  f.driver().FinishAnimations();
  // Cancel returns to the form, and since nothing was read the ID stays empty.
  ASSERT_EQ(f.driver().VisibleScreen(), f.form_.get());
  EXPECT_EQ(f.Field(12), "");

  // Then one that sees a code at once: read once, handed over, closed.
  CaptureDevice::SetSourceFile(QRPicture("QVT-000123-SCANX", "qr_source.png"));
  f.driver().SelectRow(*f.form_->addDeviceView(), 1, 0);
  f.driver().FinishAnimations();
  // After the animations the scanner has already read the code, handed it over and closed, so
  // nothing is presented and only the ID field changed.
  EXPECT_EQ(f.driver().VisibleScreen(), f.form_.get());
  EXPECT_EQ(f.form_->presented_view_controller(), nullptr);
  EXPECT_EQ(f.Field(12), "QVT-000123-SCANX");
  EXPECT_EQ(f.Field(10), "RAZEVAD");
  EXPECT_EQ(f.Field(13), "admin");
}

TEST(AddDeviceScannerTest, ACodeOutsideTheFrameIsNotRead) {
  CameraSettings restore;
  // A wide picture whose code sits at the left edge: outside the square.
  const auto path = QRPicture("EDGE", "qr_edge.png", 480, 640);
  qvt::Image frame = *LoadImageFile(path, PixelFormat::kRgb);
  MetadataOutput output;
  output.SetMetadataObjectTypes({std::string(kMetadataObjectTypeQRCode)});
  // InterestRect takes the view size and the frame size and gives the same rectangle the scanner
  // uses.
  output.SetRectOfInterest(QVTQRcodeController::InterestRect({320, 568}, {480, 640}));
  EXPECT_EQ(output.Scan(frame).size(), 1u);
  // Shifted: the same code, 150 pixels to the left, is outside the rectangle.
  qvt::Image shifted = frame;
  const int stride = frame.width * 3;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const int from = x + 150;
      for (int c = 0; c < 3; ++c) {
        shifted.pixels[static_cast<size_t>(y * stride + x * 3 + c)] =
            from < frame.width ? frame.pixels[static_cast<size_t>(y * stride + from * 3 + c)] : 0xFF;
      }
    }
  }
  EXPECT_EQ(output.Scan(shifted).size(), 0u);
  // With the whole frame as the rectangle, the shifted code is read again, so only the rectangle
  // kept it out.
  output.SetRectOfInterest(Rect(0, 0, 1, 1));
  EXPECT_EQ(output.Scan(shifted).size(), 1u);
}

TEST(AddDeviceScannerTest, PermissionCases) {
  struct Case {
    const char* name;
    // status is the authorisation reported, answer is the reply to the access request, camera is
    // whether a source picture exists, scanner is whether the scanner should show, and toast and
    // alert are the expected message keys or null.
    CaptureAuthorization status;
    bool answer;
    bool camera;
    bool scanner;
    const char* toast;
    const char* alert;
  };
  const Case cases[] = {
      {"authorised, camera", CaptureAuthorization::kAuthorized, true, true, true, nullptr, nullptr},
      {"undecided, granted", CaptureAuthorization::kNotDetermined, true, true, true, nullptr, nullptr},
      {"undecided, refused", CaptureAuthorization::kNotDetermined, false, true, false, nullptr, nullptr},
      {"restricted", CaptureAuthorization::kRestricted, true, true, false, nullptr, nullptr},
      {"denied", CaptureAuthorization::kDenied, true, true, false, nullptr, "loc_AllowToAccessYourCamera"},
      {"authorised, no camera", CaptureAuthorization::kAuthorized, true, false, false, "loc_TheCameraIsNotAvailable",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CameraSettings restore;
    FormFixture f;
    // With no source file there is no camera. An empty text gives a plain white picture.
    if (c.camera) CaptureDevice::SetSourceFile(QRPicture("", "qr_permission.png"));
    CaptureDevice::SetAuthorizationStatus(c.status);
    CaptureDevice::SetAccessAnswer(c.answer);
    f.ShowAdd();
    f.driver().SelectRow(*f.form_->addDeviceView(), 1, 0);
    f.driver().FinishAnimations();
    // The scanner shows only in the cases that expect it.
    EXPECT_EQ(dynamic_cast<QVTQRcodeController*>(f.driver().VisibleScreen()) != nullptr, c.scanner);
    if (c.toast) {
      EXPECT_EQ(ToastTexts(f.driver()), std::vector<std::string>{Localized(c.toast)});
    } else {
      EXPECT_TRUE(ToastTexts(f.driver()).empty());
    }
    auto* alert = dynamic_cast<AlertView*>(f.driver().TopDialog());
    EXPECT_EQ(alert != nullptr, c.alert != nullptr);
    if (alert && c.alert) {
      EXPECT_EQ(alert->message(), Localized(c.alert));
      EXPECT_TRUE(f.driver().Exists("[loc_Determine]"));
      // The alert is dismissed with button 0 before the fixture goes.
      alert->DismissWithClickedButtonIndex(0, false);
    }
  }
}

TEST(AddDeviceScannerTest, CancelAndTheBackgroundCloseTheScanner) {
  CameraSettings restore;
  FormFixture f;
  CaptureDevice::SetSourceFile(QRPicture("", "qr_cancel.png"));
  CaptureDevice::SetAuthorizationStatus(CaptureAuthorization::kAuthorized);
  f.ShowAdd();
  // The same form is used for both rounds: first Cancel, then a background notice from the default
  // notification center.
  for (bool background : {false, true}) {
    f.driver().SelectRow(*f.form_->addDeviceView(), 1, 0);
    f.driver().FinishAnimations();
    auto* scanner = dynamic_cast<QVTQRcodeController*>(f.driver().VisibleScreen());
    ASSERT_NE(scanner, nullptr);
    if (background) {
      NotificationCenter::Default().Post(SystemNotification::kDidEnterBackground);
    } else {
      f.driver().Tap("[loc_Cancel]");
    }
    f.driver().FinishAnimations();
    EXPECT_EQ(f.driver().VisibleScreen(), f.form_.get());
    // Either way the scanner closes without filling the ID.
    EXPECT_EQ(f.Field(12), "");
  }
}

// ---------------------------------------------------------------- LAN search

class SearchDelegate : public LANSearchDelegate {
 public:
  // Records each model that is picked, in order.
  void PassSearchModel(const QVTSearchDeviceModel& model) override { picked.push_back(model); }
  std::vector<QVTSearchDeviceModel> picked;
};

class SearchFixture {
 public:
  SearchFixture() {
    peers::SearchResponderPeer::Device one;
    one.did = "LAN-000001-AAAAA";
    one.name = "Hall";
    peers::SearchResponderPeer::Device two;
    two.did = "LAN-000002-BBBBB";
    two.name = "Yard";
    two.type = kDeviceBatteryCamera;
    two.port = 82;
    // Twice the first, as a device on two interfaces would answer.
    const auto first = peers::SearchResponderPeer::EncodeAnswer(one);
    // Three answers for each probe, the first twice; the second device sets its own type and port.
    responder_.SetAnswers({first, first, peers::SearchResponderPeer::EncodeAnswer(two)});
    EXPECT_TRUE(responder_.Start());
    // The delegate is set before the screen is pushed, so picks made later reach it.
    search_ = std::make_shared<QVTLANSearchController>(world_.services());
    search_->setDelegate(&delegate_);
    nav_ = std::make_shared<NavigationController>(std::make_shared<QVTViewController>());
    nav_->SetNavigationBarHidden(true);
    world_.driver().SetRoot(nav_);
    nav_->PushViewController(search_, false);
    world_.driver().RunUntilIdle();
  }
  // The answers reach the main loop from the socket's thread.
  bool AwaitFound(size_t n) {
    // Waits until at least n distinct devices are held, within RunUntil's own limit.
    return world_.RunUntil([&] { return search_->DeviceArray().size() >= n; });
  }

  screen_world::ScreenWorld world_;
  peers::SearchResponderPeer responder_;
  SearchDelegate delegate_;
  std::shared_ptr<NavigationController> nav_;
  std::shared_ptr<QVTLANSearchController> search_;
};

TEST(LANSearchTest, ListsEachDIDOnceAfterTwoSecondsAndHandsThePickBack) {
  SearchFixture f;
  // While searching, the table is hidden and the spinner turns.
  EXPECT_TRUE(f.search_->SearchTable()->hidden());
  EXPECT_TRUE(f.search_->Activity()->IsAnimating());
  ASSERT_TRUE(f.AwaitFound(2));
  // Extra loop time for the duplicate answer, which must not add a third device.
  f.world_.RunUntil([&] { return false; }, std::chrono::milliseconds(200));
  ASSERT_EQ(f.search_->DeviceArray().size(), 2u);
  EXPECT_TRUE(f.search_->SearchTable()->hidden());
  // Only after the search time does the table show and the spinner stop.
  f.world_.driver().Advance(QVTLANSearchController::kSearchTime);
  EXPECT_FALSE(f.search_->SearchTable()->hidden());
  EXPECT_FALSE(f.search_->Activity()->IsAnimating());
  EXPECT_EQ(f.search_->SearchTable()->NumberOfRows(0), 2);
  EXPECT_TRUE(f.world_.driver().Exists("QVTSearchDeviceCell/[LAN-000001-AAAAA]"));
  EXPECT_TRUE(f.world_.driver().Exists("QVTSearchDeviceCell/[Yard]"));
  f.world_.driver().SavePicture(PictureDir() / "lan_search_results.png");

  // Row 1 of section 0 is the second device.
  f.world_.driver().SelectRow(*f.search_->SearchTable(), 0, 1);
  f.world_.driver().FinishAnimations();
  ASSERT_EQ(f.delegate_.picked.size(), 1u);
  const QVTSearchDeviceModel& m = f.delegate_.picked[0];
  EXPECT_EQ(m.DeviceID, "LAN-000002-BBBBB");
  EXPECT_EQ(m.DeviceName, "Yard");
  EXPECT_EQ(m.DeviceType, kDeviceBatteryCamera);
  EXPECT_EQ(m.port, 82);
  // The address is where the answer came from, not a field of the Device.
  EXPECT_EQ(m.DeviceAddr, "127.0.0.1");
  EXPECT_EQ(m.DeviceMac, "00-1A-2B-3C-4D-5E");
  // Picking also pops the search screen.
  EXPECT_NE(f.nav_->top_view_controller(), f.search_.get());
}

TEST(LANSearchTest, RefreshSearchesAgainUnlessTheListGlides) {
  SearchFixture f;
  ASSERT_TRUE(f.AwaitFound(2));
  f.world_.driver().Advance(QVTLANSearchController::kSearchTime);
  // The first search has probed once.
  ASSERT_TRUE(f.responder_.AwaitProbes(1));
  // Gliding: the refresh is ignored.
  f.search_->WillBeginDecelerating(*f.search_->SearchTable());
  f.world_.driver().Tap("NavigationBar/Button#0");
  EXPECT_FALSE(f.search_->SearchTable()->hidden());
  EXPECT_EQ(f.search_->DeviceArray().size(), 2u);
  f.search_->DidEndDecelerating(*f.search_->SearchTable());
  // Once the glide has ended, refresh clears the list, hides the table and probes again.
  f.search_->BtnRefreshClick();
  EXPECT_TRUE(f.search_->SearchTable()->hidden());
  EXPECT_TRUE(f.search_->DeviceArray().empty());
  ASSERT_TRUE(f.responder_.AwaitProbes(2));
  ASSERT_TRUE(f.AwaitFound(2));
}

TEST(LANSearchTest, TheBackgroundPopsTheSearchWithoutAnimation) {
  SearchFixture f;
  // Entering the background pops the search at once, and the spinner stops.
  NotificationCenter::Default().Post(SystemNotification::kDidEnterBackground);
  f.world_.driver().RunUntilIdle();
  EXPECT_NE(f.nav_->top_view_controller(), f.search_.get());
  EXPECT_FALSE(f.search_->Activity()->IsAnimating());
}

// ---------------------------------------------------------------- shake

class ShakeDelegate : public QVTYaoYiYaoDelegate {
 public:
  // Counts each search request.
  void SearchDevice() override { ++searches; }
  int searches = 0;
};

TEST(ShakeTest, AShakeVibratesThenAsksForASearch) {
  // A driver of its own on a 320 x 568 screen, with no screen world.
  Driver driver({320, 568});
  ShakeDelegate delegate;
  auto shake = std::make_shared<QVTYaoYiYaoController>();
  shake->setDelegate(&delegate);
  driver.SetRoot(shake);
  EXPECT_EQ(shake->QVTShakeLabel()->text(), Localized("loc_Shake") + " " + Localized("loc_SearchDevice"));
  // The label's bottom edge is at the controller's view height.
  EXPECT_EQ(shake->QVTShakeLabel()->frame().MaxY(), QVTYaoYiYaoController::kViewHeight);
  // The log is cleared so that only the shake's sound is seen.
  ClearSoundLog();
  driver.Shake();
  EXPECT_EQ(delegate.searches, 1);
  EXPECT_EQ(SoundLog(), std::vector<std::string>{"vibrate"});
}

}  // namespace
