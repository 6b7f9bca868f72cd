#pragma once

// Where files may be read for text that leaves the machine, and where files may be written: inside the
// repository's work tree once every symbolic link is followed, and never inside a `.git` folder. A clone is
// outside input: git stores a link as ordinary content, so a planning document may point at a secret
// anywhere on the machine (a credentials file, /proc/self/environ, the token in .git/config), and a file the
// program rewrites may point at one of the user's files outside the repository.

#include "platform/error.hpp"
#include "platform/filesystem.hpp"

namespace vrw {

// A repository's work tree: its root with every link followed.
class WorkTree {
  public:
    // Fails with the operating system's error when the root cannot be resolved.
    static Result<WorkTree> at(const fs::path &root);

    // True when `resolved`, an absolute path free of links (as `resolve_opened` gives it), is the root or
    // lies below it, and no component below the root is named ".git": the repository's own `.git` (a folder,
    // or the file of a linked work tree) and that of any repository nested in it. Git never checks a file
    // out under such a name, so no tracked document lives there.
    bool holds(const fs::path &resolved) const;

  private:
    explicit WorkTree(fs::path root) : m_root(std::move(root)) {}

    fs::path m_root;
};

// `path` with every link followed, checked to name the file or folder open as `fd` (opened from `path`): a
// link swapped in between the open and this check cannot pass another file off as the one opened. Fails
// with the operating system's error, or with "changed while it was opened".
Result<fs::path> resolve_opened(const fs::path &path, int fd);

// The failure of a path that leads out of the work tree (no operating-system code).
Error outside_work_tree();

} // namespace vrw
