// The built `vrw ui` in a real pseudo-terminal: a private tmux server with a fixed window size.

#include "e2e_support.hpp"
#include "model/status_document.hpp"
#include "platform/clock.hpp"
#include "platform/process.hpp"
#include "test_support.hpp"
#include "tui/toolkit/control.hpp"
#include "tui/tui_fixtures.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace vrw::tui {
namespace {

std::string quoted(const std::string &text)
{
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// A shell command for the pane: runs `program` in `repo`, then reports whether the terminal settings are what
// they were and the exit status, and stays alive so the screen can be read.
std::string pane_command(const fs::path &repo, const std::string &program)
{
    return "cd " + quoted(repo.string()) + " && before=$(stty -g) && echo 'before ui' && " + program +
           "; status=$?; [ \"$(stty -g)\" = \"$before\" ] && echo 'terminal settings restored'; "
           "echo \"exit status $status\"; exec sleep 600";
}

// The pane command for `vrw ui`, with `redirect` appended.
std::string ui_command(const fs::path &repo, const std::string &redirect = "")
{
    return pane_command(repo, quoted(VRW_BINARY) + " ui" + redirect);
}

// The pane command for `vrw ui` that writes its process id to `pid_file` first, and dumps no core.
std::string ui_command_with_pid(const fs::path &repo, const fs::path &pid_file)
{
    return pane_command(repo, "sh -c 'ulimit -c 0; echo $$ >\"$0\" && exec \"$1\" ui' " +
                                  quoted(pid_file.string()) + " " + quoted(VRW_BINARY));
}

// One private tmux server with one pane, killed at the end whatever happens.
class Tmux {
  public:
    Tmux(const fs::path &folder, int width, int height, const std::string &command)
        : m_socket((folder / "tmux.sock").string())
    {
        const ProcessResult started = run({"-f", "/dev/null", "new-session", "-d", "-s", "ui", "-x",
                                           std::to_string(width), "-y", std::to_string(height), command});
        if (!started.success()) {
            throw std::runtime_error("tmux did not start: " + started.err);
        }
    }
    ~Tmux() { run({"kill-server"}); }
    Tmux(const Tmux &) = delete;
    Tmux &operator=(const Tmux &) = delete;

    // Replaces the pane's program by `command`.
    void respawn(const std::string &command) { run({"respawn-pane", "-k", "-t", "ui", command}); }
    void resize(int width, int height)
    {
        run({"resize-window", "-t", "ui", "-x", std::to_string(width), "-y", std::to_string(height)});
    }
    void send(const std::string &key) { run({"send-keys", "-t", "ui", key}); }
    // Pastes `text` as a terminal does: marked as pasted when the program asked for bracketed paste.
    void paste(const std::string &text)
    {
        run({"set-buffer", "-b", "pasted", text});
        run({"paste-buffer", "-p", "-b", "pasted", "-t", "ui"});
    }
    std::string screen() { return run({"capture-pane", "-p", "-t", "ui"}).out; }
    // A tmux format of the pane, such as #{alternate_on}.
    std::string format(const std::string &format)
    {
        std::string out = run({"display-message", "-p", "-t", "ui", format}).out;
        return out.substr(0, out.find('\n'));
    }

    // Polls the screen until it holds every one of `texts`; false after ten seconds.
    bool wait_for(const std::vector<std::string> &texts)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            const std::string shown = screen();
            bool all = true;
            for (const std::string &text : texts) {
                all = all && shown.find(text) != std::string::npos;
            }
            if (all) {
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                m_last_screen = shown;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // The screen as it was when `wait_for` gave up, for failure messages.
    const std::string &last_screen() const { return m_last_screen; }

  private:
    ProcessResult run(std::vector<std::string> args)
    {
        ProcessRequest request;
        request.argv = {"tmux", "-S", m_socket};
        request.argv.insert(request.argv.end(), args.begin(), args.end());
        // A test run inside tmux must not talk to that server; pane commands are POSIX shell.
        request.env = {"TMUX", "SHELL=/bin/sh"};
        auto result = run_process(request);
        if (!result) {
            throw std::runtime_error("could not run tmux: " + result.error().cause.message());
        }
        return std::move(*result);
    }

    std::string m_socket;
    std::string m_last_screen;
};

class UiEndToEnd : public test::TuiTest {};

TEST_F(UiEndToEnd, BrowsesCyclesAndQuits)
{
    add_workstream("001-billing", "open");
    write("workflow/workstreams/001-billing/spec.md", "# Billing spec\n\nExports.\n");
    add_workstream("002-search", "open");
    add_patch("0003-typo", "completed");

    Tmux tmux(root(), 120, 24, ui_command(root()));
    // After the first screen that does not come, the later ones are not waited for.
    const auto expect_screen = [&](const std::vector<std::string> &texts) {
        if (!::testing::Test::HasFailure()) {
            EXPECT_TRUE(tmux.wait_for(texts)) << tmux.last_screen();
        }
    };
    expect_screen({"Statuses", "open (2)", "> [W] 001-billing", "001-billing · [STATUS] SPEC UX PLAN TASKS",
                   "Tab focus | j/k move | h/l switch status or artifact | s cycle status | q quit"});
    EXPECT_EQ(tmux.format("#{alternate_on}"), "1");

    // A resize is drawn at once at the new size.
    tmux.resize(130, 24);
    std::string help_border = "Help";
    for (int i = 4; i < 130; ++i) {
        help_border += "─";
    }
    expect_screen({help_border + "\n"});

    tmux.send("j");
    expect_screen({"> [W] 002-search", "002-search · [STATUS]"});
    tmux.send("k");
    expect_screen({"> [W] 001-billing"});
    tmux.send("Tab"); // Preview
    tmux.send("l");
    expect_screen({"001-billing · STATUS [SPEC] UX", "Billing spec", "Exports."});
    tmux.send("h");
    expect_screen({"001-billing · [STATUS] SPEC"});
    tmux.send("Tab"); // Statuses
    tmux.send("j");
    expect_screen({"> completed (1)", "> [P] 0003-typo", "0003-typo · PATCH"});
    tmux.send("k");
    expect_screen({"> open (2)"});
    tmux.send("Tab"); // Tracked Items
    tmux.send("s");
    expect_screen(
        {"Updated workstream 001-billing to completed", "open (1)", "completed (2)", "> [W] 002-search"});
    auto changed = model::parse_status_file(root() / "workflow/workstreams/001-billing/STATUS.md");
    ASSERT_TRUE(changed) << changed.error().message();
    EXPECT_EQ(changed->status, "completed");
    EXPECT_EQ(changed->updated, today_string());

    tmux.send("q");
    expect_screen({"before ui", "terminal settings restored", "exit status 0"});
    EXPECT_EQ(tmux.format("#{alternate_on} #{cursor_flag}"), "0 1");
    EXPECT_EQ(tmux.screen().find("Statuses"), std::string::npos);

    tmux.respawn(ui_command(root()));
    expect_screen({"> [W] 002-search"});
    tmux.send("Tab"); // Esc quits from the Preview too
    tmux.send("Escape");
    expect_screen({"before ui", "terminal settings restored", "exit status 0"});
    EXPECT_EQ(tmux.format("#{alternate_on} #{cursor_flag}"), "0 1");
}

// Text pasted into the UI is no keys: "see status" holds s, which would change the selected item's status.
TEST_F(UiEndToEnd, PastedTextChangesNothing)
{
    add_workstream("001-billing", "open");
    add_workstream("002-search", "open");
    const std::string before = vrw::test::read(root(), "workflow/workstreams/001-billing/STATUS.md");

    Tmux tmux(root(), 120, 24, ui_command(root()));
    ASSERT_TRUE(tmux.wait_for({"open (2)", "> [W] 001-billing"})) << tmux.last_screen();
    tmux.paste("see status");
    // A key typed after the paste is acted on, so the paste has been read by then.
    tmux.send("j");
    ASSERT_TRUE(tmux.wait_for({"> [W] 002-search", "open (2)"})) << tmux.last_screen();
    tmux.send("q");
    EXPECT_TRUE(tmux.wait_for({"terminal settings restored", "exit status 0"})) << tmux.last_screen();
    EXPECT_EQ(vrw::test::read(root(), "workflow/workstreams/001-billing/STATUS.md"), before);
    EXPECT_EQ(model::parse_status_file(root() / "workflow/workstreams/002-search/STATUS.md")->status, "open");
    EXPECT_EQ(tmux.screen().find("Updated"), std::string::npos);
}

TEST_F(UiEndToEnd, FailuresRestoreTheTerminal)
{

    // Standard input is not a terminal: nothing was set up.
    const vrw::test::Run no_terminal = vrw::test::run_vrw({"ui"}, root());
    EXPECT_EQ(no_terminal.status, 1);
    EXPECT_EQ(no_terminal.out, "");
    EXPECT_EQ(no_terminal.err, "Failed to enable raw terminal mode\n");

    const fs::path broken = root() / "workflow/workstreams/001-a/STATUS.md";
    write("workflow/workstreams/001-a/STATUS.md", "---\nstatus: [open\n---\n");
    const std::string message = model::parse_status_file(broken).error().message();
    Tmux tmux(root(), 200, 10, ui_command(root()));
    EXPECT_TRUE(tmux.wait_for({"before ui", message, "terminal settings restored", "exit status 1"}))
        << tmux.last_screen();
    EXPECT_EQ(tmux.format("#{alternate_on} #{cursor_flag}"), "0 1");

    // Standard output is not a terminal: the alternate screen was entered on it and is left again.
    const fs::path captured = root() / "captured";
    tmux.respawn(ui_command(root(), " >" + quoted(captured.string())));
    EXPECT_TRUE(
        tmux.wait_for({"Failed to initialize terminal", "terminal settings restored", "exit status 1"}))
        << tmux.last_screen();
    // The alternate screen and bracketed paste, switched on and off again.
    EXPECT_EQ(vrw::test::read(root(), "captured"), "\x1b[?1049h\x1b[?2004h\x1b[?2004l\x1b[?1049l");

    // Standard output is closed: raw mode is switched off again.
    tmux.respawn(ui_command(root(), " >&-"));
    EXPECT_TRUE(
        tmux.wait_for({"Failed to enter alternate screen", "terminal settings restored", "exit status 1"}))
        << tmux.last_screen();
}

TEST_F(UiEndToEnd, SignalsRestoreTheTerminalBeforeEndingIt)
{
    add_workstream("001-billing", "open");
    const fs::path pid_file = root() / "ui.pid";

    const std::pair<int, std::string> cases[] = {
        {SIGINT, "130"}, {SIGTERM, "143"}, {SIGHUP, "129"}, {SIGQUIT, "131"}};
    Tmux tmux(root(), 100, 20, "exec sleep 600");
    for (const auto &[signal, exit_status] : cases) {
        SCOPED_TRACE(signal);
        fs::remove(pid_file);
        tmux.respawn(ui_command_with_pid(root(), pid_file));
        ASSERT_TRUE(tmux.wait_for({"Statuses", "> [W] 001-billing"})) << tmux.last_screen();
        const pid_t ui = std::stoi(vrw::test::read(root(), "ui.pid"));
        ASSERT_EQ(kill(ui, signal), 0);
        // Ended by the signal, as the exit status shows, with the screen, the cursor and the modes put back.
        ASSERT_TRUE(tmux.wait_for({"before ui", "terminal settings restored", "exit status " + exit_status}))
            << tmux.last_screen();
        EXPECT_EQ(tmux.format("#{alternate_on} #{cursor_flag}"), "0 1");
        // Bracketed paste is off again: a paste reaches the shell's terminal, which echoes it, unmarked.
        const std::string pasted = "pasted-after-" + exit_status;
        tmux.paste(pasted);
        ASSERT_TRUE(tmux.wait_for({pasted})) << tmux.last_screen();
        EXPECT_EQ(tmux.screen().find("200~"), std::string::npos) << tmux.screen();
    }

    // The pane's shell has no job control, so the kernel drops a SIGTSTP sent to the UI: it goes on, with the
    // terminal taken again at once (else the q would only be echoed).
    fs::remove(pid_file);
    tmux.respawn(ui_command_with_pid(root(), pid_file));
    ASSERT_TRUE(tmux.wait_for({"Statuses", "> [W] 001-billing"})) << tmux.last_screen();
    ASSERT_EQ(kill(std::stoi(vrw::test::read(root(), "ui.pid")), SIGTSTP), 0);
    ASSERT_TRUE(tmux.wait_for({"Statuses", "> [W] 001-billing"})) << tmux.last_screen();
    tmux.send("q");
    EXPECT_TRUE(tmux.wait_for({"before ui", "terminal settings restored", "exit status 0"}))
        << tmux.last_screen();
}

// Stopped by SIGTSTP (`kill -TSTP`, or a shell's suspend), the UI hands the terminal back as it found it;
// continued (`fg`), it takes it again and draws the whole frame, since the screen it left is gone.
TEST_F(UiEndToEnd, SuspendHandsTheTerminalBackAndContinuingTakesItAgain)
{
    add_workstream("001-billing", "open");
    vrw::test::TerminalRun ui({"ui"}, root(), 100, 20);
    const auto cooked = [&] { return (ui.settings().c_lflag & (ICANON | ECHO)) == (ICANON | ECHO); };
    const auto raw = [&] { return (ui.settings().c_lflag & (ICANON | ECHO)) == 0; };
    // The whole frame, written after `from`: pane titles, the item and the footer (blank cells are skipped
    // over, so words stand apart).
    const auto frame_after = [&](std::size_t from) {
        for (const std::string_view text : {"Statuses", "Tracked", "[W]", "001-billing", "Help", "quit"}) {
            if (ui.output().find(text, from) == std::string::npos) {
                return false;
            }
        }
        return true;
    };
    const auto written_after = [&](std::size_t from, std::string_view text) {
        return ui.output().find(text, from) != std::string::npos;
    };

    ASSERT_TRUE(ui.wait_until([&] { return frame_after(0) && raw(); })) << ui.output();

    std::size_t mark = ui.output().size();
    ASSERT_EQ(kill(ui.pid(), SIGTSTP), 0);
    ASSERT_TRUE(ui.wait_until([&] {
        return ui.stopped() && written_after(mark, k_leave_alternate_screen) &&
               written_after(mark, k_disable_bracketed_paste) && written_after(mark, k_show_cursor) &&
               cooked();
    })) << ui.output().substr(mark);

    mark = ui.output().size();
    ASSERT_EQ(kill(ui.pid(), SIGCONT), 0);
    ASSERT_TRUE(ui.wait_until([&] {
        return !ui.stopped() && written_after(mark, k_enter_alternate_screen) &&
               written_after(mark, k_enable_bracketed_paste) && frame_after(mark) && raw();
    })) << ui.output().substr(mark);

    ui.type("q");
    EXPECT_EQ(ui.wait(), 0);
    EXPECT_TRUE(cooked());
    // Bracketed paste, switched on again after continuing, is off at the end.
    const std::size_t last_on = ui.output().rfind(k_enable_bracketed_paste);
    const std::size_t last_off = ui.output().rfind(k_disable_bracketed_paste);
    ASSERT_NE(last_on, std::string::npos);
    ASSERT_NE(last_off, std::string::npos);
    EXPECT_GT(last_off, last_on);
}

} // namespace
} // namespace vrw::tui
