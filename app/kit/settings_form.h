// The one form of the read-edit-save settings pages: a page declares what
// it reads, its rows and what Done writes, and the form does the rest.
//
//   QVTFTPSetUpController(const AppServices& s, int32_t index)
//       : QVTSettingsForm(s, index, Options::Titled("loc_FTPSetup").Saving()) {
//     Read(CGI_GET_PARAMS_FTP, ftp_);
//     FormSection& rows = Section();
//     rows.Text("loc_FTPServer", ftp_.svr_ftp);
//     rows.Number("loc_Port", ftp_.port);
//     rows.Text("loc_PassWord", ftp_.pwd).Secure();
//     Write(CGI_SET_FTP, ftp_);
//   }
//
// Reads: each answer of a read code is copied into its record, then the
// table is shown and reloaded. Rows show and edit the records in place:
// a text goes into its char[N] field cut to N - 1 bytes on a UTF-8
// character boundary (a whole row's text is never cut: Done refuses it,
// with the row's message), a number is the text's leading digits clamped to 32
// bits (or the row's range); a switch, a choice from an option page, a
// check mark or a button changes the record and reloads the rows, whose
// visibility rules then decide again what is shown. Done (while the table
// is shown) ends editing, sends the writes in their order and then pops,
// pops to the root, or waits for the result of one write. A write the
// device client refuses (a text it cannot send, say) is no save: the page
// stays and says "loc_SettingFailed".
//
// The keyboard rule keeps a field's row top plus 50 points above the
// keyboard; return, or a tap outside the field, ends editing and scrolls
// back. Rows are 60 points high and do not highlight.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/option_page.h"
#include "app/kit/settings_page.h"
#include "platform/ui/text_field.h"

namespace qvt {

class QVTSettingsForm;

class FormRow {
 public:
  enum class Kind { kText, kNumber, kSwitch, kChoice, kStatus, kCheck, kButton };

  // Shown only while `rule` holds (asked at every reload).
  FormRow& VisibleIf(std::function<bool()> rule);
  // Text rows: secure entry in the password cell. A password is whole
  // (below), refused with "loc_PasswordTooLong".
  FormRow& Secure();
  // Text rows: a user name, password or key, which a cut would change into
  // another: a text longer than the field is refused at Done with the
  // message `too_long_key` (and nothing is sent) rather than cut.
  FormRow& Whole(std::string too_long_key);
  FormRow& Keyboard(ui::KeyboardType type);
  // The field's (or switch's) tag; by default the form numbers the rows'
  // fields from 1 in declaration order.
  FormRow& Tag(int tag);
  // Another nib of the row's kind: "QVTMailFieldCell" for a text row,
  // "QVTTimeZoneCell" for a value row.
  FormRow& Cell(std::string nib);
  // Whether the label ends in ":" (editable rows do by default).
  FormRow& Colon(bool on);
  // A title made at each reload, in place of the label key.
  FormRow& Title(std::function<std::string()> title);
  // Number rows: the range a typed number is clamped to.
  FormRow& Range(int32_t low, int32_t high);
  // A tap on the row opens the option page `page`; the picked value goes
  // to `picked` (choice rows store it in their field themselves).
  FormRow& Opens(std::string page, std::function<void(int32_t)> picked);
  // A tap on the row runs `action` (button rows: the button does).
  FormRow& OnTap(std::function<void()> action);
  // After the row changed its record (typing, the switch, a pick).
  FormRow& OnChange(std::function<void()> changed);
  FormRow& Height(double height);
  FormRow& Disclosure(bool on = true);
  // Dresses the row's cell after the form filled it (an icon, a
  // background): cells are reused, so a page that dresses some rows of a
  // nib dresses all of them.
  FormRow& Dress(std::function<void(ui::TableViewCell&)> dress);

  Kind kind() const { return kind_; }
  int tag() const { return tag_; }
  // The title as shown.
  std::string ShownTitle() const;

 private:
  friend class FormSection;
  friend class QVTSettingsForm;
  explicit FormRow(Kind kind, std::string label_key);

