#include "app.hpp"

#include "cli.hpp"
#include "dispatch.hpp"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>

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

} // namespace

int run_main(int argc, char **argv)
{
    std::ios::sync_with_stdio(false);
    auto parsed = parse_cli(argc, argv, std::cout, std::cerr);
    if (const int *exit_status = std::get_if<int>(&parsed)) {
        std::cout.flush();
        return *exit_status;
    }
    auto cwd = current_directory();
    if (!cwd) {
        std::cerr << "Failed to determine the current working directory: " << cwd.error().message() << '\n';
        return 1;
    }
    // A child that exits before reading its input must surface as a write error, not end this process.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string display_name = display_name_from(argc, argv);
    auto output = dispatch_command(std::move(std::get<Cli>(parsed).command), display_name, *cwd);
    if (!output) {
        std::cerr << output.error().message() << '\n';
        return 1;
    }
    // The lines go out in pieces of about 64 KiB: one write for most outputs, and a long listing is never
    // held twice in memory, which on some machines costs more in page faults than producing it.
    constexpr std::size_t k_piece = 1 << 16;
    std::string text;
    text.reserve(k_piece);
    for (const std::string &line : *output) {
        text += line;
        text += '\n';
        if (text.size() >= k_piece) {
            std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
            text.clear();
        }
    }
    std::cout << text << std::flush;
    return 0;
}

} // namespace vrw
