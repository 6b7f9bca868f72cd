/*
 * Holds the fixtures tests build on. TempDir makes a unique canonical folder and removes it after
 * a passing test. TempRepo marks that folder as a repository root with a `.git` folder and can
 * scaffold `workflow/`. The free helpers write, read, snapshot and flatten command results into
 * text, so a test can set up files, run the code under test, then compare.
 */
#include "test_support.hpp"

#include "model/repository.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>

namespace vrw::test {

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "vrw-test-XXXXXX").string();
    // mkdtemp fills in the trailing XXXXXX inside the buffer itself, so `pattern` then names the
    // folder it created; on failure there is nothing to clean up.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    // Canonical, so that paths compare equal to what the code under test derives from it.
    m_path = fs::canonical(pattern);
}

TempDir::~TempDir()
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    // There is no test info outside a running test; a failed test keeps its folder so its files
    // can be looked at.
    if (info != nullptr && info->result()->Failed()) {
        std::cerr << "kept test folder: " << m_path << '\n';
        return;
    }
    std::error_code ec;
    // Owner permissions are first restored on the root so that removal can enter it even if a test
    // made it unreadable; errors are ignored so the destructor cannot throw.
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_path, ec);
}

TempRepo::TempRepo()
{
    // path() is already set here, because the TempDir constructor has run.
    fs::create_directory(path() / ".git");
}

void TempRepo::init() const
{
    if (!model::scaffold_workflow(path())) {
        throw std::runtime_error("scaffold_workflow failed");
    }
}

commands::CommandPlace place(const fs::path &root, const fs::path &cwd)
{
    return commands::CommandPlace{cwd.empty() ? root : cwd, "vrw", root};
}

std::string lines_or_error(const Result<CommandOutput> &result)
{
    if (!result) {
        return "error: " + result.error().message();
    }
    std::string text;
    for (const std::string_view line : *result) {
        text.append(line).append("\n");
    }
    return text;
}

Status write_file(const fs::path &path, std::string_view bytes)
{
    // Without O_NOFOLLOW a link at `path` is followed, and O_TRUNC empties an existing file in
    // place instead of replacing it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return fail(Error::from_errno(errno));
    }
    // `owner` closes the descriptor on VRW_TRY's early return; on success close's own result is
    // returned, so a failing close is reported.
    Fd owner(fd);
    VRW_TRY(write_all(fd, bytes));
    return owner.close();
}

void write(const fs::path &root, const fs::path &relative, std::string_view text)
{
    fs::create_directories((root / relative).parent_path());
    if (!write_file(root / relative, text)) {
        throw std::runtime_error("write failed: " + (root / relative).string());
    }
}

std::string read(const fs::path &root, const fs::path &relative)
{
    auto text = read_file(root / relative);
    return text ? *text : std::string();
}

std::map<std::string, std::string> snapshot(const fs::path &folder)
{
    std::map<std::string, std::string> entries;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path relative = it->path().lexically_relative(folder);
        // Checked first because is_regular_file follows a link, which would read its target's
        // content.
        if (it->is_symlink()) {
            entries[relative.string()] = "-> " + fs::read_symlink(it->path()).string();
        } else if (it->is_regular_file()) {
            entries[relative.string()] = test::read(folder, relative);
        } else {
            entries[relative.string()] = it->is_directory() ? "<dir>" : "<other>";
        }
    }
    return entries;
}

} // namespace vrw::test
