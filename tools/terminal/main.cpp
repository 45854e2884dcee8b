// The terminal front end on the sample app: qvt_terminal, then commands
// (help lists them). With a display the app also shows in a desktop
// window that takes clicks and typing; --headless keeps it in the
// terminal only, --scale N sizes the window (N pixels a point).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/ui/sdl/desktop_window.h"
#include "platform/ui/ui.h"
#include "tools/terminal/sample_app.h"
#include "platform/ui/terminal/terminal_front_end.h"

int main(int argc, char** argv) {
  using namespace qvt::ui;
  bool headless = false;
  double scale = 2;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0) {
      headless = true;
    } else if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
      scale = std::atof(argv[++i]);
      if (scale <= 0 || scale > 4) scale = 2;
    } else {
      std::fprintf(stderr, "usage: qvt_terminal [--headless] [--scale N]\n");
      return 2;
    }
  }
  auto window = std::make_shared<Window>();
  window->MakeKeyAndVisible();
  window->SetRootViewController(qvt::terminal::MakeSampleApp());
  std::unique_ptr<DesktopWindow> desktop;
  if (!headless && DisplayAvailable()) {
    std::string why;
    desktop = DesktopWindow::Open(window, {scale, "qvt sample", std::chrono::milliseconds(16)}, &why);
    if (desktop) {
      desktop->SetOnClose([] { qvt::MainLoop::Main().Quit(); });
      desktop->Start();
    } else {
      std::fprintf(stderr, "qvt_terminal: no desktop window (%s); terminal only\n", why.c_str());
    }
  }
  qvt::terminal::TerminalFrontEnd front(window, std::cout);
  const int rc = front.Run(std::cin);
  std::cout.flush();
  // The input reader may still wait for a line: leave without tearing the
  // loop down under it.
  _exit(rc);
}
