/*
 * Builds the table-driven settings form. FormRow holds how a row shows and edits a record field,
 * through raw pointers and callbacks. FormSection keeps declared and generated rows in deques and
 * rebuilds its list of shown rows. QVTSettingsForm runs the table, text fields, option pages and
 * Done. Device answers are copied into the read records, rows bind cells to those records, edits
 * go back into the same records, and Done sends the write records. Every change ends in Reload,
 * which rebuilds each section's shown_ pointers before the table reloads, so RowAt, PathOf,
 * RowTagged and TooLong only see rows that were visible at the last reload.
 */
#include "app/kit/settings_form.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "app/kit/form_text.h"
#include "app/kit/option_tables.h"
#include "app/kit/settings_cells.h"
#include "app/shell/mytoast.h"
#include "app/shell/shared_cells.h"
#include "app/shell/theme.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// The reuse identifier of the plain, class-registered cell that check rows use.
constexpr const char* kCheckCell = "CheckCell";

// Text and number rows share the user-name cell, or use the password cell when secure. Check rows
// fall through to the plain cell.
const char* DefaultNib(const FormRow& row, bool secure) {
  switch (row.kind()) {
    case FormRow::Kind::kText:
    case FormRow::Kind::kNumber:
      return secure ? QVTPassWordSetUpCell::kNibName : QVTUserNameSetUpCell::kNibName;
    case FormRow::Kind::kSwitch:
      return QVTMailSwitchCell::kNibName;
    case FormRow::Kind::kChoice:
      return QVTMailSelectedCell::kNibName;
    case FormRow::Kind::kStatus:
      return QVTSDCardStatusCell::kNibName;
    case FormRow::Kind::kButton:
      return QVTTimeButtonCell::kNibName;
    case FormRow::Kind::kCheck:
      break;
  }
  return kCheckCell;
}

}  // namespace

// ---------------------------------------------------------------- FormRow

FormRow::FormRow(Kind kind, std::string label_key)
    : kind_(kind),
      label_key_(std::move(label_key)),
      colon_(kind == Kind::kText || kind == Kind::kNumber || kind == Kind::kSwitch || kind == Kind::kChoice) {
  // Only sets the starting keyboard; a later Keyboard call on the row replaces it.
  if (kind == Kind::kNumber) keyboard_ = KeyboardType::kNumbersAndPunctuation;
}

FormRow& FormRow::VisibleIf(std::function<bool()> rule) {
  visible_ = std::move(rule);
  return *this;
}
// A key set earlier by Whole is kept, and a later Whole replaces this default, so either order
// leaves the page's own message.
FormRow& FormRow::Secure() {
  secure_ = true;
  if (too_long_key_.empty()) too_long_key_ = "loc_PasswordTooLong";
  return *this;
}
FormRow& FormRow::Whole(std::string too_long_key) {
  too_long_key_ = std::move(too_long_key);
  return *this;
}
FormRow& FormRow::Keyboard(KeyboardType type) {
  keyboard_ = type;
  return *this;
}
FormRow& FormRow::Tag(int tag) {
  tag_ = tag;
  return *this;
}
FormRow& FormRow::Cell(std::string nib) {
  nib_ = std::move(nib);
  return *this;
}
FormRow& FormRow::Colon(bool on) {
  colon_ = on;
  return *this;
}
FormRow& FormRow::Title(std::function<std::string()> title) {
  title_ = std::move(title);
  return *this;
}
FormRow& FormRow::Range(int32_t low, int32_t high) {
  low_ = low;
  high_ = high;
  return *this;
}
// Turns on the disclosure indicator; a later Disclosure(false) can still turn it off.
FormRow& FormRow::Opens(std::string page, std::function<void(int32_t)> picked) {
  page_ = std::move(page);
  picked_ = std::move(picked);
  disclosure_ = true;
  return *this;
}
FormRow& FormRow::OnTap(std::function<void()> action) {
  tap_ = std::move(action);
  return *this;
}
FormRow& FormRow::OnChange(std::function<void()> changed) {
  changed_ = std::move(changed);
  return *this;
}
FormRow& FormRow::Height(double height) {
  height_ = height;
  return *this;
}
FormRow& FormRow::Disclosure(bool on) {
  disclosure_ = on;
  return *this;
}
FormRow& FormRow::Dress(std::function<void(TableViewCell&)> dress) {
  dress_ = std::move(dress);
  return *this;
}

