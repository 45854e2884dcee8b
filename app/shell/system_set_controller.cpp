/*
 * Runs the settings screen: a grouped table of six one-row sections, the first opening the
 * alarm-sound picker and the other five each holding a switch bound to a user default. kRows
 * drives both the cells and the switch handler, since each switch's tag is its section index and
 * ValueChange looks the row up again by that tag. Flipping the push switch also calls the
 * PushSwitchActions, which report the new state and then register with the push service or leave
 * it.
 */
#include "app/shell/system_set_controller.h"

#include "app/shell/shared_cells.h"
#include "app/shell/system_sound_controller.h"
#include "device/app_keys.h"
#include "platform/core/user_defaults.h"
#include "platform/ui/image.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "base/log.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// Each row's tag equals its index, which ValueChange relies on to find a switch's key from its
// tag; row 0 has no defaults key and is never stored.
const QVTSystemSetController::Row kRows[QVTSystemSetController::kSectionCount] = {
    {"loc_SystemSetMusic", {}, 0},
    {"loc_WhetherPlaySound", UserDefaultKey::kWhetherPlaySound, 1},
    {"loc_EnableRepeatPlayAlarmSound", UserDefaultKey::kPlayRepeatSound, 2},
    {"loc_WhetherShowWindow", UserDefaultKey::kWhetherShowWindow, 3},
    {"loc_AlarmVibration", UserDefaultKey::kAlarmVibration, 4},
    {"loc_EnableBackgroundPushNotification", UserDefaultKey::kRemotePush, QVTSystemSetController::kPushTag},
};

}  // namespace

const QVTSystemSetController::Row& QVTSystemSetController::RowOf(int section) {
  // A section out of range falls back to the sound row, so -1 or 6 both give row 0.
  if (section < 0 || section >= kSectionCount) section = 0;
  return kRows[section];
}

// Only send_push_status decides: when it is empty, the whole set comes from
// DefaultPushSwitchActions, including any other members that were passed in.
QVTSystemSetController::QVTSystemSetController(const AppServices* services, PushSwitchActions push)
    : services_(services), push_(push.send_push_status ? std::move(push) : DefaultPushSwitchActions(services)) {
  SetTitle(Localized("loc_SystemSet"));
}

UserDefaults& QVTSystemSetController::Defaults() const {
  return *services_->defaults;
}

void QVTSystemSetController::ViewDidLoad() {
  QVTViewController::ViewDidLoad();
  view()->SetBackgroundColor(Color::White());
  CreateSystemSetUI();
}

void QVTSystemSetController::CreateSystemSetUI() {
  auto item = ShowBar("loc_SystemSet", kWideBarTitle);
  lbTitle_ = std::dynamic_pointer_cast<Label>(item->title_view());
  const Rect b = view()->bounds();
  table_ = std::make_shared<TableView>(Rect(0, kBarHeight, b.width(), b.height() - kBarHeight), TableViewStyle::kGrouped);
  RegisterSharedCellNibs();
  table_->RegisterNib(Nib::Named(QVTAboutCell::kNibName), kAboutCellIdentifier);
  table_->RegisterNib(Nib::Named(QVTMailSwitchCell::kNibName), kSwitchCellIdentifier);
  table_->SetDataSource(this);
  table_->SetDelegate(this);
  view()->AddSubview(table_);
}

int QVTSystemSetController::NumberOfSections(TableView& /*table*/) { return kSectionCount; }

int QVTSystemSetController::NumberOfRows(TableView& /*table*/, int /*section*/) { return 1; }

