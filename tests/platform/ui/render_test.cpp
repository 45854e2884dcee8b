// Pictures of the view tree: pixels where the frames say, the same bytes
// every time, and the renderer's knowledge of when nothing changed.
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/core/files.h"
#include "platform/gl/context.h"
#include "platform/gl/gles2.h"
#include "platform/ui/canvas.h"
#include "platform/ui/gl_host_view.h"
#include "platform/ui/render.h"
#include "platform/ui/driver.h"
#include "platform/ui/ui.h"

namespace {

using namespace qvt::ui;
namespace fs = std::filesystem;

// Channels are plain ints so the differences taken in Near can go below zero, and so gtest can
// print a mismatch through the operator<< below; the defaulted == compares all three channels.
struct Rgb {
  int r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// gtest and gmock use this printer when an expectation fails, so a failure reads as "rgb(r,g,b)".
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}

// Turns a point in window coordinates into a pixel by multiplying by the render scale and
// truncating toward zero, so At(sharp, 15.5, 108.5, 2) reads pixel (31, 217) and At(shot, 5,
// 265.75) reads row 265. The row stride is the image width times channels(). Only the first three
// bytes are read, so any alpha byte is ignored.
Rgb At(const qvt::Image& img, double x, double y, double scale = 1) {
  const int px = static_cast<int>(x * scale), py = static_cast<int>(y * scale);
  const uint8_t* p = &img.pixels[(static_cast<size_t>(py) * img.width + px) * img.channels()];
  return {p[0], p[1], p[2]};
}

// Each channel is checked on its own, so a pixel that is up to 12 off in every channel, out of
// 255, still counts as near.
bool Near(Rgb a, Rgb b, int tolerance = 12) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Scales the expected Color's red, green and blue to 0–255 and rounds them; alpha is not used. A
// colour built from 0–255 channels, such as RGB(30, 120, 210), comes back as the same integers. A
// colour at 0.6 gives 153 and one at 0.5 gives 128. The listener prints the actual pixel when the
// match fails.
MATCHER_P(IsColor, expected, "") {
  const Rgb want{static_cast<int>(std::lround(expected.red * 255)), static_cast<int>(std::lround(expected.green * 255)),
                 static_cast<int>(std::lround(expected.blue * 255))};
  *result_listener << "is " << arg;
  return Near(arg, want);
}

// Pictures the tests leave for a person to look at.
fs::path PictureDir() {
  // create_directories does nothing when the directory already exists, and it throws
  // std::filesystem::filesystem_error if it cannot create it.
  const fs::path dir = fs::path(QVT_BINARY_DIR) / "pictures" / "ui";
  fs::create_directories(dir);
  return dir;
}

// Red stays at 220, green grows with x and blue grows with y, both from 40 up to at most 139
// through integer division. For Gradient(150, 120) the corner (0, 0) is (220, 40, 40) and (149,
// 119) is (220, 139, 139). The buffer size is computed in size_t so that w * h * 3 cannot overflow
// int.
qvt::Image Gradient(int w, int h) {
  qvt::Image img{w, h, qvt::PixelFormat::kRgb, std::vector<uint8_t>(static_cast<size_t>(w) * h * 3)};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &img.pixels[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = 220;
      p[1] = static_cast<uint8_t>(40 + x * 100 / w);
      p[2] = static_cast<uint8_t>(40 + y * 100 / h);
    }
  }
  return img;
}

