// The device type table and its picker, and the device list's rules that
// depend only on their inputs (status texts, weak passwords, battery level).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "app/devicelist/device_list_rules.h"
#include "app/devicelist/device_type_table.h"
#include "app/devicelist/device_type_view_controller.h"
#include "app/shell/shared_cells.h"
#include "device/device_codes.h"
#include "platform/ui/driver.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"

namespace {

using namespace qvt;
using namespace qvt::ui;

// Checks the device type table row by row against a fixed list of code, icon and label key, and
// checks that its lookups return nothing for codes without a row. The picker tests push the picker
// above a plain first controller in a 320x568 driver. They check that its entries and cells follow
// the table's order, that tapping a row hands its code to the delegate and pops, and that Back
// hands nothing. The rule tests tabulate status keys by status and type, sort credentials into
// weakness classes, and map a battery answer to a charge value and then to a picture name.
TEST(DeviceTypeTableTest, EightRowsInOrderEachWithItsIconAndTheDeviceModelsLabel) {
  struct Row {
    int32_t code;
    const char* icon;
    const char* label;
  };
  // The table is compared by position, not by code: codes 4, 6, 7 and 10 to 20 are absent, so row
  // i is not code i.
  const Row expected[] = {
      {0, "index_icon_ipc", "loc_VideoCamera"},   {1, "index_icon_wvr", "loc_CloudBox"},
      {2, "index_icon_switch", "loc_CloudSwitch"}, {3, "index_icon_alarmipc", "loc_AlarmIPC"},
      {5, "index_icon_ipc", "loc_GunMachine"},     {8, "index_icon_bat", "loc_CameraBattery"},
      {9, "index_doorbell", "loc_BatteryDoorbell"}, {21, "index_icon_qj", "loc_Panorama"},
  };
  const auto& rows = DeviceTypeTable::Rows();
  // ASSERT ends the test here, so the loop below never indexes past the end of expected when the
  // table grows or shrinks.
  ASSERT_EQ(rows.size(), std::size(expected));
  for (size_t i = 0; i < rows.size(); ++i) {
    // The trace names the device code, not the position, when a row fails.
    SCOPED_TRACE(expected[i].code);
    EXPECT_EQ(rows[i].code, expected[i].code);
    EXPECT_EQ(rows[i].icon, expected[i].icon);
    EXPECT_EQ(rows[i].label, expected[i].label);
    // The label must also equal DeviceTypeLabelKey, so the table and the shared key lookup cannot
    // drift apart.
    EXPECT_EQ(rows[i].label, DeviceTypeLabelKey(rows[i].code));
    // The expected codes are all distinct, so looking a row up by its code must give back that
    // same row's icon and label.
    EXPECT_EQ(DeviceTypeTable::Icon(rows[i].code), rows[i].icon);
    EXPECT_EQ(DeviceTypeTable::Label(rows[i].code), rows[i].label);
  }
  // The wired doorbell, type 7 and unknown codes have no row: the caller
  // keeps what it showed.
  for (int32_t code : {4, 6, 7, 10, 20, 22, -1, 1000}) {
    SCOPED_TRACE(code);
    // All three lookups must come back empty, testing false, for codes between the rows, below
    // them (-1) and far above them (1000).
    EXPECT_FALSE(DeviceTypeTable::Find(code));
    EXPECT_FALSE(DeviceTypeTable::Icon(code));
    EXPECT_FALSE(DeviceTypeTable::Label(code));
  }
}

// ---------------------------------------------------------------- the picker

class PickerDelegate : public DeliverIndexDelegate {
 public:
  // Records each delivered index in order, so a test can tell one pick, two picks and none apart.
  void DeliverIndexWith(int32_t index) override { picked.push_back(index); }
  std::vector<int32_t> picked;
};

class PickerTest : public ::testing::Test {
 protected:
  // The plain first controller puts the picker second on the stack, so after it pops,
  // view_controllers().front() is on top. The delegate is set before the push so no delivery can
  // come earlier.
  void SetUp() override {
    auto first = std::make_shared<ViewController>();
    nav_ = std::make_shared<NavigationController>(first);
    // The screens draw their own bars, as in the app.
    nav_->SetNavigationBarHidden(true);
    driver_.SetRoot(nav_);
    picker_ = std::make_shared<QVTDeviceTypeViewController>();
    // delegate_ is declared first, so it is destroyed after picker_, nav_ and driver_, which hold
    // the picker using this pointer.
    picker_->setDelegate(&delegate_);
    nav_->PushViewController(picker_, false);
    // Lets the push finish and the picker lay out before any test reads its table.
    driver_.RunUntilIdle();
  }