std::shared_ptr<TableViewCell> QVTSystemSetController::CellForRow(TableView& table, IndexPath path) {
  if (path.section < 0 || path.section >= kSectionCount) return std::make_shared<TableViewCell>();
  const Row& row = kRows[path.section];
  // Section 0 is the only row without a switch; tapping it leads to the sound picker through
  // DidSelectRow.
  if (path.section == 0) {
    auto cell = std::dynamic_pointer_cast<QVTAboutCell>(table.DequeueReusableCell(kAboutCellIdentifier, path));
    if (!cell) return std::make_shared<TableViewCell>();
    cell->imgView->SetImage(ui::Image::Named("info_systemset_music"));
    cell->lblMsg->SetText(Localized(row.label_key));
    cell->SetAccessoryType(TableViewCellAccessory::kDisclosureIndicator);
    return cell;
  }
  auto cell = std::dynamic_pointer_cast<QVTMailSwitchCell>(table.DequeueReusableCell(kSwitchCellIdentifier, path));
  if (!cell) return std::make_shared<TableViewCell>();
  cell->SetSelectionStyle(TableViewCellSelectionStyle::kNone);
  cell->MailLabel->SetText(Localized(row.label_key));
  Switch& sw = *cell->MailSwitch;
  // The tag is set on every pass because a reused cell's switch may still carry another row's tag.
  sw.SetTag(row.tag);
  // A missing key shows as on.
  sw.SetOn(Defaults().GetBool(row.defaults_key, true));
  // A reused cell keeps its switch: one action per switch.
  sw.RemoveTarget(this, ControlEvent::kValueChanged);
  sw.AddTarget(this, ControlEvent::kValueChanged, [this](Control& sender) {
    if (auto* changed = dynamic_cast<Switch*>(&sender)) ValueChange(*changed);
  });
  return cell;
}

double QVTSystemSetController::HeightForRow(TableView& /*table*/, IndexPath /*path*/) { return 60; }

double QVTSystemSetController::HeightForHeader(TableView& /*table*/, int /*section*/) { return 5; }

double QVTSystemSetController::HeightForFooter(TableView& /*table*/, int /*section*/) { return 5; }

void QVTSystemSetController::DidSelectRow(TableView& table, IndexPath path) {
  table.DeselectRow(path, false);
  // Tapping a switch row does nothing; only the sound row navigates, and only when there is a
  // navigation controller.
  if (path.section != 0) return;
  if (NavigationController* nav = navigation_controller()) {
    nav->PushViewController(std::make_shared<QVTSystemSoundController>(services_), true);
  }
}

void QVTSystemSetController::ValueChange(Switch& sender) {
  const int tag = sender.tag();
  // Tag 0 (the sound row) and any tag beyond the table have no key to store, so they are ignored.
  if (tag < 1 || tag >= kSectionCount) return;
  const bool on = sender.on();
  UserDefaults& defaults = Defaults();
  // The value is written and synchronized first for every switch; only the push switch then goes
  // on to the server report and the registration, in that order.
  defaults.SetBool(kRows[tag].defaults_key, on);
  defaults.Synchronize();
  if (tag != kPushTag) return;
  sendPushStatus(on);
  ChangePushRegistration(on);
}

void QVTSystemSetController::sendPushStatus(bool on) {
  if (push_.send_push_status) push_.send_push_status(on);
}

void QVTSystemSetController::ChangePushRegistration(bool on) {
  if (!on) {
    if (push_.unregister) push_.unregister();
    return;
  }
  // A missing version callback counts as 0. A system version from 8 up to but not including 10
  // registers by settings; otherwise a Foundation version of 1299 or less registers by types, and
  // anything newer asks for authorization. For example, with neither callback set, system 0 fails
  // the first test and foundation 0 passes the second, so register_types is used.
  const double system = push_.system_version ? push_.system_version() : 0;
  const double foundation = push_.foundation_version ? push_.foundation_version() : 0;
  if (system >= 8.0 && system < 10.0) {
    if (push_.register_settings) push_.register_settings(kNoticeTypes);
  } else if (foundation <= kLastTypesFoundation) {
    if (push_.register_types) push_.register_types(kNoticeTypes);
  } else if (push_.request_authorization) {
    // The answer needs nothing of this screen, which may have gone by then.
    push_.request_authorization(kNoticeTypes, [register_remote = push_.register_remote](bool granted) {
      // A refusal only logs; register_remote runs only after permission is granted.
      if (!granted) {
        DebugPrint("notification permission refused");
        return;
      }
      if (register_remote) register_remote();
    });
  }
}

}  // namespace qvt