// A screen with one of each: a label, a button, a picture, a switch and a
// table of devices; its alert comes up on demand.
class SampleScreen : public ViewController, public TableViewDataSource, public TableViewDelegate {
 public:
  // Subview frames are relative to their parent, so the title at (60, 27) lies inside the 64-point
  // bar. The 150×120 gradient is given scale 2, so as a picture it is 75×60 points, the same as
  // its image view's frame. The render test reads pixels at these frames' coordinates, so moving
  // any frame here means updating those expectations.
  void ViewDidLoad() override {
    view()->SetBackgroundColor(Color::White());
    auto bar = std::make_shared<View>(Rect(0, 0, 320, 64));
    bar->SetBackgroundColor(Color::RGB(30, 120, 210));
    title = std::make_shared<Label>(Rect(60, 27, 200, 30), "Devices");
    title->SetFont(Font::BoldSystem(20));
    title->SetTextColor(Color::White());
    title->SetTextAlignment(TextAlignment::kCenter);
    bar->AddSubview(title);
    view()->AddSubview(bar);

    label = std::make_shared<Label>(Rect(15, 76, 200, 21), "Front door camera");
    view()->AddSubview(label);
    button = std::make_shared<Button>(ButtonType::kCustom, Rect(15, 108, 120, 40));
    button->SetTitle("Watch");
    button->SetBackgroundColor(Color::RGB(100, 185, 56));
    button->SetCornerRadius(6);
    view()->AddSubview(button);
    image = std::make_shared<ImageView>(Rect(230, 76, 75, 60));
    image->SetImage(Image::FromPixels(Gradient(150, 120), 2));
    view()->AddSubview(image);
    power = std::make_shared<Switch>(Rect(254, 150, 0, 0));
    power->SetOn(true);
    view()->AddSubview(power);
    table = std::make_shared<TableView>(Rect(0, 200, 320, 320), TableViewStyle::kPlain);
    table->SetDataSource(this);
    table->SetDelegate(this);
    view()->AddSubview(table);
  }

  // The section argument is ignored, so every section has four rows under the header "Cameras".
  int NumberOfRows(TableView&, int) override { return 4; }
  std::string TitleForHeader(TableView&, int) override { return "Cameras"; }
  // A dequeued cell keeps the text of its previous row, so every field is set on both paths. Row 0
  // shows "Camera 1 / Online" and row 1 shows "Camera 2 / Offline".
  std::shared_ptr<TableViewCell> CellForRow(TableView& t, IndexPath p) override {
    auto cell = t.DequeueReusableCell("Row");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::kSubtitle, "Row");
    cell->text_label().SetText("Camera " + std::to_string(p.row + 1));
    cell->detail_text_label().SetText(p.row % 2 ? "Offline" : "Online");
    cell->SetAccessoryType(TableViewCellAccessory::kDisclosureIndicator);
    return cell;
  }

  // The alert is returned so that the test can find its panel through its buttons. The delegate is
  // null and Show starts its appearance, which the caller finishes with FinishAnimations.
  std::shared_ptr<AlertView> ShowAlert() {
    auto alert = std::make_shared<AlertView>("Delete camera?", "Its recordings stay on the card.", nullptr, "Cancel",
                                             std::vector<std::string>{"Delete"});
    alert->Show();
    return alert;
  }

  // These members are public so that tests can change the views after the screen has loaded.
  std::shared_ptr<Label> title, label;
  std::shared_ptr<Button> button;
  std::shared_ptr<ImageView> image;
  std::shared_ptr<Switch> power;
  std::shared_ptr<TableView> table;
};

class RenderTest : public ::testing::Test {
 protected:
  // A missing font fails the test with the reason rather than skipping it. SetRoot is what loads
  // the screen's view into the driver's window.
  void SetUp() override {
    std::string why;
    if (!PinnedFontsAvailable(&why)) GTEST_FAIL() << why;
    screen = std::make_shared<SampleScreen>();
    driver.SetRoot(screen);
  }

  // Members are destroyed in reverse order, so the screen is released before the driver that holds
  // its window.
  Driver driver;
  std::shared_ptr<SampleScreen> screen;
};