  PickerDelegate delegate_;
  Driver driver_{{320, 568}};
  std::shared_ptr<NavigationController> nav_;
  std::shared_ptr<QVTDeviceTypeViewController> picker_;
};

TEST_F(PickerTest, ListsTheEightTypesInTheTablesOrderAndSavesAPicture) {
  // Each entry mirrors the table row at the same index: Index is the code, Name the label key,
  // Image the icon name.
  const auto& entries = picker_->TypeArr();
  ASSERT_EQ(entries.size(), 8u);
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].Index, DeviceTypeTable::Rows()[i].code);
    EXPECT_EQ(entries[i].Name, DeviceTypeTable::Rows()[i].label);
    EXPECT_EQ(entries[i].Image, DeviceTypeTable::Rows()[i].icon);
  }
  // The bar shows the localized text, not the key.
  EXPECT_EQ(driver_.Text("NavigationBar/Label"), Localized("loc_DeviceType"));
  TableView& table = *picker_->DeviceTypeView();
  ASSERT_EQ(table.NumberOfRows(0), 8);
  for (int row = 0; row < 8; ++row) {
    // Each row is scrolled into view and the driver run before its cell is fetched, so the check
    // does not depend on how many rows fit in 568 points.
    table.ScrollToRow({0, row}, TableViewScrollPosition::kNone, false);
    driver_.RunUntilIdle();
    // A null here means no cell or a cell of another class; ASSERT stops before it is
    // dereferenced.
    auto* cell = dynamic_cast<QVTAboutCell*>(table.CellForRow({0, row}));
    ASSERT_NE(cell, nullptr);
    // The cell shows the localized text of the key and an image named by the icon, framed 50x40 in
    // every row.
    EXPECT_EQ(cell->lblMsg->text(), Localized(entries[static_cast<size_t>(row)].Name));
    EXPECT_EQ(cell->imgView->image().name(), entries[static_cast<size_t>(row)].Image);
    EXPECT_EQ(cell->imgView->frame().size, Size(50, 40));
  }
  // The wired doorbell is not offered.
  EXPECT_EQ(driver_.FindAll("[loc_Doorbell]").size(), 0u);
  // Back to the top so the saved picture shows the first rows.
  table.ScrollToRow({0, 0}, TableViewScrollPosition::kTop, false);
  // Pictures go under the build directory; create_directories leaves an existing directory as it
  // is.
  const std::filesystem::path dir = std::filesystem::path(QVT_BINARY_DIR) / "pictures" / "devicelist";
  std::filesystem::create_directories(dir);
  driver_.SavePicture(dir / "device_type_picker.png");
}

TEST_F(PickerTest, PickingARowDeliversItsCodeAndLeaves) {
  // Rows are tapped by their label key; the battery doorbell is code 9 and the gun machine code 5.
  driver_.Tap("[loc_BatteryDoorbell]");
  driver_.FinishAnimations();
  EXPECT_EQ(delegate_.picked, std::vector<int32_t>{9});
  // After a pick, the picker is gone and the first controller is on top again.
  EXPECT_EQ(nav_->top_view_controller(), nav_->view_controllers().front().get());

  // The same picker object is pushed again; its second pick is appended after the first, not
  // replacing it.
  nav_->PushViewController(picker_, false);
  driver_.RunUntilIdle();
  driver_.Tap("[loc_GunMachine]");
  driver_.FinishAnimations();
  EXPECT_EQ(delegate_.picked, (std::vector<int32_t>{9, 5}));
}