std::string FormRow::ShownTitle() const {
  // A Title callback takes precedence over the label key. Example: a number row keyed "loc_Port"
  // shows its localized text followed by ":".
  std::string title = title_ ? title_() : Localized(label_key_);
  if (colon_) title += ":";
  return title;
}

// ---------------------------------------------------------------- FormSection

FormSection& FormSection::Header(std::string key) {
  // An empty key gives an empty title, which makes HeightForHeader pick the 15-point height.
  header_ = [key = std::move(key)] { return key.empty() ? std::string() : Localized(key); };
  return *this;
}
FormSection& FormSection::Header(std::function<std::string()> title) {
  header_ = std::move(title);
  return *this;
}
FormSection& FormSection::HeaderHeight(double height) {
  header_height_ = height;
  return *this;
}
FormSection& FormSection::FooterHeight(double height) {
  footer_height_ = height;
  return *this;
}

FormRow& FormSection::Add(FormRow row) {
  // While the generator runs, new rows go to generated_. A deque's push_back keeps earlier rows'
  // addresses, so the returned reference and the shown_ pointers stay valid.
  auto& rows = generating_ ? generated_ : rows_;
  rows.push_back(std::move(row));
  return rows.back();
}

// `size` is the whole char array, terminator included; StoreField keeps at most size - 1 bytes.
FormRow& FormSection::Text(std::string label_key, char* field, size_t size) {
  FormRow row(FormRow::Kind::kText, std::move(label_key));
  row.text_ = field;
  row.text_size_ = size;
  return Add(std::move(row));
}

FormRow& FormSection::Number(std::string label_key, int32_t& field) {
  FormRow row(FormRow::Kind::kNumber, std::move(label_key));
  row.number_ = &field;
  return Add(std::move(row));
}

FormRow& FormSection::Switch(std::string label_key, int32_t& field) {
  int32_t* value = &field;
  // Any nonzero value reads as on; the switch writes back exactly 1 or 0.
  return Switch(std::move(label_key), [value] { return *value != 0; }, [value](bool on) { *value = on ? 1 : 0; });
}

FormRow& FormSection::Switch(std::string label_key, std::function<bool()> on, std::function<void(bool)> set) {
  FormRow row(FormRow::Kind::kSwitch, std::move(label_key));
  row.on_ = std::move(on);
  row.set_on_ = std::move(set);
  return Add(std::move(row));
}

FormRow& FormSection::Choice(std::string label_key, std::string page, int32_t& field) {
  // The option page is looked up once, at declaration. For an unknown page the row shows an empty
  // value but still opens the page.
  const OptionPageInfo* info = FindOptionPage(page);
  int32_t* value = &field;
  FormRow row(FormRow::Kind::kChoice, std::move(label_key));
  row.value_ = [info, value] {
    if (!info) return std::string();
    // Depending on the page's lists_text flag, the row shows the option's text or its label.
    return info->lists_text ? OptionText(info->table, *value) : OptionLabel(info->table, *value);
  };
  row.Opens(std::move(page), [value](int32_t picked) { *value = picked; });
  return Add(std::move(row));
}

FormRow& FormSection::Value(std::string label_key, std::function<std::string()> value) {
  // A choice-kind row with no page, so a tap does nothing unless the page adds Opens or OnTap.
  FormRow row(FormRow::Kind::kChoice, std::move(label_key));
  row.value_ = std::move(value);
  return Add(std::move(row));
}

