// The terminal front end: in process on a test clock, and end to end as a
// program in tmux.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/core/image.h"
#include "tools/terminal/sample_app.h"
#include "platform/ui/terminal/terminal_front_end.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

// Drives the sample app in process through its text commands. A command that only acts replies
// with an empty string, and Render returns the screen as text, so each step is checked against the
// screen after it.
TEST(TerminalFrontEnd, DrivesTheSampleApp) {
  qvt::ui::Driver world;
  world.SetRoot(qvt::terminal::MakeSampleApp());
  std::ostringstream out;
  qvt::terminal::TerminalFrontEnd front(world.window_ptr(), out);

  // Controls are numbered in brackets, [1], [2] and so on, and table rows are shown as (section
  // row); later commands such as "tap 2" and "row 0 1" refer to these.
  const std::string home = front.Render();
  EXPECT_THAT(home, HasSubstr("=== HomeScreen \"Sample\" ==="));
  EXPECT_THAT(home, HasSubstr("Label \"Type a name and press Greet\""));
  EXPECT_THAT(home, HasSubstr("[1] TextField \"\" (Name)"));
  EXPECT_THAT(home, HasSubstr("[2] Button \"Greet\""));
  EXPECT_THAT(home, HasSubstr("-- section 0 \"Cameras\" --"));
  EXPECT_THAT(home, HasSubstr("(0 1) Camera 2 | Offline >"));

  EXPECT_EQ(front.Execute("type 1 Ana Lee"), "");
  EXPECT_EQ(front.Execute("tap 2"), "");
  EXPECT_THAT(front.Render(), HasSubstr("Label \"Hello, Ana Lee\""));
  // Tapping control 3 raises an alert whose buttons are listed as {0} and {1}; "alert 1" picks OK,
  // and the greeting gives way to "Deleted".
  EXPECT_EQ(front.Execute("tap 3"), "");
  EXPECT_THAT(front.Render(), HasSubstr("Alert \"Delete all?\" \"The greeting goes.\"\n  {0} Cancel\n  {1} OK"));
  EXPECT_EQ(front.Execute("alert 1"), "");
  EXPECT_THAT(front.Render(), HasSubstr("Label \"Deleted\""));

  // Row 1 of section 0 is Camera 2. The push animates, so FinishAnimations runs it to the end
  // before the live screen is rendered.
  EXPECT_EQ(front.Execute("row 0 1"), "");
  world.FinishAnimations();
  const std::string live = front.Render();
  EXPECT_THAT(live, HasSubstr("=== LiveScreen \"Camera 2\" ==="));
  EXPECT_THAT(live, HasSubstr("Video 160x120"));
  EXPECT_THAT(live, HasSubstr("(back)"));
  const fs::path shot = fs::temp_directory_path() / ("qvt_shot_" + std::to_string(::getpid()) + ".png");
  // "video" saves the picture on show at its own size, 160x120, whatever the screen's scale.
  EXPECT_EQ(front.Execute("video " + shot.string()), "saved 160x120 to " + shot.string());
  EXPECT_EQ(qvt::LoadImageFile(shot)->width, 160);
  // The whole screen, at 2 pixels a point unless told.
  EXPECT_EQ(front.Execute("shot " + shot.string()), "saved 640x1136 to " + shot.string());
  EXPECT_EQ(qvt::LoadImageFile(shot)->width, 640);
  // Scale 1 gives the screen's size in points, 320x568, half of the default 640x1136. A scale of 0
  // is refused with the usage line.
  EXPECT_EQ(front.Execute("shot " + shot.string() + " 1"), "saved 320x568 to " + shot.string());
  EXPECT_EQ(qvt::LoadImageFile(shot)->height, 568);
  EXPECT_EQ(front.Execute("shot " + shot.string() + " 0"), "usage: shot FILE [SCALE]");
  fs::remove(shot);
  // "back" also animates, and the home screen only shows once that animation is finished.
  EXPECT_EQ(front.Execute("back"), "");
  world.FinishAnimations();
  EXPECT_THAT(front.Render(), HasSubstr("=== HomeScreen"));

  // Failures come back as reply text: an unknown control number, a row outside the table, an
  // unknown command, a video command with no video on show (refused before its path matters) and a
  // write into a missing folder.
  EXPECT_EQ(front.Execute("tap 9"), "no control 9");
  EXPECT_EQ(front.Execute("row 5 0"), "error: the table has no row 5.0");
  EXPECT_EQ(front.Execute("frobnicate"), "unknown command \"frobnicate\" (help lists them)");
  EXPECT_EQ(front.Execute("video /nonexistent/dir/x.png"), "no video picture on show");
  EXPECT_THAT(front.Execute("shot /nonexistent/dir/x.png"), HasSubstr("cannot write /nonexistent/dir/x.png"));
  // The reply to quit is not checked; the request is seen through quit_requested.
  front.Execute("quit");
  EXPECT_TRUE(front.quit_requested());
}

