/*
 * Runs a channel setup screen of four rows, at most one open at a time, and the row cell that
 * hosts the segments, a six-field details table and the add and delete buttons. On load, the
 * screen reads the WVR's camera table into param_. Opening a row fills its fields from that table
 * after a short delay, and a camera picked from the search list replaces them. Add and delete
 * change only the local copy. Leaving sends the whole table, then asks for it again after a delay
 * before popping. The cell reports segment changes and button taps through a weak delegate, and
 * the screen pushes field texts and the add state down into whichever cell is open.
 */
#include "app/wvr/wvr_channel_manage_controller.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/kit/form_text.h"
#include "app/shell/theme.h"
#include "app/wvr/wvr_parts_models.h"
#include "device/params.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/image.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/nib.h"
#include "platform/ui/window.h"

namespace qvt {

using namespace qvt::ui;

namespace {

// Both arrays are indexed by section and must keep kChannels entries each, one per row.
constexpr const char* kChannelPictures[QVTWVRChannelManageController::kChannels] = {"tongdao", "tongdao1", "tongdao2",
                                                                                   "tongdao3"};
constexpr const char* kChannelTitles[QVTWVRChannelManageController::kChannels] = {"loc_Channel1", "loc_Channel2",
                                                                                 "loc_Channel3", "loc_Channel4"};

struct FieldRow {
  const char* picture;
  const char* label;  // a key; row 3's is made from "loc_Port"
  const char* placeholder;
  bool help;
};
// Indexed by the details table's row and by each field's tag. The order matches ChannelFields
// (name, host, MAC, port, user, password). Rows 2 and 3 have no label key, because CellForRow
// builds their labels itself.
constexpr FieldRow kFieldTable[QVTChannelManageCell::kFieldRows] = {
    {"add_ipc_named", "loc_DeviceName", "loc_PlaceholderName", false},
    {"add_ipc_idno", "loc_HostAddress", nullptr, false},
    {"mac", nullptr, nullptr, false},
    {"http", nullptr, nullptr, false},
    {"add_ipc_user", "loc_UserName", "loc_PlaceholderUser", true},
    {"add_ipc_pwd", "loc_PassWord", "loc_PlaceholderPassword", true},
};

// The title is blue when enabled and grey when disabled. The border colour is passed in, so the
// add button's border can also show whether it is enabled.
void BorderedButton(Button& b, const std::string& title, const Color& border) {
  b.SetTitle(title);
  b.SetTitleColor(AppBlue());
  b.SetTitleColor(DisabledGrey(), ControlStates::kDisabled);
  b.SetCornerRadius(10);
  b.SetBorderWidth(1);
  b.SetBorderColor(border);
}

void ChannelCellRecipe(NibBuilder& nib) {
  auto cell = nib.Root(std::make_shared<QVTChannelManageCell>(TableViewCellStyle::kDefault,
                                                              QVTChannelManageCell::kIdentifier));
  // Built at the closed height; HeightForRow grows the row to kOpenHeight once it opens.
  cell->SetFrame({0, 0, kCellLayoutWidth, QVTWVRChannelManageController::kClosedHeight});
  View* content = cell->content_view();
  auto& picture = nib.Outlet("QVTChannelImage", cell->QVTChannelImage,
                             std::make_shared<ImageView>(Rect(12, 10, 40, 40)), content);
  picture.SetContentMode(ContentMode::kScaleAspectFit);
  auto& label = nib.Outlet("QVTChannelLabel", cell->QVTChannelLabel, std::make_shared<Label>(Rect(68, 15, 200, 30)),
                           content);
  label.SetFont(Font::System(kBodyFontSize));
  label.SetTextColor(Color::Black());
}

void ButtonCellRecipe(NibBuilder& nib) {
  auto cell = nib.Root(std::make_shared<QVTChannelBtnCell>(TableViewCellStyle::kDefault, QVTChannelBtnCell::kIdentifier));
  cell->SetFrame({0, 0, kCellLayoutWidth, QVTChannelManageCell::kInnerRowHeight});
  View* content = cell->content_view();
  nib.Outlet("QVTChannelAddBtn", cell->QVTChannelAddBtn,
             std::make_shared<Button>(ButtonType::kCustom, Rect(25, 10, 120, 40)), content);
  nib.Outlet("QVTChannelDelBtn", cell->QVTChannelDelBtn,
             std::make_shared<Button>(ButtonType::kCustom, Rect(175, 10, 120, 40)), content);
}

void RegisterChannelCellNibs() {
  static std::once_flag once;
  std::call_once(once, [] {
    Nib::Register(QVTChannelManageCell::kNibName, ChannelCellRecipe);
    Nib::Register(QVTChannelBtnCell::kNibName, ButtonCellRecipe);
  });
  RegisterInputDeviceInfoCellNib();
}

std::string PortText(int32_t port) {
  char text[16];
  // Sixteen bytes hold any int32 in decimal, including "-2147483648" (11 characters) and the zero
  // byte.
  std::snprintf(text, sizeof(text), "%d", port);
  return text;
}

}  // namespace

// ---------------------------------------------------------------- the row

QVTChannelManageCell::~QVTChannelManageCell() {
  // The inner table's data source and delegate point back at this cell, so they are cleared before
  // the cell goes away.
  if (inner_) {
    inner_->SetDataSource(nullptr);
    inner_->SetDelegate(nullptr);
  }
}

void QVTChannelManageCell::AwakeFromNib() {
  TableViewCell::AwakeFromNib();
  SetSelectionStyle(TableViewCellSelectionStyle::kNone);
  SetClipsToBounds(true);
  View* content = content_view();
  // The segments, inner table and line are made in code rather than by the recipe, and stay hidden
  // until SetOpen(true).
  segmented_ = std::make_shared<SegmentedControl>(
      std::vector<std::string>{Localized("loc_InputID"), Localized("loc_Shake"), Localized("loc_LANSearch")});
  segmented_->SetOutletName("QVTSegmented");
  segmented_->SetTintColor(AppBlue());
  segmented_->AddTarget(this, ControlEvent::kValueChanged, [this] { SegmentChanged(); });
  segmented_->SetHidden(true);
  content->AddSubview(segmented_);

  // Sized for the six field rows plus the button row: 7 × 60 = 420 points. LayoutSubviews later
  // stretches it to fill the cell below kInnerTop.
  inner_ = std::make_shared<TableView>(Rect(0, kInnerTop, kCellLayoutWidth, kButtonRow * kInnerRowHeight + kInnerRowHeight),
                                       TableViewStyle::kPlain);
  inner_->SetOutletName("QVTChannelTable");
  // Scrolling is off, so every row must fit. With kOpenHeight at 540 and kInnerTop at 120, exactly
  // 420 points remain.
  inner_->SetScrollEnabled(false);
  inner_->RegisterNib(Nib::Named(QVTInputDeviceInfoCell::kNibName), kInputIdentifier);
  inner_->RegisterNib(Nib::Named(QVTChannelBtnCell::kNibName), QVTChannelBtnCell::kIdentifier);
  inner_->SetDataSource(this);
  inner_->SetDelegate(this);
  inner_->SetHidden(true);
  content->AddSubview(inner_);

  line_ = std::make_shared<View>(Rect(60, 60, 260, 1));
  line_->SetOutletName("QVTDividingLine");
  line_->SetBackgroundColor(DividerGrey());
  line_->SetHidden(true);
  content->AddSubview(line_);
}

void QVTChannelManageCell::KeyboardWillShow(const UserInfo& info) {
  // Takes the fourth number of a four-element "frame" array as the keyboard's height. Any other
  // shape, including a null user info, keeps the previous height.
  if (info.is_object() && info.contains("frame") && info["frame"].is_array() && info["frame"].size() == 4 &&
      info["frame"][3].is_number()) {
    kb_height_ = info["frame"][3].get<double>();
  }
}

void QVTChannelManageCell::LayoutSubviews() {
  TableViewCell::LayoutSubviews();
  const Rect b = bounds();
  // Frames follow the cell's bounds; widths clamp at zero when the row is narrower than the
  // margins.
  if (segmented_) segmented_->SetFrame(Rect(25, 70, std::max(0.0, b.width() - 50), 40));
  if (inner_) inner_->SetFrame(Rect(0, kInnerTop, b.width(), std::max(0.0, b.height() - kInnerTop)));
  if (line_) line_->SetFrame(Rect(60, 60, std::max(0.0, b.width() - 60), 1));
}

// Each call resets the segments to the first one, so a reopened row starts on typed entry. It also
// reloads the inner table so the rows show the current fields_.
void QVTChannelManageCell::SetOpen(bool open) {
  open_ = open;
  segmented_->SetHidden(!open);
  line_->SetHidden(!open);
  segmented_->SetSelectedSegmentIndex(0);
  inner_->SetHidden(!open);
  SetNeedsLayout();
  inner_->ReloadData();
}

void QVTChannelManageCell::SetFields(const ChannelFields& fields) {
  fields_ = fields;
  inner_->ReloadData();
}

void QVTChannelManageCell::SetAddEnabled(bool on) {
  add_enabled_ = on;
  if (Button* add = AddBtn()) {
    add->SetEnabled(on);
    add->SetBorderColor(on ? AppBlue() : DisabledGrey());
  }
}

Button* QVTChannelManageCell::AddBtn() const {
  // The button row's cell exists only while that row is laid out. Otherwise this returns null, and
  // SetAddEnabled just records the flag for the next CellForRow.
  auto* cell = inner_ ? dynamic_cast<QVTChannelBtnCell*>(inner_->CellForRow({0, kButtonRow})) : nullptr;
  return cell ? cell->QVTChannelAddBtn.get() : nullptr;
}

void QVTChannelManageCell::ShowDetails() {
  segmented_->SetSelectedSegmentIndex(0);
  // Only the details table is shown again; the segments and the line keep the state SetOpen gave
  // them.
  inner_->SetHidden(!open_);
}

void QVTChannelManageCell::SegmentChanged() {
  const int segment = segmented_->selected_segment_index();
  // The details table shows only on the first segment; shaking and searching hide it before the
  // delegate is told.
  inner_->SetHidden(segment != 0);
  ChannelManagerDelegate* d = delegate_.get();
  if (!d) return;
  switch (segment) {
    case 0: d->InputDeviceID(); break;
    case 1: d->YaoYiYao(); break;
    case 2: d->LANSearch(); break;
    default: break;
  }
}

int QVTChannelManageCell::NumberOfRows(TableView& /*table*/, int /*section*/) { return kFieldRows + 1; }

double QVTChannelManageCell::HeightForRow(TableView& /*table*/, IndexPath /*path*/) { return kInnerRowHeight; }

std::shared_ptr<TableViewCell> QVTChannelManageCell::CellForRow(TableView& table, IndexPath path) {
  if (path.row == kButtonRow) {
    auto cell = std::dynamic_pointer_cast<QVTChannelBtnCell>(table.DequeueReusableCell(QVTChannelBtnCell::kIdentifier, path));
    // A dequeued cell of the wrong type yields a blank cell, so the table still gets a row.
    if (!cell) return std::make_shared<TableViewCell>();
    cell->SetSelectionStyle(TableViewCellSelectionStyle::kNone);
    const double w = table.bounds().width();
    // Two equal buttons share the width left after three 25-point gaps. In a 320-point table each
    // is 122.5 wide, placed at x 25 and 172.5.
    const double bw = std::max(0.0, (w - 75) / 2);
    cell->QVTChannelAddBtn->SetFrame(Rect(25, 10, bw, 40));
    cell->QVTChannelDelBtn->SetFrame(Rect(50 + bw, 10, bw, 40));
    Button& add = *cell->QVTChannelAddBtn;
    BorderedButton(add, Localized("loc_Add"), add_enabled_ ? AppBlue() : DisabledGrey());
    add.SetTag(kAddTag);
    add.SetEnabled(add_enabled_);
    // Cells are reused, so the old targets are removed before new ones are added. Otherwise a
    // single tap would call the delegate once for every reuse.
    add.RemoveTarget(this);
    add.AddTarget(this, ControlEvent::kTouchUpInside, [this] {
      if (ChannelManagerDelegate* d = delegate_.get()) d->AddDevice();
    });
    Button& del = *cell->QVTChannelDelBtn;
    BorderedButton(del, Localized("loc_Delete"), AppBlue());
    del.SetTag(kDelTag);
    del.RemoveTarget(this);
    del.AddTarget(this, ControlEvent::kTouchUpInside, [this] {
      if (ChannelManagerDelegate* d = delegate_.get()) d->DelDevice();
    });
    return cell;
  }
  auto cell = std::dynamic_pointer_cast<QVTInputDeviceInfoCell>(table.DequeueReusableCell(kInputIdentifier, path));
  // The row checks guard the kFieldTable and fields_ lookups below.
  if (!cell || path.row < 0 || path.row >= kFieldRows) return std::make_shared<TableViewCell>();
  const FieldRow& row = kFieldTable[path.row];
  cell->SetSelectionStyle(TableViewCellSelectionStyle::kNone);
  cell->DeviceImage->SetImage(ui::Image::Named(row.picture));
  std::string label;
  if (path.row == 2) {
    label = "MAC";
  } else if (path.row == 3) {
    label = JoinText("http", Localized("loc_Port"));
  } else {
    label = Localized(row.label);
  }
  cell->DeviceLabel->SetText(label);
  TextField& field = *cell->DeviceTextField;
  // The tag carries the row. DidBeginEditing and DidEndEditing use it to find the field's slot in
  // fields_.
  field.SetTag(path.row);
  field.SetDelegate(this);
  field.SetPlaceholder(row.placeholder ? Localized(row.placeholder) : std::string());
  // Only the password row (5) hides its text.
  field.SetSecureTextEntry(path.row == 5);
  field.SetAutocorrection(false);
  field.SetText(fields_[path.row]);
  Button& help = *cell->AccessoryBtn;
  help.SetHidden(!row.help);
  help.SetTag(path.row);
  help.SetImage(ui::Image::Named("add_qna"), ControlStates::kNormal);
  help.SetImage(ui::Image::Named("add_qna_over"), ControlStates::kHighlighted);
  help.RemoveTarget(this);
  // The row is captured by value, so the help button opens the notes for the row it was set up
  // for, even after reuse.
  help.AddTarget(this, ControlEvent::kTouchUpInside, [this, r = path.row] { Help(r); });
  return cell;
}

TableView* QVTChannelManageCell::OuterTable() const {
  // Walks up from the cell to the first enclosing table, which is the screen's outer one.
  for (View* v = superview(); v; v = v->superview()) {
    if (auto* table = dynamic_cast<TableView*>(v)) return table;
  }
  return nullptr;
}

View* QVTChannelManageCell::TopView() const {
  View* top = nullptr;
  // Finds the highest ancestor below the window. Returns null when the cell has no superview or
  // its superview is the window itself.
  for (View* v = superview(); v && !dynamic_cast<Window*>(v); v = v->superview()) top = v;
  return top;
}

void QVTChannelManageCell::DidBeginEditing(TextField& field) {
  // Editing any field enables the add button at once.
  SetAddEnabled(true);
  // The field's row stays above the keyboard.
  TableView* outer = OuterTable();
  View* top = TopView();
  const int row = field.tag();
  if (!outer || !top || row < 0 || row >= kFieldRows) return;
  // Only the first scroll's offset is kept, so ShouldReturn restores the position from before any
  // field moved it.
  if (!offset_) offset_ = outer->content_offset().y;
  const Rect in_top = inner_->ConvertRectTo(inner_->RectForRow({0, row}), top);
  // This is how far the row's top plus the clearance reaches past the keyboard's top. Example: top
  // view 568 high, keyboard 216, row at 400, clearance 40 gives 440 − 352 = 88, so the table
  // scrolls up 88.
  const double excess = in_top.MinY() + kFieldClearance - (top->bounds().height() - kb_height_);
  if (excess > 0) outer->SetContentOffset({outer->content_offset().x, outer->content_offset().y + excess}, true);
}

void QVTChannelManageCell::DidEndEditing(TextField& field) {
  const int row = field.tag();
  // Typed text goes back into fields_ so a reload of the inner table keeps it. The screen's own
  // fields_ is not updated here.
  if (row >= 0 && row < kFieldRows) fields_[row] = field.text();
}

bool QVTChannelManageCell::ShouldReturn(TextField& field) {
  // Restores the outer table's offset saved in DidBeginEditing, then forgets it so the next edit
  // saves afresh.
  if (TableView* outer = OuterTable(); outer && offset_) {
    outer->SetContentOffset({outer->content_offset().x, *offset_}, true);
  }
  offset_.reset();
  field.ResignFirstResponder();
  return true;
}

void QVTChannelManageCell::Help(int row) {
  const char* title = row == 4 ? "loc_UserNotesTitle" : "loc_PassWordNotesTitle";
  const char* content = row == 4 ? "loc_UserNotesContent" : "loc_PassWordNotesContent";
  View* top = TopView();
  // Only the user (4) and password (5) rows have notes; any other row does nothing.
  if (!top || (row != 4 && row != 5)) return;
  // Any previous overlay is removed first, so only one shows at a time.
  CloseNotesView();
  // Over the whole screen, whatever the table's scroll.
  notes_ = std::make_shared<QVTNotesView>(top->bounds());
  notes_->setDelegate(this);
  notes_->NotesWith(Localized(title), Localized(content));
  top->AddSubview(notes_);
}

void QVTChannelManageCell::CloseNotesView() {
  if (notes_) notes_->RemoveFromSuperview();
  notes_.reset();
}

// ---------------------------------------------------------------- the screen

QVTWVRChannelManageController::QVTWVRChannelManageController(const AppServices& services, int32_t ChannelIndex)
    : QVTSettingsPage(services, ChannelIndex, Options::Titled("loc_ChannelSetUp").TitleSize(200).LeavesOnBackground()) {
  // Registers the cell recipes before the table loads; later constructions find them already
  // registered.
  RegisterChannelCellNibs();
}

QVTWVRChannelManageController::~QVTWVRChannelManageController() {
  // Both timers' callbacks capture this, so they are invalidated before the screen goes away.
  fill_.Invalidate();
  reread_.Invalidate();
  RemoveShakeView();
}

ChannelFields QVTWVRChannelManageController::FieldsOf(const __NasCamera& c) {
  return {FieldText(c.alias),    FieldText(c.host),     FieldText(c.MacAddr),
          PortText(c.port),      FieldText(c.username), FieldText(c.password)};
}

ChannelFields QVTWVRChannelManageController::FieldsOf(const tag_STRU_NAS_SEARCH_CAMERA_ITEM& i) {
  return {FieldText(i.alias), FieldText(i.ipaddr),   FieldText(i.mac),
          PortText(i.port),   FieldText(i.username), FieldText(i.password)};
}

void QVTWVRChannelManageController::ViewDidLoad() {
  QVTSettingsPage::ViewDidLoad();
  // The navigation bar's first item becomes the save-and-back button, which leads to LeaveScreen.
  if (!navBar()->items().empty()) navBar()->items().front()->SetTitle(Localized("loc_SaveBack"));
  // The rows show at once: a channel with no answer yet shows empty fields.
  table()->SetHidden(false);
  StopSpinner();
  // The rows reckon with the keyboard's height (the open row's fields are
  // the ones edited).
  Observe(SystemNotification::kKeyboardWillShow, [this](const Notification& n) {
    keyboard_ = n.user_info;
    // The info is passed to the open row at once and stored; CellForRow hands the stored info to
    // rows laid out later.
    if (QVTChannelManageCell* cell = OpenCell()) cell->KeyboardWillShow(keyboard_);
  });
}

void QVTWVRChannelManageController::SetUpTable(TableView& table) {
  table.RegisterNib(Nib::Named(QVTChannelManageCell::kNibName), QVTChannelManageCell::kIdentifier);
  table.SetDataSource(this);
  table.SetDelegate(this);
}

void QVTWVRChannelManageController::SendFirstRequests() { Ask(kNasGetCamera); }

void QVTWVRChannelManageController::Answered(const DeviceAnswer& answer) {
  // Only a camera-table answer of exactly the record's size is copied; any other answer leaves
  // param_ and read_ unchanged.
  if (answer.code != kNasGetCamera || answer.record.empty() || answer.record.size() != sizeof(param_)) return;
  std::memcpy(&param_, answer.record.data(), sizeof(param_));
  // From here on, add, delete and saving are allowed.
  read_ = true;
  // An open row that was filled while the table was missing shows it now.
  if (filled_ && IsOpen(section_)) ShowFields(FieldsOf(param_.cameras[section_]));
}

QVTChannelManageCell* QVTWVRChannelManageController::OpenCell() const {
  if (!table() || !IsOpen(section_)) return nullptr;
  // The open row is row 0 of the open section. This is null when that row is not laid out.
  return dynamic_cast<QVTChannelManageCell*>(table()->CellForRow({section_, 0}));
}

// ---------------------------------------------------------------- table

int QVTWVRChannelManageController::NumberOfSections(TableView& /*table*/) { return kChannels; }

int QVTWVRChannelManageController::NumberOfRows(TableView& /*table*/, int /*section*/) { return 1; }

double QVTWVRChannelManageController::HeightForRow(TableView& /*table*/, IndexPath path) {
  // The open and closed heights (540 and 60) take effect on the reload that OpenChannel performs.
  return IsOpen(path.section) ? kOpenHeight : kClosedHeight;
}

double QVTWVRChannelManageController::HeightForHeader(TableView& /*table*/, int /*section*/) { return kHeaderHeight; }

double QVTWVRChannelManageController::HeightForFooter(TableView& /*table*/, int /*section*/) { return kFooterHeight; }

std::shared_ptr<TableViewCell> QVTWVRChannelManageController::CellForRow(TableView& table, IndexPath path) {
  auto cell = std::dynamic_pointer_cast<QVTChannelManageCell>(
      table.DequeueReusableCell(QVTChannelManageCell::kIdentifier, path));
  if (!cell || path.section < 0 || path.section >= kChannels) return std::make_shared<TableViewCell>();
  cell->QVTChannelImage->SetImage(ui::Image::Named(kChannelPictures[path.section]));
  cell->QVTChannelLabel->SetText(Localized(kChannelTitles[path.section]));
  cell->setDelegate(this);
  // A reused cell gets the last stored keyboard height rather than the one from the row it last
  // showed.
  cell->KeyboardWillShow(keyboard_);
  const bool open = IsOpen(path.section);
  cell->SetAddEnabled(open && add_enabled_);
  // Closed rows get empty fields and a disabled add button, so a reused cell shows nothing from
  // another channel.
  cell->SetFields(open ? fields_ : ChannelFields{});
  cell->SetOpen(open);
  return cell;
}

void QVTWVRChannelManageController::DidSelectRow(TableView& table, IndexPath path) {
  table.DeselectRow(path, false);
  OpenChannel(path.section);
}

void QVTWVRChannelManageController::OpenChannel(int channel) {
  if (channel < 0 || channel >= kChannels || !table()) return;
  section_ = channel;
  RemoveShakeView();
  // Tapping the open row closes it; tapping another row opens that one and closes the rest.
  const bool open = !open_[channel];
  open_.fill(false);
  open_[channel] = open;
  // The previous channel's fields and add state are dropped before the reload. pick_ is kept.
  fields_ = {};
  filled_ = false;
  add_enabled_ = false;
  table()->ReloadData();
  // Cancels a fill pending for another channel. The new fill fires after kFillDelay (500 ms) and
  // gives up if the row was closed in the meantime.
  fill_.Invalidate();
  if (!open) return;
  fill_ = PerformAfter(kFillDelay, [this, channel] {
    if (!IsOpen(channel)) return;
    filled_ = true;
    // param_ may still be all zero if the answer has not come yet. Because filled_ is now set,
    // Answered refills the row when it arrives.
    ShowFields(FieldsOf(param_.cameras[channel]));
  });
}

void QVTWVRChannelManageController::ShowFields(const ChannelFields& fields) {
  fields_ = fields;
  // fields_ is kept even when no row is laid out, so CellForRow shows it later.
  if (QVTChannelManageCell* cell = OpenCell()) cell->SetFields(fields_);
}

// ---------------------------------------------------------------- segments

void QVTWVRChannelManageController::RemoveShakeView() {
  if (!shake_) return;
  // The shake screen's delegate is cleared before its view is taken down.
  shake_->setDelegate(nullptr);
  if (View* v = shake_->view_if_loaded()) v->RemoveFromSuperview();
  shake_.reset();
}

void QVTWVRChannelManageController::InputDeviceID() { RemoveShakeView(); }

void QVTWVRChannelManageController::YaoYiYao() {
  QVTChannelManageCell* cell = OpenCell();
  if (!cell) return;
  RemoveShakeView();
  shake_ = std::make_shared<QVTYaoYiYaoController>(*services().screen);
  shake_->setDelegate(this);
  View& v = *shake_->view();
  // Placed where the details table sits, just below the segments at kInnerTop, across the screen's
  // width.
  v.SetFrame(Rect(0, QVTChannelManageCell::kInnerTop, view()->bounds().width(), QVTYaoYiYaoController::kViewHeight));
  cell->content_view()->AddSubview(shake_->view());
  // Shown inside this screen, it takes the phone's motion itself.
  shake_->BecomeFirstResponder();
}

void QVTWVRChannelManageController::LANSearch() {
  RemoveShakeView();
  OpenSearchList();
}

void QVTWVRChannelManageController::SearchDevice() { OpenSearchList(); }

void QVTWVRChannelManageController::OpenSearchList() {
  NavigationController* nav = navigation_controller();
  // Pushes only while this screen is on top and not leaving, so repeated triggers do not stack
  // search lists.
  if (!nav || leaving_ || nav->top_view_controller() != this) return;
  nav->PushViewController(std::make_shared<QVTWVRSearchDeviceController>(services(), index(), this), true);
}

void QVTWVRChannelManageController::GetSearchDevice(const tag_STRU_NAS_SEARCH_CAMERA_ITEM* item,
                                                    const std::string* with) {
  RemoveShakeView();
  QVTChannelManageCell* cell = OpenCell();
  if (item) {
    // The item is copied into pick_. The pending fill from param_ is cancelled so it cannot
    // overwrite the pick's fields.
    std::memcpy(&pick_, item, sizeof(pick_));
    filled_ = true;
    fill_.Invalidate();
    ShowFields(FieldsOf(pick_));
  }
  if (cell) cell->ShowDetails();
  // A non-null second argument enables add; its text is not read here.
  if (with) {
    add_enabled_ = true;
    if (cell) cell->SetAddEnabled(true);
  }
}

// ---------------------------------------------------------------- add and delete

void QVTWVRChannelManageController::Tell(const char* key) {
  auto alert = std::make_shared<AlertView>("", Localized(key), nullptr, Localized("loc_Determine"));
  alert->Show();
}

void QVTWVRChannelManageController::AddDevice() {
  add_enabled_ = false;
  if (QVTChannelManageCell* cell = OpenCell()) cell->SetAddEnabled(false);
  // The add button is disabled before the checks. After a refusal, a new pick or a field edit is
  // needed to enable it again.
  if (!read_ || section_ < 0 || section_ >= kChannels) return;
  const std::string address = FieldText(pick_.ipaddr);
  // An empty pick, with no address and no MAC, counts as taken and is refused with the same
  // message.
  bool taken = address.empty() && FieldText(pick_.mac).empty();  // nothing picked
  for (int c = 0; c < kChannels && !taken; ++c) {
    // Any other channel with the same host as the picked address refuses the add. The open
    // channel's own entry is skipped, so re-adding its current camera passes.
    if (c != section_ && FieldText(param_.cameras[c].host) == address) taken = true;
  }
  if (taken) {
    Tell("loc_DeviceAlreadyExists");
    // The refused pick is dropped and the rows are redrawn.
    pick_ = {};
    table()->ReloadData();
    return;
  }
  // The texts are cut to their fields on a UTF-8 character boundary, but a
  // login is refused, never cut: the channel keeps what it had.
  const QVTWVRCameraModel picked = CameraModelOf(pick_);
  if (!FillCameraEntry(picked, param_.cameras[section_])) {
    Tell(CameraLoginTooLong(picked));
    return;
  }
  // Any change to param_ clears refused_, so the next back tries to save again.
  refused_ = false;
  Tell("loc_AddSuccess");
}

void QVTWVRChannelManageController::DelDevice() {
  if (!read_ || section_ < 0 || section_ >= kChannels) return;
  // The whole entry is zeroed, and the open row's fields then show that empty entry.
  param_.cameras[section_] = {};
  refused_ = false;
  fields_ = FieldsOf(param_.cameras[section_]);
  table()->ReloadData();
}

// ---------------------------------------------------------------- leaving

void QVTWVRChannelManageController::LeaveScreen() {
  // Ignores repeated taps while a save's reread is pending.
  if (leaving_) return;
  RemoveShakeView();
  if (!read_ || refused_) {
    // The WVR's table never came: writing ours would unbind every camera.
    // Or its write was refused and said so: back once more leaves without.
    leaving_ = true;
    QVTSettingsPage::LeaveScreen();
    return;
  }
  // On failure the screen stays and sets refused_. The next back with no change in between leaves
  // without writing.
  if (!SendOrSay(kNasSetCamera, param_)) {
    // Not saved: the screen stays, with what it holds.
    refused_ = true;
    return;
  }
  leaving_ = true;
  // The pop waits kRereadDelay (500 ms) and asks for the camera table again first, so a fresh read
  // is requested before the screen goes.
  reread_ = PerformAfter(kRereadDelay, [this] {
    Ask(kNasGetCamera);
    QVTSettingsPage::LeaveScreen();
  });
}

}  // namespace qvt