  Kind kind_;
  std::string label_key_;
  std::function<std::string()> title_;
  bool colon_;
  std::function<bool()> visible_;
  char* text_ = nullptr;
  size_t text_size_ = 0;
  int32_t* number_ = nullptr;
  int32_t low_ = INT32_MIN;
  int32_t high_ = INT32_MAX;
  std::function<bool()> on_;
  std::function<void(bool)> set_on_;
  std::function<std::string()> value_;
  std::function<bool()> checked_;
  std::string page_;
  std::function<void(int32_t)> picked_;
  std::function<void()> tap_;
  std::function<void()> changed_;
  std::function<void(ui::TableViewCell&)> dress_;
  bool secure_ = false;
  std::string too_long_key_;  // whole rows
  // A whole row's typed text that does not fit its field (the record keeps
  // its last text that did).
  std::optional<std::string> too_long_;
  ui::KeyboardType keyboard_ = ui::KeyboardType::kDefault;
  int tag_ = 0;
  std::string nib_;
  double height_ = 0;
  bool disclosure_ = false;
};

class FormSection {
 public:
  // The header's title (a key), and its height: 25 points with a title,
  // 15 without; footers are 10.
  FormSection& Header(std::string key);
  FormSection& Header(std::function<std::string()> title);
  FormSection& HeaderHeight(double height);
  FormSection& FooterHeight(double height);

  // A text row over a char[N] record field.
  FormRow& Text(std::string label_key, char* field, size_t size);
  template <size_t N>
  FormRow& Text(std::string label_key, char (&field)[N]) {
    return Text(std::move(label_key), field, N);
  }
  // A number row over a 32-bit record field (numbers-and-punctuation keyboard).
  FormRow& Number(std::string label_key, int32_t& field);
  // An on/off switch over a 0/1 record field, or over a state of the page.
  FormRow& Switch(std::string label_key, int32_t& field);
  FormRow& Switch(std::string label_key, std::function<bool()> on, std::function<void(bool)> set);
  // The label of the option page's row whose value the field holds (empty
  // when no row has it); a tap opens the page and the pick is stored.
  FormRow& Choice(std::string label_key, std::string page, int32_t& field);
  // A label and a value text (the selected-value cell).
  FormRow& Value(std::string label_key, std::function<std::string()> value);
  // A title and a status text (the status cell); not editable.
  FormRow& Status(std::string title_key, std::function<std::string()> value);
  // A check mark while `checked` holds; a tap runs `pick`.
  FormRow& Check(std::string label_key, std::function<bool()> checked, std::function<void()> pick);
  // One wide button.
  FormRow& Button(std::string title_key, std::function<void()> action);

  // Rows made anew at every reload by `make`, after the declared ones (the
  // networks of a scan, say).
  FormSection& Generated(std::function<void(FormSection&)> make);

 private:
  friend class QVTSettingsForm;
  FormRow& Add(FormRow row);
  void Rebuild(QVTSettingsForm& form);

