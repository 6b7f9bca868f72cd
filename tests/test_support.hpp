#pragma once

#include "command_output.hpp"
#include "commands/place.hpp"
#include "platform/filesystem.hpp"

#include <map>
#include <string>
#include <string_view>

namespace vrw::test {

// A fresh temporary folder for one test, removed afterwards unless the test failed (then its path is
// printed).
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const fs::path &path() const { return m_path; }

  private:
    fs::path m_path;
};

// A temporary folder that counts as a repository root (it holds a `.git` folder).
class TempRepo : public TempDir {
  public:
    TempRepo();
    // Lays out `workflow/` as `vrw init` does.
    void init() const;
};

// Where a handler runs when the dispatcher has found `root` from the current directory `cwd` (by default the
// root itself), with the program named "vrw". An empty `root` with a `cwd` is the place of a command that
// looks for the root itself.
commands::CommandPlace place(const fs::path &root, const fs::path &cwd = {});

// A command's lines, each followed by "\n", or "error: " and its message: one text to compare in a test.
std::string lines_or_error(const Result<CommandOutput> &result);

// Creates or truncates the file at `path` (new: mode 0644 less the umask) and writes `bytes` to it in place,
// following links: the plain writer that tests use to set up files, not the program's atomic one.
Status write_file(const fs::path &path, std::string_view bytes);
// Writes `text` to root/`relative`, creating parent folders.
void write(const fs::path &root, const fs::path &relative, std::string_view text);
// Reads root/`relative` whole; empty when it cannot be read.
std::string read(const fs::path &root, const fs::path &relative);
// Every entry below `folder` (links not followed) with the content of each regular file and the target of
// each link: a picture to compare before and after a command. Empty when `folder` is missing.
std::map<std::string, std::string> snapshot(const fs::path &folder);

} // namespace vrw::test
