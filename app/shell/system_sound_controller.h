// The alarm-sound picker: three sounds of the bundle; a pick plays the
// sound once, stores its file name under "AlarmSound" and moves the check
// mark there.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/shell/app_services.h"
#include "app/shell/qvt_view_controller.h"
#include "platform/ui/label.h"
#include "platform/ui/sound.h"
#include "platform/ui/table_view.h"

namespace qvt {

class QVTSystemSoundController : public QVTViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate {
 public:
  static constexpr const char* kCellIdentifier = "SoundCell";
  // The sound when none is stored.
  static constexpr const char* kDefaultSound = "alarm.caf";

  struct AlarmSound {
    int number;
    const char* label_key;
    const char* file;
  };
  static const std::vector<AlarmSound>& Sounds();

  // `services` gives the user defaults and the bundle of sounds.
  explicit QVTSystemSoundController(const AppServices* services);
  // A preview still playing is stopped.
  ~QVTSystemSoundController() override;

  ui::TableView* table() const { return table_.get(); }
  ui::Label* lbTitle() const { return lbTitle_.get(); }
  const std::vector<std::string>& audioFileList() const { return audioFileList_; }
  ui::AudioPlayer* avAudioPlayer() const { return avAudioPlayer_.get(); }
  // The entry that matched the stored name last (0 until one did).
  int row() const { return row_; }

  // Table
  int NumberOfRows(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> CellForRow(ui::TableView& table, ui::IndexPath path) override;
  void DidSelectRow(ui::TableView& table, ui::IndexPath path) override;

 protected:
  void ViewDidLoad() override;

 private:
  void LoadAudioFileList();
  void CreateAlarmSoundUI();
  UserDefaults& Defaults() const;
  void StopPreview();
  // Plays the bundle's sound `base`.`type` once: a caf as a system sound,
  // an mp3 through the preview player.
  void Preview(const std::string& base, const std::string& type);

  const AppServices* services_;
  std::vector<std::string> audioFileList_;
  std::shared_ptr<ui::AudioPlayer> avAudioPlayer_;
  int row_ = 0;
  std::shared_ptr<ui::TableView> table_;
  std::shared_ptr<ui::Label> lbTitle_;
};

}  // namespace qvt
