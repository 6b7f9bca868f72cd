#include "commands/hooks.hpp"

#include "model/templates.hpp"
#include "platform/atomic_file.hpp"
#include "platform/error_context.hpp"
#include "platform/fd.hpp"
#include "platform/git.hpp"
#include "platform/unicode.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <random>
#include <string>

namespace vrw::commands {

namespace {

constexpr context::PathMessage failed_to_run_git{"Failed to run git from "};

constexpr std::string_view k_pre_commit = "pre-commit";
constexpr std::string_view k_pre_push = "pre-push";

// The hook's execute bits, one for each class that may read it: an overwritten file keeps its owner's choice
// of who may see it, and becomes runnable by the same.
Status make_executable(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return fail(Error::from_errno(errno));
    }
    const mode_t exec = (st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH)) >> 2;
    if ((st.st_mode & exec) != exec && ::fchmod(fd, (st.st_mode & 07777) | exec) != 0) {
        return fail(Error::from_errno(errno));
    }
    return {};
}

// `make_executable` of the regular file `name` in `folder`, opened without following a link.
Status make_executable_at(const Fd &folder, const std::string &name)
{
    const Fd file(::openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.is_open()) {
        return fail(Error::from_errno(errno));
    }
    return make_executable(file.get());
}

// A name for a new hook file beside `name` that no other writer picks: hidden, the process id and random hex
// digits.
std::string temporary_name(const std::string &name)
{
    static std::mt19937_64 random{std::random_device{}()};
    constexpr char k_hex[] = "0123456789abcdef";
    std::string result = "." + name + "." + std::to_string(::getpid()) + ".";
    std::uint64_t bits = random();
    for (int i = 0; i < 12; ++i, bits >>= 4) {
        result += k_hex[bits & 0xF];
    }
    return result;
}

// Puts a new executable file holding `text` at `name` in `folder`, in the place of the symbolic link there:
// the file is created under a temporary name beside it (exclusively, never through a link), flushed and
// renamed over the link. The link goes and its target is never opened; a failure leaves the link as it was.
Status replace_link(const Fd &folder, const std::string &name, std::string_view text)
{
    constexpr int k_attempts = 16;
    for (int attempt = 0; attempt < k_attempts; ++attempt) {
        const std::string temporary = temporary_name(name);
        Fd file(::openat(folder.get(), temporary.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0755));
        if (!file.is_open()) {
            if (errno == EEXIST) {
                continue;
            }
            return fail(Error::from_errno(errno));
        }
        Status status = write_all(file.get(), text);
        if (status) {
            status = make_executable(file.get());
        }
        if (status && ::fsync(file.get()) != 0) {
            status = fail(Error::from_errno(errno));
        }
        if (status) {
            status = file.close();
        }
        if (status && ::renameat(folder.get(), temporary.c_str(), folder.get(), name.c_str()) != 0) {
            status = fail(Error::from_errno(errno));
        }
        if (!status) {
            ::unlinkat(folder.get(), temporary.c_str(), 0);
            return status;
        }
        ::fsync(folder.get()); // a failure here loses nothing that reads back
        return {};
    }
    return fail(Error::from_errno(EEXIST));
}

Result<fs::path> locate_hooks_folder(const fs::path &root, std::string_view git_program)
{
    auto run = failed_to_run_git(run_git(root, {"rev-parse", "--git-path", "hooks"}, git_program), root);
    VRW_TRY(run);
    if (!run->success()) {
        return fail("Failed to locate the git hooks directory: " + output_text(run->err));
    }
    if (!unicode::is_valid_utf8(run->out)) {
        return fail("Git returned a non-UTF-8 hooks path.");
    }
    const fs::path answer(output_text(run->out));
    return answer.is_absolute() ? answer : root / answer;
}

} // namespace

Result<HookInstallResult> write_hook(const fs::path &path, std::string_view text, ExistingHook existing)
{
    const fs::path parent = path.parent_path();
    if (path.has_parent_path()) {
        VRW_TRY(context::failed_to_create(make_directories(parent), parent));
    }
    // The folder is the one git names, links on the way followed as git follows them; the hook's own place is
    // looked at without following a link.
    auto folder = context::failed_to_write(open_directory(parent.empty() ? fs::path(".") : parent), path);
    VRW_TRY(folder);
    const std::string name = path.filename().native();
    struct stat st {};
    const bool found = ::fstatat(folder->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    // A link may lead to a script that other repositories share, or to nothing yet: it always differs from
    // our hook, and with `overwrite` the link itself is replaced.
    const bool link = found && S_ISLNK(st.st_mode);
    if (found && !link) {
        auto current = context::failed_to_read(read_text_file_at(*folder, name), path);
        VRW_TRY(current);
        if (*current == text) {
            return HookInstallResult{path, false};
        }
    }
    if (found && existing == ExistingHook::keep) {
        return fail("Hook already exists and differs: " + display_path(path) +
                    ". Re-run with `--force` to overwrite it.");
    }
    if (link) {
        VRW_TRY(context::failed_to_write(replace_link(*folder, name, text), path));
        return HookInstallResult{path, true};
    }
    // Replaced whole, so that a failure or a kill never leaves a half-written hook that breaks every commit.
    auto written = context::failed_to_write(replace_file(path, text, fs::perms(0755)), path);
    if (written) {
        // A file that existed keeps its mode through the rewrite; git ignores a hook it cannot execute.
        written = context::failed_to_write(make_executable_at(*folder, name), path);
    }
    VRW_TRY(written);
    return HookInstallResult{path, true};
}

Result<std::vector<HookInstallResult>> install_hooks(const fs::path &root, ExistingHook existing)
{
    return install_hooks(root, existing, k_git_program);
}

Result<std::vector<HookInstallResult>> install_hooks(const fs::path &root, ExistingHook existing,
                                                     std::string_view git_program)
{
    auto folder = locate_hooks_folder(root, git_program);
    VRW_TRY(folder);
    VRW_TRY(context::failed_to_create(make_directories(*folder), *folder));
    std::vector<HookInstallResult> results;
    for (const std::string_view name : {k_pre_commit, k_pre_push}) {
        auto result =
            write_hook(*folder / name, model::templates::get("hooks/" + std::string(name)), existing);
        VRW_TRY(result);
        results.push_back(std::move(*result));
    }
    return results;
}

Result<CommandOutput> run_hooks_install(const fs::path &root, ExistingHook existing)
{
    auto results = install_hooks(root, existing);
    VRW_TRY(results);
    CommandOutput lines{"Installed Varnel Workflow git hooks."};
    for (const HookInstallResult &hook : *results) {
        lines.push_back("- " + display_path(hook.path) + " (" +
                        (hook.installed ? "installed" : "already current") + ")");
    }
    lines.push_back(
        "These hooks refresh `updated` metadata on commit and remind you to review status before pushing.");
    return lines;
}

Result<CommandOutput> run_hooks(const CommandPlace &place, const HooksArgs &args)
{
    return run_hooks_install(place.root, args.install.force ? ExistingHook::overwrite : ExistingHook::keep);
}

} // namespace vrw::commands