FormRow& FormSection::Status(std::string title_key, std::function<std::string()> value) {
  FormRow row(FormRow::Kind::kStatus, std::move(title_key));
  row.value_ = std::move(value);
  return Add(std::move(row));
}

FormRow& FormSection::Check(std::string label_key, std::function<bool()> checked, std::function<void()> pick) {
  FormRow row(FormRow::Kind::kCheck, std::move(label_key));
  row.checked_ = std::move(checked);
  // The pick runs as the row's tap, through DidSelectRow, which then reloads and redraws the check
  // marks.
  row.tap_ = std::move(pick);
  return Add(std::move(row));
}

FormRow& FormSection::Button(std::string title_key, std::function<void()> action) {
  FormRow row(FormRow::Kind::kButton, std::move(title_key));
  // The action is run by the button's own target: DidSelectRow skips button rows.
  row.tap_ = std::move(action);
  return Add(std::move(row));
}

FormSection& FormSection::Generated(std::function<void(FormSection&)> make) {
  generator_ = std::move(make);
  return *this;
}

void FormSection::Rebuild(QVTSettingsForm& form) {
  if (generator_) {
    // Generated rows are thrown away and made again. Untagged ones get tags that continue the
    // form-wide counter. Example: a first section making two rows gets 1000 and 1001, and a second
    // section making one row gets 1002.
    generated_.clear();
    generating_ = true;
    generator_(*this);
    generating_ = false;
    for (FormRow& row : generated_) {
      if (row.tag_ == 0) row.tag_ = QVTSettingsForm::kGeneratedTags + form.next_generated_tag_++;
    }
  }
  // Declared rows come before generated ones; a row without a visibility rule is always shown.
  shown_.clear();
  for (auto* rows : {&rows_, &generated_}) {
    for (FormRow& row : *rows) {
      if (!row.visible_ || row.visible_()) shown_.push_back(&row);
    }
  }
}

// ---------------------------------------------------------------- the form

QVTSettingsForm::QVTSettingsForm(const AppServices& services, int32_t index, Options options)
    : QVTSettingsPage(services, index, std::move(options)) {}

QVTSettingsForm::~QVTSettingsForm() = default;

FormSection& QVTSettingsForm::Section() {
  // The deque keeps earlier sections' addresses while later sections are added during declaration.
  sections_.emplace_back();
  return sections_.back();
}

FormSection& QVTSettingsForm::Section(std::string header_key) {
  return Section().Header(std::move(header_key));
}

void QVTSettingsForm::WriteCommand(DeviceParamType code, std::function<bool()> when) {
  // A null record with size 0, for a command that carries no data.
  writes_.push_back({code, nullptr, 0, std::move(when)});
}

void QVTSettingsForm::ThenAwait(DeviceParamType code, std::function<void(int32_t)> done) {
  then_ = Then::kAwait;
  await_code_ = code;
  await_done_ = std::move(done);
}

void QVTSettingsForm::SetUpTable(TableView& table) {
  RegisterSharedCellNibs();
  RegisterSettingsCellNibs();
  // Each nib is registered under its own name as the reuse identifier, the name DefaultNib and
  // Cell return.
  for (const char* nib : {QVTPassWordSetUpCell::kNibName, QVTUserNameSetUpCell::kNibName,
                          QVTMailFieldCell::kNibName, QVTMailSelectedCell::kNibName, QVTSDCardStatusCell::kNibName,
                          QVTTimeZoneCell::kNibName, QVTTimeButtonCell::kNibName, QVTWIFICell::kNibName,
                          QVTMailSwitchCell::kNibName}) {
    table.RegisterNib(Nib::Named(nib), nib);
  }
  table.RegisterClass<TableViewCell>(kCheckCell);
  table.SetDataSource(this);
  table.SetDelegate(this);
  // The declared rows' fields get their tags now that every row is there,
  // from 1 in declaration order, past the tags the page gave itself.
  std::set<int> given;
  // Explicit tags are collected first so that numbering skips them. Example: with one row tagged 2
  // and three untagged field rows, these get 1, 3 and 4. Rows other than text, number and switch
  // rows keep tag 0.
  for (FormSection& section : sections_) {
    for (FormRow& row : section.rows_) given.insert(row.tag_);
  }
  for (FormSection& section : sections_) {
    for (FormRow& row : section.rows_) {
      if (row.tag_ != 0 || !(row.text_ || row.number_ || row.kind_ == FormRow::Kind::kSwitch)) continue;
      while (given.count(next_tag_)) ++next_tag_;
      row.tag_ = next_tag_++;
    }
  }
  Reload();
}