TEST_F(RenderTest, EveryViewShowsWhereItsFrameSaysAndTheSameScreenGivesTheSameBytes) {
  // At scale 1 one pixel is one point, so the shot has the 320×568 size of the screen.
  const qvt::Image shot = RenderWindow(driver.window(), 1);
  ASSERT_EQ(shot.width, 320);
  ASSERT_EQ(shot.height, 568);
  EXPECT_THAT(At(shot, 5, 40), IsColor(Color::RGB(30, 120, 210)));       // the bar
  EXPECT_THAT(At(shot, 200, 160), IsColor(Color::White()));               // the screen
  EXPECT_THAT(At(shot, 20, 112), IsColor(Color::RGB(100, 185, 56)));      // the button
  // (15.5, 108.5) truncates to pixel (15, 108), the button's top-left pixel. The 6-point corner
  // radius cuts that pixel off, so the white behind it shows.
  EXPECT_THAT(At(shot, 15.5, 108.5), IsColor(Color::White()));            // its rounded corner
  EXPECT_THAT(At(shot, 232, 78), IsColor(Color::RGB(220, 41, 41)));       // the picture's corner
  EXPECT_THAT(At(shot, 262, 165), IsColor(Color::RGB(76, 217, 100)));     // the switch, on
  EXPECT_THAT(At(shot, 290, 165), IsColor(Color::White()));               // its knob on the right
  EXPECT_THAT(At(shot, 100, 210), IsColor(Color::RGB(247, 247, 247)));    // the table's header
  EXPECT_THAT(At(shot, 5, 265.75), IsColor(Color::White()));              // separators start 15 in

  // Text: Pango draws it as wide as the layer's metrics measure it.
  const double end = 15 + TextWidth("Front door camera", Font::System(17));
  // The scan covers the label's band from x 15 to 214 and y 78 to 95. Dark means a red channel
  // under 160. Because x is the outer loop, last_ink ends as the rightmost dark column.
  int ink = 0, last_ink = 0;
  for (int x = 15; x < 215; ++x) {
    for (double y = 78; y < 96; y += 1) {
      if (At(shot, x, y).r < 160) ink++, last_ink = x;
    }
  }
  EXPECT_GT(ink, 100);
  EXPECT_NEAR(last_ink, end, 3);
  // The title's white text on the bar.
  int white = 0;
  // On row 42 the bar's own red of 30 fails the r > 240 test, so only white glyph pixels are
  // counted; each bool adds 0 or 1.
  for (int x = 110; x < 210; ++x) white += At(shot, x, 42).b > 240 && At(shot, x, 42).r > 240;
  EXPECT_GT(white, 5);

  auto alert = screen->ShowAlert();
  driver.FinishAnimations();  // it has come up
  const qvt::Image with_alert = RenderWindow(driver.window(), 1);
  // The window dims to 60 %; the panel in the middle is nearly white.
  EXPECT_THAT(At(with_alert, 200, 160), IsColor(Color::White(0.6)));
  EXPECT_THAT(At(with_alert, 5, 40), IsColor(Color::RGB(18, 72, 126)));
  // The panel is found through the first button's superview, so the sample points follow the
  // alert's layout instead of fixed coordinates.
  const Rect panel = alert->ButtonAtIndex(0)->superview()->frame();
  EXPECT_THAT(At(with_alert, panel.MidX(), panel.MinY() + 8), IsColor(Color::White(0.97)));

  // Same tree, same bytes; at 2x too, where hairlines are whole pixels.
  const qvt::Image again = RenderWindow(driver.window(), 1);
  // Rendering the same tree twice must give byte-identical pixels, not just near colours.
  EXPECT_EQ(again.pixels, with_alert.pixels);
  const qvt::Image sharp = RenderWindow(driver.window(), 2);
  EXPECT_EQ(sharp.width, 640);
  // These two points lie on the panel's hairlines, given in points and doubled by At for the 2x
  // shot.
  EXPECT_THAT(At(sharp, panel.MidX() - 40, panel.MaxY() - 44, 2), IsColor(Color::RGB(200, 199, 204)));
  EXPECT_THAT(At(sharp, panel.MidX(), panel.MaxY() - 20, 2), IsColor(Color::RGB(200, 199, 204)));
  EXPECT_EQ(RenderWindow(driver.window(), 2).pixels, sharp.pixels);
  std::string error;
  // SavePicture reports failure through its return value and writes the reason into error.
  EXPECT_TRUE(SavePicture(sharp, PictureDir() / "sample_alert.png", &error)) << error;
  driver.PressAlertButton("Cancel");
  driver.FinishAnimations();  // it has faded away
  driver.SavePicture(PictureDir() / "sample.png");
  // The driver saved the plain screen at 2x, so the file reads back 640 pixels wide.
  EXPECT_TRUE(qvt::LoadImageFile(PictureDir() / "sample.png")->width == 640);
}

