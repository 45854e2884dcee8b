// The terminal front end on the sample app: qvt_terminal, then commands
// (help lists them).
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "platform/ui/ui.h"
#include "tools/terminal/sample_app.h"
#include "tools/terminal/terminal_front_end.h"

int main() {
  using namespace qvt::ui;
  auto window = std::make_shared<Window>();
  window->MakeKeyAndVisible();
  window->SetRootViewController(qvt::terminal::MakeSampleApp());
  qvt::terminal::TerminalFrontEnd front(window, std::cout);
  const int rc = front.Run(std::cin);
  std::cout.flush();
  // The input reader may still wait for a line: leave without tearing the
  // loop down under it.
  _exit(rc);
}
