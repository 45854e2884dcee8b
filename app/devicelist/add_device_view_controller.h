// The form that adds a device to the list or corrects a listed one ("Edit"
// mode): name, type, ID, user and password, and in add mode three ways to
// fill them in (the QR code on the device's label, a device found on the
// LAN, the Wi-Fi wizard). Done checks the fields, stores the device through
// the device manager, tells the push server of the new or changed DID
// (terminal edit request), posts "AddDeviceRefresh" or "AddEditRefresh" and
// leaves.
//
// The fields show the screen's properties whenever the table reloads: every
// fill-in road and the type picker rewrite name, ID and user from them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/devicelist/device_type_view_controller.h"
#include "app/devicelist/lan_search_controller.h"
#include "app/devicelist/qrcode_controller.h"
#include "app/shell/app_services.h"
#include "app/shell/onboarding_views.h"
#include "app/shell/qvt_view_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"

namespace qvt {

// The type row: icon and title, then the type's icon and name.
class QVTDeviceTypeCell : public ui::TableViewCell {
 public:
  static constexpr const char* kNibName = "QVTDeviceTypeCell";
  using ui::TableViewCell::TableViewCell;
  void AwakeFromNib() override;
  void LayoutSubviews() override;

  std::shared_ptr<ui::ImageView> DeviceImage;
  std::shared_ptr<ui::Label> DeviceLabel;
  std::shared_ptr<ui::ImageView> DeviceTypeImage;
  std::shared_ptr<ui::Label> DeviceTypeLabel;
};

// Registers the type cell's and the field cell's nib recipes (once).
void RegisterAddDeviceCellNibs();

class QVTAddDeviceViewController : public QVTViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate,
                                   public ui::TextFieldDelegate,
                                   public QRcodeDelegate,
                                   public LANSearchDelegate,
                                   public DeliverIndexDelegate,
                                   public QVTNotesViewDelegate {
 public:
  static constexpr const char* kEditMode = "Edit";
  static constexpr const char* kDefaultName = "RAZEVAD";
  static constexpr const char* kDefaultUser = "admin";
  static constexpr int kNameTag = 10, kIDTag = 12, kUserTag = 13, kPasswordTag = 14;
  static constexpr double kRowHeight = 60;
  // The keyboard's height, and how far below a field's top it must stay.
  static constexpr double kKeyboardHeight = 216;
  static constexpr double kFieldClearance = 50;
  static constexpr const char* kTextFieldCell = "TextFieldCell";
  static constexpr const char* kDeviceTypeCell = "DeviceTypeCell";
  static constexpr const char* kSearchCell = "SearchCell";
  // The device manager's refusals of an add.
  static constexpr int32_t kAddExists = -1;
  static constexpr int32_t kAddInvalidID = -2;

  explicit QVTAddDeviceViewController(const AppServices& services);
  // The form in "Edit" mode for the listed device at `index`, its
  // properties taken from the stored device as the openers set them.
  static std::shared_ptr<QVTAddDeviceViewController> ForEditing(const AppServices& services, int32_t index);
  ~QVTAddDeviceViewController() override;

  // ---- Properties the opener (or a fill-in road) sets
  int32_t Index() const { return Index_; }
  void setIndex(int32_t v) { Index_ = v; }
  int32_t ID() const { return ID_; }
  void setID(int32_t v) { ID_ = v; }
  int32_t port() const { return port_; }
  void setPort(int32_t v) { port_ = v; }
  const std::string& DeviceID() const { return DeviceID_; }
  void setDeviceID(std::string v) { DeviceID_ = std::move(v); }
  const std::string& DeviceMac() const { return DeviceMac_; }
  void setDeviceMac(std::string v) { DeviceMac_ = std::move(v); }
  const std::string& DeviceAddr() const { return DeviceAddr_; }
  void setDeviceAddr(std::string v) { DeviceAddr_ = std::move(v); }
  int32_t DeviceType() const { return DeviceType_; }
  void setDeviceType(int32_t v) { DeviceType_ = v; }
  const std::string& ViewController() const { return ViewController_; }
  void setViewController(std::string v) { ViewController_ = std::move(v); }
  const std::string& DeviceName() const { return DeviceName_; }
  void setDeviceName(std::string v) { DeviceName_ = std::move(v); }
  const std::string& UserName() const { return UserName_; }
  void setUserName(std::string v) { UserName_ = std::move(v); }

  bool editing_mode() const { return ViewController_ == kEditMode; }
  ui::TableView* addDeviceView() const { return addDeviceView_.get(); }
  double OFFSET() const { return OFFSET_; }
  QVTNotesView* Notes() const { return Notes_.get(); }
  // The field of a tag (10, 12, 13, 14) while its row is shown.
  ui::TextField* FieldWithTag(int tag);

  // The Wi-Fi wizard: given the road back (a picked device), the screen to
  // push. Unset, the wizard row opens nothing.
  using WizardMaker = std::function<std::shared_ptr<ui::ViewController>(std::function<void(const QVTSearchDeviceModel&)>)>;
  void setWizardMaker(WizardMaker maker) { wizard_maker_ = std::move(maker); }

  // ---- Operations
  void btnDoneClick();
  // The help button of a field (its tag: 2, 3 or 4).
  void AccessoryBtn(int tag);
  // The camera permission before the QR scanner.
  void JudgeSystemCameraJurisdiction();
  // A tap on the view: the table back at its offset, editing ends.
  void keyboardHide();

  // ---- Fill-in roads
  void DeliverIDWith(const std::string& text) override;
  void PassSearchModel(const QVTSearchDeviceModel& model) override;
  void DeliverIndexWith(int32_t index) override;
  void CloseNotesView() override;

  // ---- ui::TableViewDataSource, ui::TableViewDelegate
  int NumberOfSections(ui::TableView& table) override;
  int NumberOfRows(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> CellForRow(ui::TableView& table, ui::IndexPath path) override;
  std::string TitleForHeader(ui::TableView& table, int section) override;
  double HeightForRow(ui::TableView& table, ui::IndexPath path) override;
  double HeightForHeader(ui::TableView& table, int section) override;
  double HeightForFooter(ui::TableView& table, int section) override;
  void DidSelectRow(ui::TableView& table, ui::IndexPath path) override;
  void DidEndDecelerating(ui::ScrollView& scroll_view) override;

  // ---- ui::TextFieldDelegate
  bool ShouldBeginEditing(ui::TextField& field) override;
  bool ShouldReturn(ui::TextField& field) override;

 protected:
  void ViewDidLoad() override;

 private:
  void createUI();
  // The save's two branches, once the fields passed their checks.
  void SaveEdit(const std::string& name, const std::string& did, const std::string& user,
                const std::string& password, const std::string& old_id);
  void SaveAdd(const std::string& name, const std::string& did, const std::string& user,
               const std::string& password);
  void editDevice(const std::string& oldTerminalNo, const std::string& newTerminalNo);
  // Keeps a typed add-mode password across a reload, then reloads.
  void ReloadForm();
  void PresentScanner();
  void ResetOffset();

  AppServices services_;
  int32_t Index_ = -1;
  int32_t ID_ = 0;
  int32_t port_ = 0;
  std::string DeviceID_;
  std::string DeviceMac_;
  std::string DeviceAddr_;
  int32_t DeviceType_ = 0;
  std::string ViewController_;
  std::string DeviceName_ = kDefaultName;
  std::string UserName_;
  // Add mode: what the user typed as password (no property holds it).
  std::string typed_password_;
  // What was typed as ID and user (and, editing, as password) before a
  // type was picked: shown in place of the properties, which the pick
  // leaves as they were (the edit keeps its old ID for the push server).
  std::optional<std::string> typed_id_, typed_user_, typed_edit_password_;
  WizardMaker wizard_maker_;

  std::shared_ptr<ui::TableView> addDeviceView_;
  double OFFSET_ = 0;
  std::shared_ptr<QVTNotesView> Notes_;
};

}  // namespace qvt