  std::function<std::string()> header_;
  std::optional<double> header_height_;
  double footer_height_ = 10;
  std::deque<FormRow> rows_;
  std::function<void(FormSection&)> generator_;
  std::deque<FormRow> generated_;
  bool generating_ = false;
  std::vector<FormRow*> shown_;
};

class QVTSettingsForm : public QVTSettingsPage,
                        public ui::TableViewDataSource,
                        public ui::TableViewDelegate,
                        public ui::TextFieldDelegate,
                        public QVTSetUpOptionDelegate {
 public:
  // Tags of generated rows' fields start here.
  static constexpr int kGeneratedTags = 1000;

  QVTSettingsForm(const AppServices& services, int32_t index, Options options);
  ~QVTSettingsForm() override;

  // The row shown at `path`, or null.
  FormRow* RowAt(ui::IndexPath path) const;
  // Where the row is shown, if it is.
  std::optional<ui::IndexPath> PathOf(const FormRow& row) const;
  // The row whose field has this tag, or null.
  FormRow* RowTagged(int tag) const;

  // ---- Table
  int NumberOfSections(ui::TableView& table) override;
  int NumberOfRows(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> CellForRow(ui::TableView& table, ui::IndexPath path) override;
  std::string TitleForHeader(ui::TableView& table, int section) override;
  double HeightForRow(ui::TableView& table, ui::IndexPath path) override;
  double HeightForHeader(ui::TableView& table, int section) override;
  double HeightForFooter(ui::TableView& table, int section) override;
  void DidSelectRow(ui::TableView& table, ui::IndexPath path) override;

  // ---- Text fields
  void DidBeginEditing(ui::TextField& field) override;
  void DidEndEditing(ui::TextField& field) override;
  bool ShouldReturn(ui::TextField& field) override;

  // ---- Option pages
  void ReturnOptionWith(int32_t value, const std::string& page_name) override;

 protected:
  // ---- Declarations (in the page's constructor)
  // Copies each answer of `code` into `record`, then `then` (if any) runs
  // and the rows are shown. Every read is asked for when the page loads.
  template <class R>
  void Read(DeviceParamType code, R& record, std::function<void()> then = {}) {
    reads_.push_back({code, &record, sizeof(R), std::move(then)});
  }
  FormSection& Section();
  FormSection& Section(std::string header_key);
  // Done sends `record` under `code`, in declaration order; only while
  // `when` holds, when given.
  template <class R>
  void Write(DeviceParamType code, const R& record, std::function<bool()> when = {}) {
    writes_.push_back({code, &record, static_cast<int32_t>(sizeof(R)), std::move(when)});
  }
  // A write of a command without a record.
  void WriteCommand(DeviceParamType code, std::function<bool()> when = {});
  // What follows the writes: pop (the default), pop to the root, or wait
  // for the set result of `code` and hand it to `done` (result 1: the
  // device took it; 0 also when the write could not be sent).
  void ThenPop() { then_ = Then::kPop; }
  void ThenPopToRoot() { then_ = Then::kPopToRoot; }
  void ThenAwait(DeviceParamType code, std::function<void(int32_t result)> done);
  // Asked before the writes; false keeps the page as it is and sends
  // nothing (a check that failed and said so).
  virtual bool BeforeWrites() { return true; }

  // The option page a row opens (the camera pages' by default); its
  // choice comes back through ReturnOptionWith.
  virtual std::shared_ptr<ui::ViewController> MakeOptionPage(const std::string& page);

  // Rebuilds the shown rows from the records and reloads the table.
  void Reload();
  // For pages that write on their own: when a shown whole row's typed text
  // does not fit its field, says so (its message) and returns true.
  bool RefuseTooLong();
  // Waiting for the awaited result.
  bool IsAwaiting() const { return awaiting_.has_value(); }

  // QVTSettingsPage
  void SetUpTable(ui::TableView& table) override;
  void SendFirstRequests() override;
  void Answered(const DeviceAnswer& answer) override;
  void SetResult(DeviceParamType code, int32_t result) override;
  void DoneTapped() override;

 private:
  enum class Then { kPop, kPopToRoot, kAwait };
  struct ReadDecl {
    DeviceParamType code;
    void* record;
    size_t size;
    std::function<void()> then;
  };
  struct WriteDecl {
    DeviceParamType code;
    const void* record;
    int32_t size;
    std::function<bool()> when;
  };
  friend class FormSection;

  // Stores the field's text into the row's record field.
  void StoreField(FormRow& row, ui::TextField& field);
  // The first shown whole row whose typed text does not fit, or null.
  const FormRow* TooLong() const;
  FormRow* RowOfField(const ui::TextField& field) const;
  // After a row changed its record: its hook, then the rows again.
  void Changed(const std::function<void()>& changed);
  void BindFieldRow(FormRow& row, ui::TableViewCell& cell);
  void BindValueRow(FormRow& row, ui::TableViewCell& cell);

  std::vector<ReadDecl> reads_;
  std::vector<WriteDecl> writes_;
  std::deque<FormSection> sections_;
  Then then_ = Then::kPop;
  DeviceParamType await_code_ = 0;
  std::function<void(int32_t)> await_done_;
  std::optional<DeviceParamType> awaiting_;
  int next_tag_ = 1;            // declared rows' fields
  int next_generated_tag_ = 0;  // generated rows', from kGeneratedTags at each reload
  // The open option page's hand-back (a copy: generated rows are made anew).
  std::function<void(int32_t)> picking_;
  std::function<void()> picking_changed_;
};

}  // namespace qvt