void QVTSettingsForm::SendFirstRequests() {
  // Every declared read is asked for, in declaration order; answers come back through Answered.
  for (const ReadDecl& read : reads_) Ask(read.code);
}

void QVTSettingsForm::Answered(const DeviceAnswer& answer) {
  bool taken = false;
  for (const ReadDecl& read : reads_) {
    // Every read of the answer's code is filled, so a code declared twice fills both records. An
    // empty answer, or one shorter than the record, is skipped. Only the record's size is copied,
    // so any extra bytes of a longer answer are ignored.
    if (read.code != answer.code || answer.record.empty() || answer.record.size() < read.size) continue;
    std::memcpy(read.record, answer.record.data(), read.size);
    if (read.then) read.then();
    taken = true;
  }
  // An answer that no read took leaves the spinner and the table as they were.
  if (!taken) return;
  StopSpinner();
  if (table()) table()->SetHidden(false);
  Reload();
}

void QVTSettingsForm::Reload() {
  // Resetting the counter gives the same generated rows the same tags at every reload, so
  // RowTagged finds them again.
  next_generated_tag_ = 0;
  for (FormSection& section : sections_) section.Rebuild(*this);
  if (table()) table()->ReloadData();
}

FormRow* QVTSettingsForm::RowAt(IndexPath path) const {
  // An out-of-range section or row gives null rather than an index error.
  if (path.section < 0 || static_cast<size_t>(path.section) >= sections_.size()) return nullptr;
  const auto& shown = sections_[static_cast<size_t>(path.section)].shown_;
  if (path.row < 0 || static_cast<size_t>(path.row) >= shown.size()) return nullptr;
  return shown[static_cast<size_t>(path.row)];
}

std::optional<IndexPath> QVTSettingsForm::PathOf(const FormRow& row) const {
  for (size_t s = 0; s < sections_.size(); ++s) {
    const auto& shown = sections_[s].shown_;
    for (size_t r = 0; r < shown.size(); ++r) {
      // Rows are matched by address, so only a row currently in shown_ is found.
      if (shown[r] == &row) return IndexPath{static_cast<int>(s), static_cast<int>(r)};
    }
  }
  return std::nullopt;
}