// Text set from outside the front end reaches the screen with each control byte written as a
// visible escape, so the rendering holds no byte below 0x20 except the newlines between lines.
TEST(TerminalFrontEnd, PrintsControlCharactersEscaped) {
  qvt::ui::Driver world;
  world.SetRoot(qvt::terminal::MakeSampleApp());
  std::ostringstream out;
  qvt::terminal::TerminalFrontEnd front(world.window_ptr(), out);
  // A text from elsewhere (a device's name, say) with a screen-clearing
  // escape, a bell, a carriage return and a NUL.
  world.Get<qvt::ui::Label>("Label[Type a name and press Greet]")
      .SetText(std::string("Door\x1B[2Jbell\x07\r") + '\0' + "!");
  const std::string screen = front.Render();
  EXPECT_THAT(screen, HasSubstr("Label \"Door\\x1B[2Jbell\\x07\\r\\x00!\""));
  // Every byte of the whole rendering is checked, not only the label's line.
  for (const char c : screen) {
    EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << static_cast<int>(c);
  }
}

// Controls can be named by path, such as Button[Greet], as well as by number. last_failed tells
// whether the latest command failed, and AddCommand adds the app's own commands next to the
// built-in ones.
TEST(TerminalFrontEnd, TakesDriverPathsAndTheAppsOwnCommandsAndReportsFailures) {
  qvt::ui::Driver world;
  world.SetRoot(qvt::terminal::MakeSampleApp());
  std::ostringstream out;
  qvt::terminal::TerminalFrontEnd front(world.window_ptr(), out);
  int backgrounds = 0;
  // The handler returns a Result holding the reply and whether the command failed. Here it fails
  // only when given arguments, and the counter shows it ran both times.
  front.AddCommand("background", "background", [&](const std::string& args) {
    ++backgrounds;
    return qvt::terminal::TerminalFrontEnd::Result{args.empty() ? "in the background" : "no arguments", !args.empty()};
  });

  EXPECT_EQ(front.Execute("expect Button[Greet]"), "");
  EXPECT_FALSE(front.last_failed());
  EXPECT_EQ(front.Execute("type 1 Bo"), "");
  EXPECT_EQ(front.Execute("tap Button[Greet]"), "");
  EXPECT_EQ(front.Execute("expect Label[Hello, Bo]"), "");
  // An expect for a view not on show replies with the path and marks the command failed.
  EXPECT_EQ(front.Execute("expect Label[Hello, Al]"), "not on show: Label[Hello, Al]");
  EXPECT_TRUE(front.last_failed());
  // A field named by its path; a view already on show is awaited at once.
  EXPECT_EQ(front.Execute("type TextField Cy Li"), "");
  EXPECT_EQ(front.Execute("tap Button[Greet]"), "");
  // The greeting is already on show, so the await returns at once rather than waiting its second.
  EXPECT_EQ(front.Execute("await Label[Hello, Cy Li] 1"), "");
  EXPECT_FALSE(front.last_failed());
  // A wait time of 0 seconds is refused with the usage line and counts as a failure.
  EXPECT_EQ(front.Execute("await Label[Hello] 0"), "usage: await PATH [SECONDS]");
  EXPECT_TRUE(front.last_failed());
  // echo returns its arguments as they stand, including the leading '@', and counts as success; a
  // line starting with '#' is ignored.
  EXPECT_EQ(front.Execute("echo @stop 1"), "@stop 1");
  EXPECT_FALSE(front.last_failed());
  EXPECT_EQ(front.Execute("# a comment"), "");
  // Three coordinates are one short of a drag, so the usage line comes back.
  EXPECT_EQ(front.Execute("drag 10 300 10"), "usage: drag X1 Y1 X2 Y2 [SECONDS]");
  EXPECT_TRUE(front.last_failed());
  // A drag takes the time it is given on the app's clock: the finger is
  // still down half way through and lifted at the end.
  EXPECT_EQ(front.Execute("drag 160 400 160 200 0.5"), "");
  EXPECT_FALSE(front.last_failed());
  // The 0.5 s drag runs on the driver's clock: after 250 ms the touch is still active, and after
  // 510 ms in all it has ended.
  world.Advance(std::chrono::milliseconds(250));
  EXPECT_TRUE(world.window().HasActiveTouches());
  world.Advance(std::chrono::milliseconds(260));
  EXPECT_FALSE(world.window().HasActiveTouches());
  // A path that matches nothing fails with a reply that begins "error: no view matches".
  EXPECT_EQ(front.Execute("tap Button[Nothing]").rfind("error: no view matches", 0), 0u);
  EXPECT_TRUE(front.last_failed());

  EXPECT_EQ(front.Execute("background"), "in the background");
  EXPECT_FALSE(front.last_failed());
  EXPECT_EQ(front.Execute("background now"), "no arguments");
  EXPECT_TRUE(front.last_failed());
  EXPECT_EQ(backgrounds, 2);
  // help lists the added command with its description after a bar.
  EXPECT_THAT(front.Execute("help"), HasSubstr("| background"));
}

