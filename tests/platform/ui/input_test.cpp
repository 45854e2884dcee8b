// Text fields and text views, pickers, the date picker and the web view.
#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ui/driver.h"
#include "platform/ui/ui.h"

namespace {

using namespace qvt::ui;
using ::testing::ElementsAre;

// A delegate shared by several fields: it logs each call with the field's tag or text, refuses "!"
// and, on return, ends editing itself.
struct FieldDelegate : TextFieldDelegate {
  std::vector<std::string> calls;
  bool allow_begin = true;
  bool ShouldBeginEditing(TextField& f) override {
    calls.push_back("should begin " + std::to_string(f.tag()));
    // When allow_begin is false the field does not start editing, so Type throws DriverError.
    return allow_begin;
  }
  bool ShouldChangeCharacters(TextField&, TextRange, std::string_view s) override {
    calls.push_back("change " + std::string(s));
    return s != "!";
  }
  bool ShouldReturn(TextField& f) override {
    calls.push_back("should return " + std::to_string(f.tag()));
    f.ResignFirstResponder();
    return true;
  }
  void DidEndEditing(TextField& f) override { calls.push_back("did end " + f.text()); }
};

TEST(TextInput, TypedTextReachesTheDelegateAndTheNotification) {
  std::vector<std::string> notes;
  Driver d;
  FieldDelegate delegate;
  auto name = std::make_shared<TextField>(Rect(10, 100, 300, 30));
  name->SetTag(10);
  name->SetAutocorrection(false);
  name->SetKeyboardType(KeyboardType::kAsciiCapable);
  name->SetPlaceholder("Name");
  name->SetDelegate(&delegate);
  auto password = std::make_shared<TextField>(Rect(10, 140, 300, 30));
  password->SetTag(14);
  password->SetSecureTextEntry(true);
  password->SetDelegate(&delegate);
  d.window().AddSubview(name);
  d.window().AddSubview(password);
  auto& center = qvt::NotificationCenter::Default();
  // Records the field's whole text after each accepted change; a refused character adds no entry.
  center.AddObserver(&notes, std::string(SystemNotification::kTextFieldTextDidChange), [&](const qvt::Notification& n) {
    notes.push_back(static_cast<const TextField*>(n.object)->text());
  });
  for (auto key : {SystemNotification::kKeyboardWillShow, SystemNotification::kKeyboardDidHide}) {
    center.AddObserver(&notes, std::string(key), [&](const qvt::Notification& n) {
      // The first ten characters of the notification name are dropped, and the frame's fourth
      // entry, its height, is recorded: 216 for the keyboard.
      notes.push_back(n.name.substr(10) + " " + FormatNumber(n.user_info["frame"][3].get<double>()));
    });
  }

  d.Type("TextField#10", "Cam!1");
  EXPECT_EQ(name->text(), "Cam1");  // the delegate refused "!"
  // The keyboard-show note arrives before the first character, and "!" is absent because the
  // delegate refused it.
  EXPECT_THAT(notes, ElementsAre("WillShowNotification 216", "C", "Ca", "Cam", "Cam1"));
  EXPECT_THAT(d.Dump(), ::testing::HasSubstr("\"Cam1\" (10,100,300,30) placeholder=\"Name\" keyboard=ascii autocorrect=off editing"));
  d.PressReturn();
  EXPECT_FALSE(name->editing());
  // Each typed character, refused or not, is offered to the delegate; did end follows should
  // return because the delegate resigns inside it.
  EXPECT_THAT(delegate.calls, ElementsAre("should begin 10", "change C", "change a", "change m", "change !", "change 1",
                                          "should return 10", "did end Cam1"));
  EXPECT_EQ(notes.back(), "DidHideNotification 216");

  // Secure entry shows dots; a disabled field or a refusing delegate keeps
  // the keyboard away.
  d.Type("TextField#14", "pw");
  EXPECT_EQ(d.Text("TextField#14"), "\xE2\x80\xA2\xE2\x80\xA2");
  // Ends the password field's editing so that the next Type attempts are not blocked by it.
  password->EndEditing(true);
  name->SetEnabled(false);
  // A disabled field cannot become first responder, so typing into it throws.
  EXPECT_THROW(d.Type("TextField#10", "x"), DriverError);
  name->SetEnabled(true);
  delegate.allow_begin = false;
  EXPECT_THROW(d.Type("TextField#10", "x"), DriverError);
  center.RemoveObserver(&notes);
}

TEST(TextInput, AFieldTakesNoControlCharacters) {
  Driver d;
  FieldDelegate delegate;
  auto field = std::make_shared<TextField>(Rect(10, 100, 300, 30));
  field->SetTag(10);
  field->SetDelegate(&delegate);
  d.window().AddSubview(field);
  // Escape, bell, line ends, NUL, tab and DEL are typed as nothing; the
  // delegate is asked only about what is typed.
  d.Type("TextField#10", std::string("a\x1B\x07" "b\r\n\0c\t\x7F", 10) + "\xC3\xA9");
  EXPECT_EQ(field->text(), "abc\xC3\xA9");
  // The multi-byte character is offered to the delegate as one string, not byte by byte.
  EXPECT_THAT(delegate.calls, ElementsAre("should begin 10", "change a", "change b", "change c", "change \xC3\xA9"));
  // A pasted text keeps the rest.
  EXPECT_TRUE(field->InsertText(std::string("x\0y\x1Bz", 5)));
  EXPECT_EQ(field->text(), "abc\xC3\xA9xyz");
  // When nothing is left after filtering, InsertText returns false and the text is unchanged.
  EXPECT_FALSE(field->InsertText("\x1B"));
  EXPECT_EQ(field->text(), "abc\xC3\xA9xyz");
}

TEST(TextInput, TextViewTakesLinesAndReportsChanges) {
  Driver d;
  struct Delegate : TextViewDelegate {
    std::vector<std::string> changes;
    bool ShouldChangeText(TextView& v, TextRange, std::string_view s) override {
      // Returning false for the newline keeps it out of the text, so the text is still "ab" after
      // return.
      if (s == "\n") {  // return ends editing, as message boxes do
        v.ResignFirstResponder();
        return false;
      }
      return true;
    }
    // Called once per accepted change, as is the text-did-change notification counted below.
    void DidChange(TextView& v) override { changes.push_back(v.text()); }
  } delegate;
  auto view = std::make_shared<TextView>(Rect(10, 100, 300, 100));
  view->SetDelegate(&delegate);
  d.window().AddSubview(view);
  int notes = 0;
  qvt::NotificationCenter::Default().AddObserver(&notes, std::string(SystemNotification::kTextViewTextDidChange),
                                                 [&](const qvt::Notification&) { ++notes; });
  d.Type("TextView", "ab");
  EXPECT_THAT(delegate.changes, ElementsAre("a", "ab"));
  EXPECT_EQ(notes, 2);
  d.PressReturn();
  EXPECT_FALSE(view->IsEditing());
  EXPECT_EQ(view->text(), "ab");
  qvt::NotificationCenter::Default().RemoveObserver(&notes);
}

// Two columns: 24 hour rows titled "H:00" and three letter rows from 'a'; each selection is logged
// as column=row.
struct Hours : PickerViewDataSource, PickerViewDelegate {
  std::vector<std::string> picked;
  int NumberOfComponents(PickerView&) override { return 2; }
  int NumberOfRows(PickerView&, int c) override { return c == 0 ? 24 : 3; }
  std::string TitleForRow(PickerView&, int row, int c) override {
    // Row 0 of column 1 is 'a', row 2 is 'c'.
    return c == 0 ? std::to_string(row) + ":00" : std::string(1, static_cast<char>('a' + row));
  }
  void DidSelectRow(PickerView&, int row, int c) override { picked.push_back(std::to_string(c) + "=" + std::to_string(row)); }
};

TEST(Pickers, ColumnsTurnByDragsAndTaps) {
  Driver d;
  Hours hours;
  auto picker = std::make_shared<PickerView>(Rect(0, 100, 320, 216));
  picker->SetDataSource(&hours);
  picker->SetDelegate(&hours);
  d.window().AddSubview(picker);
  // Selecting from code logs nothing, so picked starts empty.
  picker->SelectRow(7, 0);
  EXPECT_EQ(d.Text("PickerView"), "7:00 | a");
  d.PickRow("PickerView", 0, 12);
  d.PickRow("PickerView", 0, 3);
  d.PickRow("PickerView", 1, 2);
  // A tap one row below the middle turns one row on.
  d.TapAt(*picker, {240, 108 + PickerView::kRowHeight});
  EXPECT_THAT(hours.picked, ElementsAre("0=12", "0=3", "1=2"));
  // x = 80 hits the first column, which moves from row 3 to row 4.
  d.TapAt(*picker, {80, 108 + PickerView::kRowHeight});
  EXPECT_THAT(hours.picked.back(), "0=4");
  EXPECT_EQ(d.Text("PickerView"), "4:00 | c");
  // Column 1 has three rows, so row 3 is out of range and PickRow throws.
  EXPECT_THROW(d.PickRow("PickerView", 1, 3), DriverError);
}

TEST(Pickers, DatePickerKeepsDatesValid) {
  using namespace std::chrono;
  Driver d;
  auto picker = std::make_shared<DatePicker>(Rect(0, 100, 300, 216));
  picker->SetMode(DatePickerMode::kDate);
  picker->SetTimeZoneOffset(hours(8));
  // 2024-03-31 07:30 at UTC+8.
  picker->SetDate(sys_days{year{2024} / 3 / 31} + hours(7) + minutes(30) - hours(8));
  int changes = 0;
  picker->AddTarget(nullptr, ControlEvent::kValueChanged, [&] { ++changes; });
  d.window().AddSubview(picker);
  EXPECT_EQ(d.Text("DatePicker"), "2024-03-31");
  // February has no 31st: the day falls to the month's last.
  d.PickRow("DatePicker", 1, 1);
  EXPECT_EQ(d.Text("DatePicker"), "2024-02-29");
  // Year rows count from 1970, so row 53 is 2023, and 29 February falls to the 28th.
  d.PickRow("DatePicker", 0, 2023 - 1970);
  EXPECT_EQ(d.Text("DatePicker"), "2023-02-28");
  // Each wheel pick sent one value-changed event; SetDate and SelectRow from code sent none.
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(picker->fields(), (DatePicker::Fields{2023, 2, 28, 7, 30}));
  EXPECT_EQ(picker->date(), sys_days{year{2023} / 2 / 28} + hours(7) + minutes(30) - hours(8));
  // The maximum holds against the wheel.
  picker->SetMaximumDate(sys_days{year{2023} / 6 / 15});
  // Row 11 asks for December, but the result is held back to the maximum date.
  d.PickRow("DatePicker", 1, 11);
  EXPECT_EQ(d.Text("DatePicker"), "2023-06-15");
  // Time mode with a five-minute step.
  picker->SetMaximumDate(std::nullopt);
  picker->SetMode(DatePickerMode::kTime);
  picker->SetMinuteInterval(5);
  // With a five-minute step the minute column's rows count by five, so row 9 is minute 45.
  d.PickRow("DatePicker", 1, 9);
  EXPECT_EQ(picker->fields().minute, 45);
}

TEST(WebViews, RecordTheFileAndReadTheirTitle) {
  Driver d;
  const auto dir = std::filesystem::temp_directory_path() / ("qvt_web_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "EnglishHelp.html") << "<html><head><title>Help &amp; tips</title><style>p{}</style></head>"
                                              "<body><p>Add a   device</p></body></html>";
  struct Delegate : WebViewDelegate {
    std::vector<std::string> log;
    void DidStartLoad(WebView&) override { log.push_back("start"); }
    void DidFinishLoad(WebView& v) override { log.push_back("finish " + v.page_title()); }
    void DidFailLoad(WebView&, const std::string& e) override { log.push_back("fail " + e); }
  } delegate;
  auto web = std::make_shared<WebView>(Rect(0, 64, 320, 504));
  web->SetDelegate(&delegate);
  web->SetScalesPagesToFit(true);
  d.window().AddSubview(web);
  // Loading is queued on the driver's loop, so loading() is true until the loop runs.
  web->LoadRequest("file://" + (dir / "EnglishHelp.html").string());
  EXPECT_TRUE(web->loading());
  d.RunUntilIdle();
  EXPECT_EQ(web->loaded_file(), dir / "EnglishHelp.html");
  // The page text joins the title and the body text, decodes the entity, leaves out the style
  // content and collapses runs of spaces.
  EXPECT_EQ(web->page_text(), "Help & tips Add a device");
  EXPECT_EQ(d.Text("WebView"), "Help & tips");
  // The second request starts but the log records no finish or fail for it; the http request fails
  // because only local files are shown.
  web->LoadRequest((dir / "missing.html").string());
  web->LoadRequest("http://127.0.0.1/help.html");
  d.RunUntilIdle();
  EXPECT_THAT(delegate.log, ElementsAre("start", "finish Help & tips", "start", "start",
                                        "fail only local files can be shown: http://127.0.0.1/help.html"));
  // Every request is recorded, whether it loaded or failed.
  EXPECT_EQ(web->requests().size(), 3u);
  std::filesystem::remove_all(dir);
}

TEST(WebViews, DrawTheBodyAsHeadingsParagraphsAndListItems) {
  const std::string page =
      "<html><head><title>Not drawn</title><style>h1{}</style></head><body>"
      "<h1>Help</h1>Loose <b>text</b><p>One &amp; two</p><ul><li>First</li><li>Second <i>item</i></li></ul>"
      "<script>var x = '<p>no</p>';</script><h2>End</h2><p></p></body></html>";
  // Each block is level (0 for a plain block, 1 and 2 for the headings), whether it is a list
  // item, and its text; inline tags are merged into the text, while the title, the script and the
  // empty paragraph give no block.
  const std::vector<WebPageBlock> expected = {
      {1, false, "Help"}, {0, false, "Loose text"}, {0, false, "One & two"},
      {0, true, "First"}, {0, true, "Second item"}, {2, false, "End"},
  };
  EXPECT_EQ(WebPageBlocks(page), expected);
  // No body: everything after the head; no head either: all of it.
  EXPECT_EQ(WebPageBlocks("<p>A</p>B"), (std::vector<WebPageBlock>{{0, false, "A"}, {0, false, "B"}}));

  // The content is as high as the blocks, so a long page scrolls.
  Driver d;
  auto web = std::make_shared<WebView>(Rect(0, 64, 320, 200));
  d.window().AddSubview(web);
  std::string long_page = "<h1>Manual</h1>";
  for (int i = 0; i < 30; ++i) long_page += "<p>Paragraph " + std::to_string(i) + "</p>";
  web->LoadHtmlString(long_page);
  d.RunUntilIdle();
  // Laying out the view makes it compute its content size from the loaded blocks.
  web->LayoutIfNeeded();
  EXPECT_EQ(web->page_blocks().size(), 31u);
  // 31 blocks: the heading and 30 paragraphs. The bound 30 × 14 × 1.2 = 504 exceeds the view's
  // 200-point height, so the content must scroll.
  EXPECT_GT(web->content_size().height, 30 * 14 * 1.2);
}

}  // namespace