FormRow* QVTSettingsForm::RowTagged(int tag) const {
  for (const FormSection& section : sections_) {
    for (FormRow* row : section.shown_) {
      // Returns the first shown row with this tag; a hidden row is not found.
      if (row->tag_ == tag) return row;
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------- table

int QVTSettingsForm::NumberOfSections(TableView& /*table*/) { return static_cast<int>(sections_.size()); }

int QVTSettingsForm::NumberOfRows(TableView& /*table*/, int section) {
  if (section < 0 || static_cast<size_t>(section) >= sections_.size()) return 0;
  return static_cast<int>(sections_[static_cast<size_t>(section)].shown_.size());
}

std::string QVTSettingsForm::TitleForHeader(TableView& /*table*/, int section) {
  if (section < 0 || static_cast<size_t>(section) >= sections_.size()) return {};
  const FormSection& s = sections_[static_cast<size_t>(section)];
  return s.header_ ? s.header_() : std::string();
}

double QVTSettingsForm::HeightForRow(TableView& /*table*/, IndexPath path) {
  const FormRow* row = RowAt(path);
  // A row height of 0, the default, means the standard row height.
  return row && row->height_ > 0 ? row->height_ : kRowHeight;
}

double QVTSettingsForm::HeightForHeader(TableView& table, int section) {
  if (section < 0 || static_cast<size_t>(section) >= sections_.size()) return 0;
  const FormSection& s = sections_[static_cast<size_t>(section)];
  // An explicit height wins; otherwise a section with a title gets 25 points and one without gets
  // 15.
  if (s.header_height_) return *s.header_height_;
  return TitleForHeader(table, section).empty() ? 15 : 25;
}

double QVTSettingsForm::HeightForFooter(TableView& /*table*/, int section) {
  if (section < 0 || static_cast<size_t>(section) >= sections_.size()) return 0;
  return sections_[static_cast<size_t>(section)].footer_height_;
}

std::shared_ptr<TableViewCell> QVTSettingsForm::CellForRow(TableView& table, IndexPath path) {
  FormRow* row = RowAt(path);
  // A path with no row gets a blank cell.
  if (!row) return std::make_shared<TableViewCell>();
  const std::string nib = row->nib_.empty() ? DefaultNib(*row, row->secure_) : row->nib_;
  std::shared_ptr<TableViewCell> cell = table.DequeueReusableCell(nib, path);
  // If the table has no cell for the identifier, a plain cell is made. The kind-specific binding
  // below then finds none of its cell types and leaves it unfilled.
  if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::kDefault, nib);
  cell->SetSelectionStyle(TableViewCellSelectionStyle::kNone);
  cell->SetAccessoryType(row->disclosure_ ? TableViewCellAccessory::kDisclosureIndicator
                                          : TableViewCellAccessory::kNone);
  switch (row->kind_) {
    case FormRow::Kind::kText:
    case FormRow::Kind::kNumber:
      BindFieldRow(*row, *cell);
      break;
    case FormRow::Kind::kSwitch: {
      Label* label = nullptr;
      ui::Switch* on = nullptr;
      // Either switch cell type is accepted; any other cell is left unbound.
      if (auto* c = dynamic_cast<QVTMailSwitchCell*>(cell.get())) {
        label = c->MailLabel.get();
        on = c->MailSwitch.get();
      } else if (auto* s = dynamic_cast<QVTSwitchRowCell*>(cell.get())) {
        label = s->RowLabel();
        on = s->RowSwitch();
      }
      if (!label || !on) break;
      label->SetText(row->ShownTitle());
      on->SetOn(row->on_ && row->on_());
      on->SetTag(row->tag_);
      // Cells are reused, so the previous row's handler is removed before this row's is added;
      // otherwise one flip would run both.
      on->RemoveTarget(this);
      on->AddTarget(this, ControlEvent::kValueChanged,
                    [this, set = row->set_on_, changed = row->changed_](Control& control) {
                      if (set) set(static_cast<ui::Switch&>(control).on());
                      Changed(changed);
                    });
      break;
    }
    case FormRow::Kind::kChoice:
    case FormRow::Kind::kStatus:
      BindValueRow(*row, *cell);
      break;
    case FormRow::Kind::kCheck: {
      // Check rows use the plain cell's own text label and show their state as the accessory.
      Label& text = cell->text_label();
      text.SetText(row->ShownTitle());
      text.SetFont(Font::System(kBodyFontSize));
      cell->SetAccessoryType(row->checked_ && row->checked_() ? TableViewCellAccessory::kCheckmark
                                                              : TableViewCellAccessory::kNone);
      break;
    }
    case FormRow::Kind::kButton:
      if (auto* c = dynamic_cast<QVTTimeButtonCell*>(cell.get())) {
        c->TimeButton->SetTitle(row->ShownTitle());
        // Removes the handler of whatever row this reused cell last showed before adding this one.
        c->TimeButton->RemoveTarget(this);
        c->TimeButton->AddTarget(this, ControlEvent::kTouchUpInside, [this, tap = row->tap_, changed = row->changed_] {
          EndEditing();
          if (tap) tap();
          Changed(changed);
        });
      }
      break;
  }
  // The dressing runs last, so it can override anything the form set.
  if (row->dress_) row->dress_(*cell);
  return cell;
}

void QVTSettingsForm::BindFieldRow(FormRow& row, TableViewCell& cell) {
  auto* c = dynamic_cast<QVTFieldRowCell*>(&cell);
  if (!c) return;
  c->RowLabel()->SetText(row.ShownTitle());
  TextField& field = *c->RowField();
  // Text of a refused whole row comes first, then the record's text, then the number; a row with
  // neither shows "0".
  field.SetText(row.too_long_ ? *row.too_long_
                : row.text_   ? FieldText(row.text_, row.text_size_)
                              : std::to_string(row.number_ ? *row.number_ : 0));
  field.SetTag(row.tag_);
  field.SetDelegate(this);
  field.SetSecureTextEntry(row.secure_);
  field.SetKeyboardType(row.keyboard_);
  field.SetAutocorrection(false);
  field.RemoveTarget(this);
  FormRow* bound = &row;
  // Each edit goes into the record at once and runs the row's hook, but nothing here reloads the
  // table.
  field.AddTarget(this, ControlEvent::kEditingChanged, [this, bound](Control& control) {
    StoreField(*bound, static_cast<TextField&>(control));
    if (bound->changed_) bound->changed_();
  });
}

void QVTSettingsForm::BindValueRow(FormRow& row, TableViewCell& cell) {
  auto* c = dynamic_cast<QVTValueRowCell*>(&cell);
  if (!c) return;
  c->RowTitle()->SetText(row.ShownTitle());
  // A row without a value callback shows an empty value.
  c->RowValue()->SetText(row.value_ ? row.value_() : std::string());
}

void QVTSettingsForm::DidSelectRow(TableView& table, IndexPath path) {
  table.DeselectRow(path, true);
  // While a request runs over the shown rows, taps wait for it.
  if (spinner() && spinner()->IsAnimating()) return;
  FormRow* row = RowAt(path);
  if (!row) return;
  // A row that opens a page keeps the pick callbacks until ReturnOptionWith.
  if (!row->page_.empty()) {
    EndEditing();
    picking_ = row->picked_;
    picking_changed_ = row->changed_;
    auto page = MakeOptionPage(row->page_);
    if (NavigationController* nav = navigation_controller()) nav->PushViewController(page, true);
    return;
  }
  // Button rows are handled by their button, and rows without a tap action ignore the tap.
  if (row->kind_ == FormRow::Kind::kButton || !row->tap_) return;
  EndEditing();
  // Copies: the action may rebuild the rows.
  const auto tap = row->tap_;
  const auto changed = row->changed_;
  tap();
  Changed(changed);
}

std::shared_ptr<ViewController> QVTSettingsForm::MakeOptionPage(const std::string& page) {
  // The default option page gets this form as its delegate, so the pick comes back to
  // ReturnOptionWith.
  return std::make_shared<QVTSetUpOptionController>(page, this);
}

void QVTSettingsForm::Changed(const std::function<void()>& changed) {
  if (changed) changed();
  // The hook runs before the reload, so visibility rules see its changes.
  Reload();
}

void QVTSettingsForm::ReturnOptionWith(int32_t value, const std::string& /*page_name*/) {
  if (picking_) picking_(value);
  if (picking_changed_) picking_changed_();
  // The hand-back is cleared, so a later return only reloads.
  picking_ = nullptr;
  picking_changed_ = nullptr;
  Reload();
}

// ---------------------------------------------------------------- text fields

FormRow* QVTSettingsForm::RowOfField(const TextField& field) const { return RowTagged(field.tag()); }

void QVTSettingsForm::StoreField(FormRow& row, TextField& field) {
  // Only whole rows (those with a message key) are refused. Example: over char[8], an 8-byte text
  // exceeds 7, so it is held in too_long_ and the record keeps its last text that fit. Other text
  // rows are cut by StoreText.
  if (row.text_ && !row.too_long_key_.empty() && row.text_size_ > 0 && field.text().size() > row.text_size_ - 1) {
    row.too_long_ = field.text();
  } else if (row.text_) {
    row.too_long_.reset();
    StoreText(field.text(), row.text_, row.text_size_);
  } else if (row.number_) {
    *row.number_ = LeadingNumber(field.text(), row.low_, row.high_);
  }
}

void QVTSettingsForm::DidBeginEditing(TextField& field) {
  FormRow* row = RowOfField(field);
  if (!row) return;
  // A field whose row is hidden, or not found by its tag, is not scrolled into view.
  if (const auto path = PathOf(*row)) KeepAboveKeyboard(*path);
}

void QVTSettingsForm::DidEndEditing(TextField& field) {
  FormRow* row = RowOfField(field);
  if (!row) return;
  StoreField(*row, field);
  // The field shows what the record now holds (a cut text, a number), or
  // the text too long for it, which Done refuses.
  if (row->too_long_) return;
  field.SetText(row->text_ ? FieldText(row->text_, row->text_size_) : std::to_string(*row->number_));
}

bool QVTSettingsForm::RefuseTooLong() {
  const FormRow* row = TooLong();
  // Only the first too-long row's message is shown, even if several rows are refused.
  if (row) mytoast::showWithText(Localized(row->too_long_key_));
  return row != nullptr;
}

const FormRow* QVTSettingsForm::TooLong() const {
  for (const FormSection& section : sections_) {
    // Only shown rows are checked, so text left in a row that is now hidden does not block Done.
    for (const FormRow* row : section.shown_) {
      if (row->too_long_) return row;
    }
  }
  return nullptr;
}

bool QVTSettingsForm::ShouldReturn(TextField& /*field*/) {
  EndEditing();
  return true;
}

// ---------------------------------------------------------------- Done

void QVTSettingsForm::DoneTapped() {
  // While a result is awaited, further Done taps are ignored.
  if (awaiting_) return;
  EndEditing();
  if (RefuseTooLong()) return;
  // BeforeWrites runs only after the too-long check has passed.
  if (!BeforeWrites()) return;
  bool awaited_sent = false;
  bool refused = false;
  // All writes are attempted even after one is refused; `refused` records whether any was.
  for (const WriteDecl& write : writes_) {
    if (write.when && !write.when()) continue;
    const bool sent = Send(write.code, write.record, write.size);
    refused = refused || !sent;
    if (then_ == Then::kAwait && write.code == await_code_) awaited_sent = awaited_sent || sent;
  }
  if (refused) {
    // Nothing says the device has the setting: the page stays as it is.
    SayNotSaved();
    // In await mode the flow goes on, so `done` still hears of the failure.
    if (then_ != Then::kAwait) return;
  }
  switch (then_) {
    case Then::kPop:
      LeaveScreen();
      break;
    case Then::kPopToRoot:
      LeaveToRoot(true);
      break;
    case Then::kAwait:
      // Example: if the awaited write was refused, no spinner starts and `done` gets 0 right away.
      if (awaited_sent) {
        awaiting_ = await_code_;
        StartSpinner();
      } else if (await_done_) {
        await_done_(0);
      }
      break;
  }
}

void QVTSettingsForm::SetResult(DeviceParamType code, int32_t result) {
  // Only the awaited code counts. After the first result awaiting_ is cleared, so later results
  // are ignored.
  if (!awaiting_ || code != *awaiting_) return;
  awaiting_.reset();
  StopSpinner();
  if (await_done_) await_done_(result);
}

}  // namespace qvt
