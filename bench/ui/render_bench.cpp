// Rendering a phone screen (320 x 568 points at 2 pixels a point) against
// plain Cairo filling the same surface, measured in the same run; and the
// cost of finding that nothing changed, which the desktop window pays on
// every frame.
//   bench_render [FRAMES] [--save FILE]   (FILE: a PNG of the screen)
#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ui/render.h"
#include "platform/ui/driver.h"
#include "platform/ui/ui.h"

namespace {

using namespace qvt::ui;
using Clock = std::chrono::steady_clock;

// A busy screen: the app's bar, a table of devices with pictures, a
// switch, a button, a picture and live video.
class BusyScreen : public ViewController, public TableViewDataSource {
 public:
  // Frames are in points; the renderer's scale turns them into pixels.
  void ViewDidLoad() override {
    view()->SetBackgroundColor(Color::White());
    auto bar = std::make_shared<NavigationBar>(Rect(0, 0, 320, 64));
    bar->SetBackgroundImage(Image::Named("index_top_bg"));
    auto item = std::make_shared<NavigationItem>("Devices");
    bar->SetItems({std::make_shared<NavigationItem>("Back"), item});
    bar->SetTitleTextAttributes(Font::BoldSystem(20), Color::White());
    view()->AddSubview(bar);
    // Rows and headers come from this object's data source methods below.
    auto table = std::make_shared<TableView>(Rect(0, 64, 320, 320), TableViewStyle::kGrouped);
    table->SetDataSource(this);
    view()->AddSubview(table);
    auto sw = std::make_shared<Switch>(Rect(250, 394, 0, 0));
    sw->SetOn(true);
    view()->AddSubview(sw);
    auto button = std::make_shared<Button>(ButtonType::kCustom, Rect(15, 394, 200, 40));
    button->SetTitle("Watch live");
    button->SetBackgroundColor(Color::RGB(100, 185, 56));
    button->SetCornerRadius(6);
    view()->AddSubview(button);
    auto video = std::make_shared<VideoView>(Rect(15, 440, 160, 90));
    // One gray value in three bytes per pixel: 320 x 180 x 3 = 172800 bytes.
    qvt::Image frame{320, 180, qvt::PixelFormat::kRgb, std::vector<uint8_t>(320 * 180 * 3, 90)};
    video->SetPicture(std::move(frame));
    view()->AddSubview(video);
    // 519 + 49 = 568, so the tab bar ends at the screen's bottom edge.
    auto tabs = std::make_shared<ImageView>(Rect(0, 519, 320, 49));
    tabs->SetImageNamed("index_bottom_bg");
    view()->AddSubview(tabs);
  }
  int NumberOfSections(TableView&) override { return 2; }
  int NumberOfRows(TableView&, int) override { return 4; }
  // Two sections of four rows give eight cells; section 0 is titled Cameras.
  std::string TitleForHeader(TableView&, int s) override { return s ? "Recorders" : "Cameras"; }
  // A cell with identifier Row is reused when the table offers one, else made; section 1, row 2
  // gives "Camera 7".
  std::shared_ptr<TableViewCell> CellForRow(TableView& t, IndexPath p) override {
    auto cell = t.DequeueReusableCell("Row");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::kSubtitle, "Row");
    cell->text_label().SetText("Camera " + std::to_string(p.section * 4 + p.row + 1));
    cell->detail_text_label().SetText(p.row % 2 ? "Offline" : "Online");
    cell->image_view().SetImageNamed("index_icon_ipc");
    cell->SetAccessoryType(TableViewCellAccessory::kDisclosureIndicator);
    return cell;
  }
};

// Mean milliseconds per call over all runs, including loop overhead; f receives the run index.
template <class F>
double MillisPerRun(int runs, F&& f) {
  const auto start = Clock::now();
  for (int i = 0; i < runs; ++i) f(i);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / runs;
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 200;
  const char* save = nullptr;
  // --save takes the next argument as its file; any other argument is the frame count, where a
  // non-number gives 0 and is raised to 1.
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--save" && i + 1 < argc) {
      save = argv[++i];
    } else {
      frames = std::max(1, std::atoi(argv[i]));
    }
  }
  Driver driver;
  driver.SetRoot(std::make_shared<BusyScreen>());
  Window& window = driver.window();
  Renderer renderer({2, true});
  renderer.Render(window);  // warm: fonts, pictures

  const double render = MillisPerRun(frames, [&](int) { renderer.Render(window); });
  // Runs after the full renders with the window left as it was, so each call only finds that
  // nothing changed.
  const double unchanged = MillisPerRun(frames, [&](int) { renderer.RenderIfChanged(window); });

  // Same pixel size as the renderer's picture, so both paths fill the same area.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, renderer.width(), renderer.height());
  const double fill = MillisPerRun(frames, [&](int i) {
    cairo_t* cr = cairo_create(surface);
    // The colour changes with the frame index so successive paints differ.
    cairo_set_source_rgb(cr, (i % 7) / 7.0, 0.5, 0.5);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Flushing inside the timed call counts the finished drawing, not only its issue.
    cairo_surface_flush(surface);
  });
  cairo_surface_destroy(surface);

  std::printf("render 320x568 at 2x (%dx%d), %d frames\n", renderer.width(), renderer.height(), frames);
  std::printf("  full render         %8.3f ms/frame  (%6.1f frames/s)\n", render, 1000 / render);
  std::printf("  plain Cairo fill    %8.3f ms/frame  (reference)\n", fill);
  std::printf("  nothing changed     %8.3f ms/frame  (the desktop window's check)\n", unchanged);
  std::printf("  ratio render / fill %8.1f\n", render / fill);
  // Saving happens after all timing; a failed save ends with exit status 1.
  if (save && !SavePicture(renderer.Picture(), save)) return 1;
  return 0;
}