// Returns everything the shell command wrote to its standard output, or an empty string when popen
// fails.
std::string Run(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  ::pclose(p);
  return out;
}

// A person at a terminal, played by tmux.
class Tmux {
 public:
  // Each test process gets its own tmux server, named after its pid, so concurrent runs do not
  // share sessions. The app starts headless in a 100x70 pane.
  Tmux() : socket_("qvt_terminal_test_" + std::to_string(::getpid())) {
    const std::string program = std::string(QVT_BINARY_DIR) + "/tools/terminal/qvt_terminal";
    Run(Base() + "new-session -d -s app -x 100 -y 70 '" + program + " --headless' 2>&1");
  }
  // Killing the server also ends the pane and the app in it if the test never quit.
  ~Tmux() { Run(Base() + "kill-server 2>&1"); }

  // With -l the text is typed literally rather than read as key names; Enter is sent by a second
  // call to end the line.
  void Send(const std::string& keys) { Run(Base() + "send-keys -t app -l '" + keys + "'; " + Base() + "send-keys -t app Enter"); }
  std::string Screen() { return Run(Base() + "capture-pane -p -t app 2>&1"); }
  // The program ended, and its pane with it (at most 10 s).
  bool WaitUntilGone() {
    for (int i = 0; i < 200; ++i) {
      // has-session exits non-zero once the session is gone, which happens when the program in the
      // pane ends. 200 tries of 50 ms bound the wait at 10 s.
      if (Run(Base() + "has-session -t app >/dev/null 2>&1; echo $?") != "0\n") return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Waits (in real time, at most 10 s) for the screen to show `text`.
  bool WaitFor(const std::string& text) {
    for (int i = 0; i < 200; ++i) {
      // The captured pane still holds earlier output, so the text may match a line left there by a
      // previous command.
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  // Every tmux call names the same socket with -L, so all of them reach this test's server.
  std::string Base() const { return "TERM=xterm tmux -L " + socket_ + " "; }
  std::string socket_;
};

// The built program under tmux, typed at like a person: each step waits for the pane to show its
// result before the next one is sent.
TEST(TerminalFrontEnd, EndToEndUnderTmux) {
  Tmux tmux;
  ASSERT_TRUE(tmux.WaitFor("[2] Button \"Greet\"")) << tmux.Screen();
  tmux.Send("type 1 Bo");
  tmux.Send("tap 2");
  ASSERT_TRUE(tmux.WaitFor("Label \"Hello, Bo\"")) << tmux.Screen();
  // An await holds the commands after it until its view shows or its time
  // runs out.
  tmux.Send("await Label[Hello,_nobody] 0.4");
  // The echo is sent at once, yet its line must appear after the await's failure message, which
  // shows the await held it back.
  tmux.Send("echo after the await");
  ASSERT_TRUE(tmux.WaitFor("not on show after 0.4 s: Label[Hello,_nobody]")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("after the await")) << tmux.Screen();
  tmux.Send("row 0 0");
  ASSERT_TRUE(tmux.WaitFor("=== LiveScreen \"Camera 1\" ===")) << tmux.Screen();
  const fs::path shot = fs::temp_directory_path() / ("qvt_tmux_shot_" + std::to_string(::getpid()) + ".png");
  tmux.Send("wait 0.3");
  tmux.Send("video " + shot.string());
  ASSERT_TRUE(tmux.WaitFor("saved 160x120 to")) << tmux.Screen();
  EXPECT_TRUE(fs::exists(shot));
  fs::remove(shot);
  tmux.Send("back");
  ASSERT_TRUE(tmux.WaitFor("=== HomeScreen")) << tmux.Screen();
  tmux.Send("quit");
  // quit ends the program, and the session closes with it.
  EXPECT_TRUE(tmux.WaitUntilGone());
}

}  // namespace
