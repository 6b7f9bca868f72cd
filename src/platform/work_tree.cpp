#include "platform/work_tree.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace vrw {

namespace {

struct FreeText {
    void operator()(char *text) const { std::free(text); }
};

// `path` with every link followed, `..` and `.` resolved, as an absolute path.
Result<fs::path> real_path(const fs::path &path)
{
    const std::unique_ptr<char, FreeText> real(::realpath(path.c_str(), nullptr));
    if (!real) {
        return fail(Error::from_errno(errno));
    }
    return fs::path(real.get());
}

} // namespace

Result<WorkTree> WorkTree::at(const fs::path &root)
{
    auto real = real_path(root);
    VRW_TRY(real);
    return WorkTree(std::move(*real));
}

bool WorkTree::holds(const fs::path &resolved) const
{
    auto part = resolved.begin();
    for (const fs::path &root_part : m_root) {
        if (part == resolved.end() || *part != root_part) {
            return false;
        }
        ++part;
    }
    for (; part != resolved.end(); ++part) {
        if (part->native() == ".git") {
            return false;
        }
    }
    return true;
}

Result<fs::path> resolve_opened(const fs::path &path, int fd)
{
    auto real = real_path(path);
    VRW_TRY(real);
    struct stat by_path {};
    struct stat by_fd {};
    if (::stat(real->c_str(), &by_path) != 0 || ::fstat(fd, &by_fd) != 0) {
        return fail(Error::from_errno(errno));
    }
    if (by_path.st_dev != by_fd.st_dev || by_path.st_ino != by_fd.st_ino) {
        return fail(Error("changed while it was opened"));
    }
    return real;
}

Error outside_work_tree()
{
    return Error("outside the repository's work tree");
}

} // namespace vrw
