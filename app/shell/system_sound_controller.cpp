/*
 * Runs the alarm-sound picker: a single-section table of the sounds in Sounds(), with a checkmark
 * on the one whose file name is stored in the user defaults. Selecting a row previews the sound,
 * stores its file name and reloads the table, and CellForRow then re-reads the stored name to
 * place the checkmark. At most one mp3 preview player is held at a time, and it is stopped when a
 * new preview starts and when the screen is destroyed.
 */
#include "app/shell/system_sound_controller.h"

#include <cstdio>

#include "app/shell/theme.h"
#include "device/app_keys.h"
#include "platform/core/bundle.h"
#include "platform/core/user_defaults.h"
#include "platform/ui/localization.h"

namespace qvt {

using namespace qvt::ui;

const std::vector<QVTSystemSoundController::AlarmSound>& QVTSystemSoundController::Sounds() {
  // Each number equals the entry's index, and CellForRow compares it with path.row.
  static const std::vector<AlarmSound> sounds = {
      {0, "loc_AlarmSound1", "alarm.caf"},
      {1, "loc_AlarmSound2", "photoShutter.caf"},
      {2, "loc_AlarmSound3", "sms-received3.caf"},
  };
  return sounds;
}

QVTSystemSoundController::QVTSystemSoundController(const AppServices* services) : services_(services) {
  SetTitle(Localized("loc_SoundSelect"));
}

QVTSystemSoundController::~QVTSystemSoundController() { StopPreview(); }

// services_ and its defaults are dereferenced without a check, so both must be non-null while the
// screen exists.
UserDefaults& QVTSystemSoundController::Defaults() const {
  return *services_->defaults;
}

void QVTSystemSoundController::ViewDidLoad() {
  QVTViewController::ViewDidLoad();
  view()->SetBackgroundColor(Color::White());
  // The list is filled before the table is built, so NumberOfRows already counts every sound.
  LoadAudioFileList();
  CreateAlarmSoundUI();
}

void QVTSystemSoundController::LoadAudioFileList() {
  audioFileList_.clear();
  for (const AlarmSound& sound : Sounds()) audioFileList_.emplace_back(sound.label_key);
}

void QVTSystemSoundController::CreateAlarmSoundUI() {
  auto item = ShowBar("loc_SoundSelect", kWideBarTitle);
  lbTitle_ = std::dynamic_pointer_cast<Label>(item->title_view());
  const Rect b = view()->bounds();
  table_ = std::make_shared<TableView>(Rect(0, kBarHeight, b.width(), b.height() - kBarHeight), TableViewStyle::kGrouped);
  table_->RegisterClass<TableViewCell>(kCellIdentifier);
  table_->SetDataSource(this);
  table_->SetDelegate(this);
  view()->AddSubview(table_);
}

int QVTSystemSoundController::NumberOfRows(TableView& /*table*/, int /*section*/) {
  return static_cast<int>(audioFileList_.size());
}

std::shared_ptr<TableViewCell> QVTSystemSoundController::CellForRow(TableView& table, IndexPath path) {
  auto cell = table.DequeueReusableCell(kCellIdentifier, path);
  if (!cell || path.row < 0 || path.row >= static_cast<int>(audioFileList_.size())) {
    return std::make_shared<TableViewCell>();
  }
  cell->text_label().SetText(Localized(audioFileList_[path.row]));
  cell->text_label().SetFont(Font::System(kBodyFontSize));
  // An unknown stored name leaves the mark where it was.
  const std::string stored = Defaults().GetString(UserDefaultKey::kAlarmSound, kDefaultSound);
  for (const AlarmSound& sound : Sounds()) {
    if (stored == sound.file) row_ = sound.number;
  }
  cell->SetAccessoryType(path.row == row_ ? TableViewCellAccessory::kCheckmark : TableViewCellAccessory::kNone);
  return cell;
}

void QVTSystemSoundController::DidSelectRow(TableView& table, IndexPath path) {
  table.DeselectRow(path, true);
  if (path.row < 0 || path.row >= static_cast<int>(Sounds().size())) return;
  const std::string file = Sounds()[path.row].file;
  // The name splits at its last dot, so "sms-received3.caf" gives base "sms-received3" and type
  // "caf". A name without a dot gives an empty type, which Preview refuses, but the name is still
  // stored.
  const size_t dot = file.rfind('.');
  const std::string base = dot == std::string::npos ? file : file.substr(0, dot);
  const std::string type = dot == std::string::npos ? std::string() : file.substr(dot + 1);
  Preview(base, type);
  UserDefaults& defaults = Defaults();
  defaults.SetString(UserDefaultKey::kAlarmSound, file);
  defaults.Synchronize();
  // Reloading redraws every row, which lets CellForRow move the checkmark to the new pick.
  table.ReloadData();
}

void QVTSystemSoundController::StopPreview() {
  // A player that has finished is kept; only one still playing is rewound, stopped and released.
  if (avAudioPlayer_ && avAudioPlayer_->playing()) {
    avAudioPlayer_->SetCurrentTime(0);
    avAudioPlayer_->Stop();
    avAudioPlayer_.reset();
  }
}

void QVTSystemSoundController::Preview(const std::string& base, const std::string& type) {
  // Other types return before StopPreview, so a running preview plays on.
  if (type != "caf" && type != "mp3") return;
  StopPreview();
  const auto path = services_->bundle->PathForResource(base, type);
  if (!path) {
    std::fprintf(stderr, "alarm sound: %s.%s is not in the bundle\n", base.c_str(), type.c_str());
    return;
  }
  if (type == "caf") {
    SystemSoundID id = 0;
    // If the system sound cannot be created, nothing plays and nothing is logged.
    if (AudioServicesCreateSystemSoundID(*path, &id) != 0) return;
    AudioServicesPlaySystemSound(id);
    AudioServicesDisposeSystemSoundID(id);
    return;
  }
  // A preview that ended is replaced, so the new pick is heard.
  std::string error;
  avAudioPlayer_ = AudioPlayer::Create(*path, &error);
  if (!avAudioPlayer_) {
    std::fprintf(stderr, "alarm sound: %s\n", error.c_str());
    return;
  }
  avAudioPlayer_->PrepareToPlay();
  avAudioPlayer_->Play();
}

}  // namespace qvt
