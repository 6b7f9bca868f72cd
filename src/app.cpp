#include "app.hpp"

#include "cli.hpp"
#include "dispatch.hpp"
#include "platform/fd.hpp"
#include "platform/heap.hpp"
#include "terminal_text.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>
#include <sstream>

namespace vrw {

namespace {

// The current directory as the operating system gives it, without resolving anything.
Result<fs::path> current_directory()
{
    std::string buffer(4096, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            return fail(Error::from_errno(errno));
        }
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(std::strlen(buffer.c_str()));
    return fs::path(buffer);
}

// A standard output or error that was closed when the program started gets /dev/null opened for reading in
// its place: no file that the program opens later can take that descriptor (and receive the output), while
// writing to it still fails (EBADF) as it would on the closed descriptor.
void hold_closed_output_descriptors()
{
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            // open takes the lowest free descriptor, so it lands on `fd` unless a lower one is free as well.
            if (null >= 0 && null != fd) {
                ::dup3(null, fd, O_CLOEXEC);
                ::close(null);
            }
        }
    }
}

// Writes `text` to standard output and closes it, so that a failure the file system reports only on close
// shows too. Closing a descriptor that was already closed is no failure when nothing was written.
Status finish_standard_output(std::string_view text)
{
    auto written = write_all(STDOUT_FILENO, text);
    const int closed = ::close(STDOUT_FILENO);
    const int close_error = errno;
    VRW_TRY(written);
    if (closed != 0 && !(close_error == EBADF && text.empty())) {
        return fail(Error::from_errno(close_error));
    }
    return {};
}

// Text bound for the stream `fd`. Whatever the program prints may quote a file's contents, a word typed on
// the command line or the program's own name, any of which may carry escape sequences that a terminal would
// obey (set the title, write the clipboard, erase what was printed). On a terminal the text is shown with its
// control characters but its own line breaks as '?'; into a pipe or a file it goes out byte for byte.
std::string shown_on(int fd, std::string_view text)
{
    if (::isatty(fd) == 1) {
        return terminal_safe(text, LineFeeds::keep);
    }
    return std::string(text);
}

// Standard error is where failures are reported; a failure to write there has nowhere to go.
void print_error(std::string_view text)
{
    (void)write_all(STDERR_FILENO, shown_on(STDERR_FILENO, text));
}

// A write error on standard output turns success into failure, told in one line as the core utilities tell
// it.
int write_error(const std::string &program_name, const Error &error)
{
    print_error(program_name + ": write error: " + error.message() + "\n");
    return 1;
}

// The program's output went to standard output last: its final piece, then the close.
int finish(std::string_view out_text, const std::string &program_name, int exit_status)
{
    if (auto finished = finish_standard_output(out_text); !finished) {
        return write_error(program_name, finished.error());
    }
    return exit_status;
}

// A command's lines hold names, summaries and paths from the repository's files. On a terminal each line is
// shown with its control characters as '?', line feeds inside a value included; into a pipe or a file the
// pieces go out as they stand, byte for byte.
int print_output(const CommandOutput &output, const std::string &program_name)
{
    constexpr std::size_t k_chunk_size = 1 << 16;
    if (::isatty(STDOUT_FILENO) == 1) {
        std::string chunk;
        for (const std::string_view line : output) {
            append_terminal_safe(chunk, line, LineFeeds::replace);
            chunk.push_back('\n');
            if (chunk.size() >= k_chunk_size) {
                if (auto written = write_all(STDOUT_FILENO, chunk); !written) {
                    return write_error(program_name, written.error());
                }
                chunk.clear();
            }
        }
        return finish(chunk, program_name, 0);
    }
    // The text goes out a piece at a time; the last piece goes with the close.
    const auto &pieces = output.pieces();
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        if (auto written = write_all(STDOUT_FILENO, pieces[i]); !written) {
            return write_error(program_name, written.error());
        }
    }
    return finish(pieces.empty() ? std::string_view() : std::string_view(pieces.back()), program_name, 0);
}

int run(int argc, char **argv)
{
    hold_closed_output_descriptors();
    const std::string program_name = program_name_from(argc, argv);
    std::ostringstream parser_out;
    std::ostringstream parser_err;
    auto parsed = parse_cli(argc, argv, parser_out, parser_err);
    if (const int *exit_status = std::get_if<int>(&parsed)) {
        // The parser's texts quote the words typed and name the program by argv[0].
        print_error(parser_err.view());
        return finish(shown_on(STDOUT_FILENO, parser_out.view()), program_name, *exit_status);
    }
    auto cwd = current_directory();
    if (!cwd) {
        print_error("Failed to determine the current working directory: " + cwd.error().message() + "\n");
        return 1;
    }
    // A child that exits before reading its input must surface as a write error, not end this process. The
    // disposition we were given comes back before the output is written, so a reader that goes away ends us
    // quietly as it ends other programs.
    const auto given_sigpipe = std::signal(SIGPIPE, SIG_IGN);
    auto output = dispatch_command(std::get<Cli>(parsed).command, program_name, *cwd);
    if (given_sigpipe != SIG_ERR) {
        std::signal(SIGPIPE, given_sigpipe);
    }
    if (!output) {
        print_error(output.error().message() + "\n");
        return 1;
    }
    return print_output(*output, program_name);
}

} // namespace

std::string exception_message(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc &) {
        return "Out of memory";
    } catch (const std::exception &e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

int run_main(int argc, char **argv)
{
    keep_freed_memory();
    // The one place that catches: whatever a command throws (memory running out while reading a huge file)
    // ends in one line and exit status 1, with every destructor run on the way out.
    try {
        return run(argc, argv);
    } catch (...) {
        print_error(exception_message(std::current_exception()) + "\n");
        return 1;
    }
}

} // namespace vrw