TEST_F(PickerTest, BackLeavesWithoutTellingTheDelegate) {
  // Back pops the picker with no delivery and leaves only the first controller.
  driver_.PressBack();
  driver_.FinishAnimations();
  EXPECT_TRUE(delegate_.picked.empty());
  EXPECT_EQ(nav_->view_controllers().size(), 1u);
}

// ---------------------------------------------------------------- rules

TEST(DeviceListRulesTest, StatusTextsByStatusAndBatteryTypes) {
  struct Case {
    int32_t status;
    const char* other;    // types other than 8 and 9
    const char* battery;  // types 8 and 9
  };
  // Battery types 8 and 9 differ from the others only for statuses 0, 9, 10, 11, 12 and 101. For
  // example, status 12 gives loc_DeviceStatusCheckAccount for type 0 but loc_DeviceStatusConnected
  // for type 9. Statuses 6 to 8, 13, 65535 and -1 give an empty key for every type.
  const Case cases[] = {
      {0, "loc_DeviceStatusConnecting", "loc_WakingUp"},
      {1, "loc_DeviceStatusErrUserPwd", "loc_DeviceStatusErrUserPwd"},
      {2, "loc_DeviceStatusErrMaxUser", "loc_DeviceStatusErrMaxUser"},
      {3, "loc_DeviceStatusErrStreamID", "loc_DeviceStatusErrStreamID"},
      {4, "loc_DeviceStatusVideoLost", "loc_DeviceStatusVideoLost"},
      {5, "loc_DeviceStatusInvalidID", "loc_DeviceStatusInvalidID"},
      {6, "", ""},
      {7, "", ""},
      {8, "", ""},
      {9, "loc_DeviceStatusOffLine", "loc_Dormancy"},
      {10, "loc_DeviceStatusConnectTimeout", "loc_Dormancy"},
      {11, "loc_DeviceStatusDisconnect", "loc_Dormancy"},
      {12, "loc_DeviceStatusCheckAccount", "loc_DeviceStatusConnected"},
      {100, "loc_DeviceStatusConnected", "loc_DeviceStatusConnected"},
      {101, "loc_DeviceStatusConnectError", "loc_Dormancy"},
      {13, "", ""},
      {65535, "", ""},
      {-1, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // Types 4 and 7 have no table row, yet they get the same keys as the other non-battery types.
    for (int32_t type : {0, 1, 2, 3, 4, 5, 7, 21}) EXPECT_EQ(DeviceStatusKey(c.status, type), c.other);
    for (int32_t type : {8, 9}) EXPECT_EQ(DeviceStatusKey(c.status, type), c.battery);
    // The list text is the localized battery key; where the key is empty, *c.battery is the
    // terminating zero and the expected text is empty.
    EXPECT_EQ(JudgeListStatuWith(c.status, 9), *c.battery ? Localized(c.battery) : "");
  }
}

TEST(DeviceListRulesTest, WeakCredentialsInTheRulesOrder) {
  struct Case {
    const char* user;
    const char* password;
    WeakCredentials weak;
    const char* warning;
    const char* alert;
  };
  // The order of the rules shows in the cases. An empty password wins even for admin, and an
  // integer password wins over the admin user ("admin", "-42"). Leading and trailing spaces still
  // count as an integer (" 7 "), while "12a" and "+" do not. Letters-only covers ASCII letters, so
  // "pässword" is not flagged. "Admin" with a capital is not the admin user.
  const Case cases[] = {
      {"admin", "", WeakCredentials::kEmptyPassword, "loc_empty_password", "loc_current_device_empty_password"},
      {"u", "", WeakCredentials::kEmptyPassword, "loc_empty_password", "loc_current_device_empty_password"},
      {"u", "123456", WeakCredentials::kIntegerPassword, "loc_weak_password", "loc_current_device_weak_password"},
      {"admin", "-42", WeakCredentials::kIntegerPassword, "loc_weak_password", "loc_current_device_weak_password"},
      {"u", " 7 ", WeakCredentials::kIntegerPassword, "loc_weak_password", "loc_current_device_weak_password"},
      {"u", "abcDEF", WeakCredentials::kLettersOnly, "loc_weak_password", "loc_current_device_weak_password"},
      {"admin", "abc1", WeakCredentials::kAdminUser, "loc_weak_username", "loc_current_device_weak_username"},
      {"admin", "a b", WeakCredentials::kAdminUser, "loc_weak_username", "loc_current_device_weak_username"},
      {"u", "abc1", WeakCredentials::kNone, "", ""},
      {"Admin", "x9y8", WeakCredentials::kNone, "", ""},
      {"u", "12a", WeakCredentials::kNone, "", ""},
      {"u", "+", WeakCredentials::kNone, "", ""},
      {"u", "pässword", WeakCredentials::kNone, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + "/" + c.password);
    EXPECT_EQ(CheckCredentials(c.user, c.password), c.weak);
    // Warning and alert keys depend only on the class: integer and letters-only share the
    // weak-password keys, and kNone gives empty keys.
    EXPECT_EQ(WeakWarningKey(c.weak), c.warning);
    EXPECT_EQ(WeakAlertKey(c.weak), c.alert);
  }
  // Returns 1 for empty or digits only, 2 for letters only, 3 for letters and digits, and 4 once
  // any other character appears.
  EXPECT_EQ(checkIsHaveNumAndLetter(""), 1);
  EXPECT_EQ(checkIsHaveNumAndLetter("0123"), 1);
  EXPECT_EQ(checkIsHaveNumAndLetter("aZ"), 2);
  EXPECT_EQ(checkIsHaveNumAndLetter("a1"), 3);
  EXPECT_EQ(checkIsHaveNumAndLetter("a1!"), 4);
  // isPureInt rejects an empty string and an inner space, although outer spaces (" 7 " above)
  // still class as an integer password.
  EXPECT_FALSE(isPureInt(""));
  EXPECT_FALSE(isPureInt("1 2"));
}

TEST(DeviceListRulesTest, BatteryLevelFromTheStatusAnswerAndItsPicture) {
  struct Case {
    int32_t batstatus;
    int32_t batcapacity;
    int32_t charge;
  };
  // With status 1, capacity falls into bands: up to 5 gives 5, 6-20 gives 25, 21-40 gives 35,
  // 41-60 gives 65, 61-80 gives 85, and 81 and up gives 95. Zero and negative capacities give 5.
  // Status 0 gives -1 and status 2 gives 95 whatever the capacity. Any other status (3, -1)
  // returns the third argument, 77, unchanged.
  const Case cases[] = {
      {1, 5, 5},   {1, 6, 25},  {1, 20, 25}, {1, 21, 35}, {1, 40, 35}, {1, 41, 65},  {1, 60, 65},
      {1, 61, 85}, {1, 80, 85}, {1, 81, 95}, {1, 100, 95}, {1, 0, 5},   {1, -3, 5},  {0, 50, -1},
      {2, 10, 95}, {3, 50, 77}, {-1, 50, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.batstatus) + "/" + std::to_string(c.batcapacity));
    // 77 is passed as the third argument, so the unmatched statuses can be seen to return it.
    EXPECT_EQ(ChargeFromStatus(c.batstatus, c.batcapacity, 77), c.charge);
  }
  // -1 and 0 share the picture "cd"; each band value has its own picture.
  const std::pair<int32_t, const char*> pictures[] = {{-1, "cd"}, {0, "cd"},   {95, "dl5"}, {85, "dl4"},
                                                      {65, "dl3"}, {35, "dl2"}, {25, "dl1"}, {5, "ddl"}};
  for (const auto& [charge, picture] : pictures) EXPECT_EQ(ChargeImage(charge), picture);
  // Charges that ChargeFromStatus never yields for status 1 or 2 get no picture.
  for (int32_t charge : {1, 50, 77, 100}) EXPECT_FALSE(ChargeImage(charge));
}

}  // namespace
