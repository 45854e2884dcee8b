// The row cells of the settings pages, each taken from a nib of its own
// name (platform/ui/nib.h). RegisterSettingsCellNibs() registers the
// recipes; a page registers a nib on its table under a reuse identifier of
// its own, fills the outlets per row and finds its text fields by tag. The
// cells hold no data. The on/off row (QVTMailSwitchCell) is one of the
// shell's shared cells (app/shell/shared_cells.h).
//
// The nibs are drawn for a 320-point row, 60 points high (the Wi-Fi entry
// 90); views keep their left edges, the rightmost view keeps its distance
// from the row's right end, and everything stays centred in the row.
#pragma once

#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"

namespace qvt {

// Registers the recipes (once; later calls do nothing).
void RegisterSettingsCellNibs();

// What the form needs of a cell whatever its nib: a label and a text field,
// or a title and a value text.
class QVTFieldRowCell : public ui::TableViewCell {
 public:
  using ui::TableViewCell::TableViewCell;
  virtual ui::Label* RowLabel() const = 0;
  virtual ui::TextField* RowField() const = 0;
};
class QVTValueRowCell : public ui::TableViewCell {
 public:
  using ui::TableViewCell::TableViewCell;
  virtual ui::Label* RowTitle() const = 0;
  virtual ui::Label* RowValue() const = 0;
};
// A label and a switch, in a nib other than the shell's QVTMailSwitchCell.
class QVTSwitchRowCell : public ui::TableViewCell {
 public:
  using ui::TableViewCell::TableViewCell;
  virtual ui::Label* RowLabel() const = 0;
  virtual ui::Switch* RowSwitch() const = 0;
};

// A label and a password field (Wi-Fi and user pages).
class QVTPassWordSetUpCell : public QVTFieldRowCell {
 public:
  static constexpr const char* kNibName = "QVTPassWordSetUpCell";
  using QVTFieldRowCell::QVTFieldRowCell;
  void AwakeFromNib() override;
  void LayoutSubviews() override;
  ui::Label* RowLabel() const override { return PassWordLabel.get(); }
  ui::TextField* RowField() const override { return PassWordTextField.get(); }

  std::shared_ptr<ui::Label> PassWordLabel;
  std::shared_ptr<ui::TextField> PassWordTextField;
};

// A label and a text field (FTP, DDNS, access point, users, alias).
class QVTUserNameSetUpCell : public QVTFieldRowCell {
 public:
  static constexpr const char* kNibName = "QVTUserNameSetUpCell";
  using QVTFieldRowCell::QVTFieldRowCell;
  void AwakeFromNib() override;
  void LayoutSubviews() override;
  ui::Label* RowLabel() const override { return UserNameLabel.get(); }
  ui::TextField* RowField() const override { return UserNameTextField.get(); }

  std::shared_ptr<ui::Label> UserNameLabel;
  std::shared_ptr<ui::TextField> UserNameTextField;
};

// A label and a text field (mail, ONVIF, doorbell password).
class QVTMailFieldCell : public QVTFieldRowCell {
 public:
  static constexpr const char* kNibName = "QVTMailFieldCell";
  using QVTFieldRowCell::QVTFieldRowCell;
  void AwakeFromNib() override;
  void LayoutSubviews() override;
  ui::Label* RowLabel() const override { return MailLabel.get(); }
  ui::TextField* RowField() const override { return MailTextField.get(); }

  std::shared_ptr<ui::Label> MailLabel;
  std::shared_ptr<ui::TextField> MailTextField;
};

// A label and the text of the chosen option.
class QVTMailSelectedCell : public QVTValueRowCell {
 public:
  static constexpr const char* kNibName = "QVTMailSelectedCell";
  using QVTValueRowCell::QVTValueRowCell;
  void AwakeFromNib() override;
  void LayoutSubviews() override;
  ui::Label* RowTitle() const override { return MailLabel.get(); }
  ui::Label* RowValue() const override { return MailSelectedLabel.get(); }

  std::shared_ptr<ui::Label> MailLabel;
  std::shared_ptr<ui::Label> MailSelectedLabel;
};

// A title and a status text, both wrapping (Wi-Fi, device information,
// SD card).
class QVTSDCardStatusCell : public QVTValueRowCell {
 public:
  static constexpr const char* kNibName = "QVTSDCardStatusCell";
  using QVTValueRowCell::QVTValueRowCell;
  void AwakeFromNib() override;
  void LayoutSubviews() override;
  ui::Label* RowTitle() const override { return TitleLabel.get(); }
  ui::Label* RowValue() const override { return StatusLabel.get(); }

  std::shared_ptr<ui::Label> TitleLabel;
  std::shared_ptr<ui::Label> StatusLabel;
};

// A title and a long value (the clock pages' time zone).
class QVTTimeZoneCell : public QVTValueRowCell {
 public:
  static constexpr const char* kNibName = "QVTTimeZoneCell";
  using QVTValueRowCell::QVTValueRowCell;
  void AwakeFromNib() override;
  void LayoutSubviews() override;
  ui::Label* RowTitle() const override { return QVTTitleLabel.get(); }
  ui::Label* RowValue() const override { return QVTTimeZoneLabel.get(); }

  std::shared_ptr<ui::Label> QVTTitleLabel;
  std::shared_ptr<ui::Label> QVTTimeZoneLabel;
};

// One wide button (the clock pages, the doorbell password).
class QVTTimeButtonCell : public ui::TableViewCell {
 public:
  static constexpr const char* kNibName = "QVTTimeButtonCell";
  using ui::TableViewCell::TableViewCell;
  void LayoutSubviews() override;
  // Gives the cell's button rounded corners (10 points) and a 1-point blue
  // border; a row's dress for pages whose button has them.
  static void Rounded(ui::TableViewCell& cell);

  std::shared_ptr<ui::Button> TimeButton;
};

// A network of a scan: its name, security and signal strength.
class QVTWIFICell : public ui::TableViewCell {
 public:
  static constexpr const char* kNibName = "QVTWIFICell";
  using ui::TableViewCell::TableViewCell;
  void LayoutSubviews() override;

  std::shared_ptr<ui::Label> WIFINameLabel;
  std::shared_ptr<ui::Label> WIFISafetyLabel;
  std::shared_ptr<ui::Label> WIFISignalLabel;
};

}  // namespace qvt