TEST_F(RenderTest, TheRendererDrawsAgainOnlyWhenTheTreeChanged) {
  Renderer renderer;
  // A fresh renderer has nothing drawn yet, so its first call draws. The second call finds no
  // change and returns false, and renders() stays at 1.
  EXPECT_TRUE(renderer.RenderIfChanged(driver.window()));
  EXPECT_FALSE(renderer.RenderIfChanged(driver.window()));
  EXPECT_EQ(renderer.renders(), 1);

  struct Change {
    const char* what;
    std::function<void()> make;
  };
  // The video view is made outside the list so that "a new view" can add it and the two later
  // entries can give it frames. That is why the order of the list matters.
  auto video = std::make_shared<VideoView>(Rect(0, 520, 80, 48));
  // "another video picture" sets a frame with the same pixels as the one before and must still
  // cause one redraw, so a new frame counts as a change even when its content is equal.
  const std::vector<Change> changes = {
      {"a label's text", [&] { screen->label->SetText("Back door camera"); }},
      {"a colour", [&] { screen->button->SetBackgroundColor(Color::Red()); }},
      {"a switch", [&] { screen->power->SetOn(false); }},
      {"a move", [&] { screen->image->SetCenter({200, 100}); }},
      {"a hidden view", [&] { screen->image->SetHidden(true); }},
      {"a new view", [&] { screen->view()->AddSubview(video); }},
      {"a video picture", [&] { video->SetPicture(Gradient(16, 9)); }},
      {"another video picture", [&] { video->SetPicture(Gradient(16, 9)); }},
      {"a scroll", [&] { screen->table->SetContentOffset({0, 30}); }},
      {"a selected row", [&] { driver.SelectRow(*screen->table, 0, 2); }},
      {"the status bar", [&] { Application::Shared().SetStatusBarHidden(true); }},
  };
  // Each change must cause exactly one redraw: true straight after the change, then false while
  // nothing else moves.
  for (const Change& c : changes) {
    c.make();
    EXPECT_TRUE(renderer.RenderIfChanged(driver.window())) << c.what;
    EXPECT_FALSE(renderer.RenderIfChanged(driver.window())) << c.what;
  }
  // A picture equal to what a fresh renderer draws.
  EXPECT_EQ(renderer.Picture().pixels, RenderWindow(driver.window(), 1).pixels);

  // A spinner turns on the main loop's clock.
  auto spinner = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::kGray, Rect(150, 300, 20, 20));
  screen->view()->AddSubview(spinner);
  // Adding and starting the spinner is one change. Each 100 ms of driver time while it animates is
  // another, and stopping it is a third. Once it has stopped, advancing the clock draws nothing.
  spinner->StartAnimating();
  EXPECT_TRUE(renderer.RenderIfChanged(driver.window()));
  driver.Advance(std::chrono::milliseconds(100));
  EXPECT_TRUE(renderer.RenderIfChanged(driver.window()));
  spinner->StopAnimating();
  EXPECT_TRUE(renderer.RenderIfChanged(driver.window()));
  driver.Advance(std::chrono::milliseconds(100));
  EXPECT_FALSE(renderer.RenderIfChanged(driver.window()));
}

// Text wider than its frame is cut at the frame and moves no view.
TEST_F(RenderTest, TextWiderThanItsFrameIsClipped) {
  // Ten W's do not fit in 60 points. The clip line-break mode keeps the text on one line and cuts
  // it at x = 80.
  auto narrow = std::make_shared<Label>(Rect(20, 300, 60, 20));
  narrow->SetAttributedText(AttributedText("WWWWWWWWWW").SetColor(0, 10, Color::Red()));
  narrow->SetLineBreakMode(LineBreakMode::kClip);
  // The `after` view has no background of its own, so the white root behind it must show through
  // unless text spills past x = 80.
  auto after = std::make_shared<View>(Rect(80, 300, 40, 20));
  screen->view()->AddSubview(narrow);
  screen->view()->AddSubview(after);
  narrow->SetTextAlignment(TextAlignment::kLeft);
  const Rect before = after->frame();
  const qvt::Image shot = RenderWindow(driver.window(), 1);
  EXPECT_EQ(after->frame(), before);
  int red_inside = 0;
  // Red means r > 150 and g < 100, which anti-aliased red glyphs still meet on row 310.
  for (int x = 20; x < 80; ++x) red_inside += At(shot, x, 310).r > 150 && At(shot, x, 310).g < 100;
  EXPECT_GT(red_inside, 5);
  for (int x = 80; x < 140; ++x) EXPECT_THAT(At(shot, x, 310), IsColor(Color::White())) << x;
}

TEST_F(RenderTest, GeometryContentModesAlphaAndClipping) {
  View& root = *screen->view();
  // RemoveFromSuperview changes subviews() while this loop runs, so the loop walks a copy.
  for (const auto& s : std::vector(root.subviews())) s->RemoveFromSuperview();
  root.SetBackgroundColor(Color::Black());
  // A 2:1 picture, left half red, right half blue.
  qvt::Image halves{40, 20, qvt::PixelFormat::kRgb, std::vector<uint8_t>(40 * 20 * 3)};
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 40; ++x) {
      uint8_t* p = &halves.pixels[(static_cast<size_t>(y) * 40 + x) * 3];
      p[0] = x < 20 ? 255 : 0;
      p[2] = x < 20 ? 0 : 255;
    }
  }
  const Image picture = Image::FromPixels(halves);
  auto add = [&](ContentMode mode, Rect frame) {
    auto v = std::make_shared<ImageView>(frame);
    v->SetImage(picture);
    v->SetContentMode(mode);
    v->SetBackgroundColor(Color::Green());
    root.AddSubview(v);
    return v;
  };
  // With the 40×20 picture: fit scales it to 100×50 and centres it at y 25 to 75, leaving green at
  // y = 10. Fill scales it to 200×100 centred, so the red half covers window x 150 to 250, clipped
  // to the view at 200 to 300; x = 205 is red and x = 295 is blue.
  add(ContentMode::kScaleToFill, {0, 0, 100, 100});
  add(ContentMode::kScaleAspectFit, {100, 0, 100, 100});
  add(ContentMode::kScaleAspectFill, {200, 0, 100, 100})->SetClipsToBounds(true);
  // At natural size the picture is centred from x 30 to 70 and y 140 to 160, so x = 25 is green,
  // 35 is red and 65 is blue.
  add(ContentMode::kCenter, {0, 100, 100, 100});
  // Rotated a quarter turn clockwise: the left half ends on top.
  add(ContentMode::kScaleToFill, {100, 100, 100, 100})->SetTransform(Transform::Rotation(std::numbers::pi / 2));
  // Half transparent over black.
  auto faint = std::make_shared<View>(Rect(200, 100, 100, 100));
  faint->SetBackgroundColor(Color::White());
  faint->SetAlpha(0.5);
  root.AddSubview(faint);
  // A clipping, scrolled box: its child shows shifted and cut.
  auto box = std::make_shared<View>(Rect(0, 220, 100, 100));
  box->SetClipsToBounds(true);
  // Moving the bounds origin to y = 50 shifts the content up 50 points. The child at y = 50 inside
  // the box shows from window y 220 to 270, and y = 280 shows the black root. Its 200-point width
  // is clipped to the box's 100.
  box->SetBounds({0, 50, 100, 100});
  auto child = std::make_shared<View>(Rect(0, 50, 200, 50));
  child->SetBackgroundColor(Color::Yellow());
  box->AddSubview(child);
  root.AddSubview(box);
  // Round corners and a border.
  auto ring = std::make_shared<View>(Rect(120, 220, 100, 100));
  ring->SetBackgroundColor(Color::Blue());
  // A radius of half the 100-point side makes a circle. (121, 221) lies outside it and stays
  // black. (170, 222) falls in the 4-point border at the top, and (170, 270) is inside the blue.
  ring->SetCornerRadius(50);
  ring->SetBorderWidth(4);
  ring->SetBorderColor(Color::Red());
  root.AddSubview(ring);
  // With the status bar hidden, nothing is drawn over the top 20 points, so the sample at (230, 2)
  // sees the image view.
  Application::Shared().SetStatusBarHidden(true);

  const qvt::Image shot = RenderWindow(driver.window(), 1);
  // The 2x picture is only for looking at; its save result is not checked.
  SavePicture(RenderWindow(driver.window(), 2), PictureDir() / "geometry.png");
  EXPECT_THAT(At(shot, 10, 50), IsColor(Color::Red()));     // fill: stretched
  EXPECT_THAT(At(shot, 90, 50), IsColor(Color::Blue()));
  EXPECT_THAT(At(shot, 150, 10), IsColor(Color::Green()));  // fit: bars above and below
  EXPECT_THAT(At(shot, 110, 50), IsColor(Color::Red()));
  EXPECT_THAT(At(shot, 205, 50), IsColor(Color::Red()));    // fill: cut at the sides
  EXPECT_THAT(At(shot, 295, 50), IsColor(Color::Blue()));
  EXPECT_THAT(At(shot, 230, 2), IsColor(Color::Red()));
  EXPECT_THAT(At(shot, 25, 150), IsColor(Color::Green()));  // centre: natural size
  EXPECT_THAT(At(shot, 35, 150), IsColor(Color::Red()));
  EXPECT_THAT(At(shot, 65, 150), IsColor(Color::Blue()));
  EXPECT_THAT(At(shot, 150, 110), IsColor(Color::Red()));  // turned clockwise: the left half on top
  EXPECT_THAT(At(shot, 150, 190), IsColor(Color::Blue()));
  EXPECT_THAT(At(shot, 250, 150), IsColor(Color::White(0.5)));
  EXPECT_THAT(At(shot, 50, 230), IsColor(Color::Yellow()));  // scrolled up by 50
  EXPECT_THAT(At(shot, 50, 280), IsColor(Color::Black()));
  EXPECT_THAT(At(shot, 121, 221), IsColor(Color::Black()));  // outside the round corner
  EXPECT_THAT(At(shot, 170, 222), IsColor(Color::Red()));    // the border
  EXPECT_THAT(At(shot, 170, 270), IsColor(Color::Blue()));
}

// A GL view's framebuffer shows in its host, read back again only after a
// new frame.
TEST_F(RenderTest, AGLHostShowsTheFramebuffer) {
  std::string error;
  auto context = qvt::gl::Context::Create(qvt::gl::RenderingApi::kOpenGLES2, &error);
  // Without a GL context the test is skipped, not failed.
  if (!context) GTEST_SKIP() << "no GL context: " << error;
  struct Painter : qvt::gl::GLViewDelegate {
    float red = 1;
    // The clear colour's green of 0.5 rounds to 128 in the expected colours.
    void DrawInRect(qvt::gl::GLView&, const qvt::gl::Rect&) override {
      glClearColor(red, 0.5f, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
    }
  } painter;
  qvt::gl::GLView gl_view({0, 0, 64, 48}, context);
  gl_view.SetDelegate(&painter);
  auto host = std::make_shared<GLHostView>(Rect(10, 300, 64, 48));
  host->SetGLView(&gl_view);
  screen->view()->AddSubview(host);
  Renderer renderer;
  renderer.RenderIfChanged(driver.window());
  // The host shows black until the GL view has produced a frame.
  EXPECT_THAT(At(renderer.Picture(), 40, 320), IsColor(Color::Black()));  // nothing drawn yet
  ASSERT_TRUE(gl_view.Display());
  // A new frame from Display counts as a change, and the call after it finds none.
  EXPECT_TRUE(renderer.RenderIfChanged(driver.window()));
  EXPECT_THAT(At(renderer.Picture(), 40, 320), IsColor(Color::RGB(255, 128, 0)));
  EXPECT_FALSE(renderer.RenderIfChanged(driver.window()));
  painter.red = 0;
  ASSERT_TRUE(gl_view.Display());
  EXPECT_TRUE(renderer.RenderIfChanged(driver.window()));
  EXPECT_THAT(At(renderer.Picture(), 40, 320), IsColor(Color::RGB(0, 128, 0)));
  // gl_view is a local that dies at the end of the test while the host stays in the fixture's
  // tree, so the host is detached first.
  host->SetGLView(nullptr);
}

// Every control of the layer on one screen: each draws in its frame (the
// picture stays for a person to look at).
TEST_F(RenderTest, EveryControlDrawsInItsFrame) {
  View& root = *screen->view();
  for (const auto& s : std::vector(root.subviews())) s->RemoveFromSuperview();
  struct Wheel : PickerViewDataSource, PickerViewDelegate {
    int NumberOfComponents(PickerView&) override { return 2; }
    // Component 0 has 24 rows and component 1 has 60. Titles are zero-padded below 10, so row 7 of
    // component 0 reads "07 h" and row 30 of component 1 reads "30".
    int NumberOfRows(PickerView&, int c) override { return c ? 60 : 24; }
    std::string TitleForRow(PickerView&, int row, int c) override { return (row < 10 ? "0" : "") + std::to_string(row) + (c ? "" : " h"); }
  } wheel;
  auto slider = std::make_shared<Slider>(Rect(20, 30, 280, 31));
  slider->SetValue(0.25);
  auto segments = std::make_shared<SegmentedControl>(std::vector<std::string>{"HD", "SD", "Fluent"}, Rect(20, 75, 280, 29));
  segments->SetSelectedSegmentIndex(1);
  auto dots = std::make_shared<PageControl>(Rect(110, 110, 100, 37));
  dots->SetNumberOfPages(4);
  dots->SetCurrentPage(2);
  dots->SetCurrentPageIndicatorTintColor(Color::RGB(100, 185, 56));
  dots->SetPageIndicatorTintColor(Color::Gray());
  auto field = std::make_shared<TextField>(Rect(20, 155, 280, 30));
  field->SetBorderStyle(TextBorderStyle::kRoundedRect);
  field->SetPlaceholder("Password");
  field->SetSecureTextEntry(true);
  auto text = std::make_shared<TextView>(Rect(20, 195, 280, 60));
  text->SetText("A text view wraps its lines at its width, and scrolls when they are more than it holds.");
  text->SetBackgroundColor(Color::White(0.95));
  auto picker = std::make_shared<PickerView>(Rect(0, 265, 320, 162));
  picker->SetDataSource(&wheel);
  picker->SetDelegate(&wheel);
  picker->SelectRow(7, 0);
  picker->SelectRow(30, 1);
  auto spinner = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::kGray, Rect(150, 440, 20, 20));
  spinner->StartAnimating();
  auto info = std::make_shared<Button>(ButtonType::kInfoDark, Rect(270, 440, 22, 22));
  for (const auto& v : std::vector<std::shared_ptr<View>>{slider, segments, dots, field, text, picker, spinner, info}) {
    root.AddSubview(v);
  }
  driver.Type(*field, "secret");
  auto sheet = std::make_shared<ActionSheet>("Share the picture", nullptr, "Cancel", "Delete",
                                             std::vector<std::string>{"Save to album"});
  // FinishAnimations brings the sheet fully up before the shot.
  sheet->ShowInView(&root);
  driver.FinishAnimations();
  const qvt::Image shot = RenderWindow(driver.window(), 2);
  SavePicture(shot, PictureDir() / "controls.png");
  EXPECT_THAT(At(shot, 10, 45.5, 2), IsColor(Color::White(0.6)));  // the window, dimmed under the sheet
  EXPECT_THAT(At(shot, 160, 500, 2), IsColor(Color::White(0.97)));  // the sheet's panel
  // Passing false for animated dismisses the sheet at once, so the next render needs no
  // FinishAnimations.
  sheet->DismissWithClickedButtonIndex(sheet->cancel_button_index(), false);
  const qvt::Image plain = RenderWindow(driver.window(), 2);
  SavePicture(plain, PictureDir() / "controls_plain.png");
  // With the value at 0.25 the filled track runs left of the thumb, so x = 40 is filled and x =
  // 250 is the rest of the track.
  EXPECT_THAT(At(plain, 40, 45.5, 2), IsColor(Color::SystemBlue()));          // the slider's filled part
  EXPECT_THAT(At(plain, 250, 45.5, 2), IsColor(Color::RGB(183, 183, 183)));  // and the rest
  // Index 1 is the middle segment, "SD", which the point at x = 160 falls in.
  EXPECT_THAT(At(plain, 160, 89, 2), IsColor(Color::SystemBlue()));          // the selected segment
  EXPECT_THAT(At(plain, 60, 82, 2), IsColor(Color::White()));                // one that is not
  EXPECT_THAT(At(plain, 168, 128.5, 2), IsColor(Color::RGB(100, 185, 56)));  // the current page's dot
  // 20.25 at scale 2 reads pixel column 40, the field's left edge at x = 20.
  EXPECT_THAT(At(plain, 20.25, 170, 2), IsColor(Color::RGB(204, 204, 204))); // the field's border
}

}  // namespace
