#include "platform/work_tree.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace vrw {

namespace {

constexpr int k_max_links = 40; // the kernel's own limit

// The folder open as `fd` (possibly with O_PATH, which allows only work relative to it) opened again for
// reading, without a lookup by name.
Result<Fd> open_for_reading(int fd)
{
    return open_at(fd, ".", O_RDONLY | O_DIRECTORY);
}

// The names of `text`, a path or a link's target, put on `pending` so that the first comes off it first.
void push_names(std::vector<std::string> &pending, std::string_view text)
{
    const std::size_t first = pending.size();
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('/'), text.size());
        if (end > 0) {
            pending.emplace_back(text.substr(0, end));
        }
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
}

// The target of the symbolic link open as `fd` (with O_PATH | O_NOFOLLOW), read from the opened link.
Result<std::string> read_link(int fd)
{
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(fd, "", target.data(), target.size());
    if (length < 0) {
        return os_failure(errno);
    }
    if (static_cast<std::size_t>(length) == target.size()) {
        return os_failure(ENAMETOOLONG);
    }
    target.resize(static_cast<std::size_t>(length));
    return target;
}

// Where a walk stops: at the entry that bears the last name, or in the folder that the last name is.
enum class Stop { at_entry, in_folder };

// The folders one walk has opened, outermost first, and where among them the work tree's root stands.
class Walk {
  public:
    Walk(dev_t device, ino_t inode) : m_device(device), m_inode(inode) {}

    // Starts again at "/", for an absolute path or link target.
    Status restart()
    {
        m_folders.clear();
        m_root_at.reset();
        auto root = open_at(AT_FDCWD, "/", O_PATH | O_DIRECTORY);
        VRW_TRY(root);
        struct stat st {};
        if (::fstat(root->get(), &st) != 0) {
            return os_failure(errno);
        }
        enter(std::move(*root), st);
        return {};
    }

    // Steps into the folder opened as `folder`, whose status is `st`.
    void enter(Fd folder, const struct stat &st)
    {
        m_folders.push_back(std::move(folder));
        if (!m_root_at && st.st_dev == m_device && st.st_ino == m_inode) {
            m_root_at = m_folders.size() - 1;
        }
    }

    // Steps back to the folder opened before ("..", which stays at "/" there).
    void leave()
    {
        if (m_folders.size() > 1) {
            m_folders.pop_back();
        }
        if (m_root_at && *m_root_at >= m_folders.size()) {
            m_root_at.reset();
        }
    }

    // True while the walk stands in the root or in a folder it opened below it.
    bool inside() const { return m_root_at.has_value(); }
    int folder() const { return m_folders.back().get(); }

    // Where the walk ended: the folder it stands in, which must lie in the work tree, and `name` in it.
    Result<FolderEntry> end(std::string name) const
    {
        if (!inside()) {
            return fail(outside_work_tree());
        }
        auto folder = open_for_reading(this->folder());
        VRW_TRY(folder);
        return FolderEntry{std::move(*folder), std::move(name)};
    }

  private:
    dev_t m_device;
    ino_t m_inode;
    std::vector<Fd> m_folders;
    std::optional<std::size_t> m_root_at;
};

// Walks `path` as `WorkTree` describes it, from the root with the device and inode given, and stops as
// `stop` and `last` say. With `made`, a missing folder named in `path` itself is made inside the work tree
// and recorded there.
Result<FolderEntry> walk(dev_t device, ino_t inode, const fs::path &path, Stop stop, AtLast last,
                         std::vector<FolderEntry> *made)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(path.empty() ? fs::path(".") : path, ec);
    if (ec) {
        return fail(Error::from_os(ec));
    }
    Walk walk(device, inode);
    VRW_TRY(walk.restart());
    std::vector<std::string> pending; // the names still to take, the next one last
    push_names(pending, absolute.native());
    std::size_t own = pending.size(); // how many of `pending`, from the first, are names of `path` itself
    int links = 0;
    while (!pending.empty()) {
        std::string name = std::move(pending.back());
        pending.pop_back();
        const bool is_own = pending.size() < own;
        own = std::min(own, pending.size());
        const bool is_last = pending.empty();
        if (name == ".") {
            continue;
        }
        if (name == "..") {
            walk.leave();
            continue;
        }
        if (walk.inside() && WorkTree::is_git_name(name)) {
            return fail(outside_work_tree());
        }
        const bool at_entry = is_last && stop == Stop::at_entry;
        if (at_entry && last == AtLast::itself) {
            return walk.end(std::move(name));
        }
        int fd = ::openat(walk.folder(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT && made && is_own && !at_entry) {
            if (!walk.inside()) {
                return fail(outside_work_tree());
            }
            if (::mkdirat(walk.folder(), name.c_str(), 0777) == 0) {
                auto parent = open_for_reading(walk.folder());
                VRW_TRY(parent);
                made->push_back(FolderEntry{std::move(*parent), name});
            } else if (errno != EEXIST) {
                return os_failure(errno);
            }
            fd = ::openat(walk.folder(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd < 0) {
            if (errno == ENOENT && at_entry) {
                return walk.end(std::move(name));
            }
            return os_failure(errno);
        }
        Fd opened(fd);
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            return os_failure(errno);
        }
        if (S_ISLNK(st.st_mode)) {
            if (is_last && is_own && last == AtLast::itself) {
                return os_failure(ELOOP);
            }
            if (++links > k_max_links) {
                return os_failure(ELOOP);
            }
            auto target = read_link(fd);
            VRW_TRY(target);
            if (target->empty()) {
                return os_failure(ENOENT);
            }
            if (target->front() == '/') {
                VRW_TRY(walk.restart());
            }
            push_names(pending, *target);
            continue;
        }
        if (at_entry) {
            return walk.end(std::move(name));
        }
        if (!S_ISDIR(st.st_mode)) {
            return os_failure(ENOTDIR);
        }
        walk.enter(std::move(opened), st);
    }
    if (stop == Stop::at_entry) {
        return os_failure(EISDIR); // the path ends in "." or ".."
    }
    return walk.end({});
}

} // namespace

Result<WorkTree> WorkTree::at(const fs::path &root)
{
    const Fd folder(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!folder.is_open() || ::fstat(folder.get(), &st) != 0) {
        return os_failure(errno);
    }
    return WorkTree(st.st_dev, st.st_ino);
}

Result<Fd> WorkTree::open_folder(const fs::path &folder, AtLast last) const
{
    auto reached = walk(m_device, m_inode, folder, Stop::in_folder, last, nullptr);
    VRW_TRY(reached);
    return std::move(reached->folder);
}

Result<FolderEntry> WorkTree::open_entry(const fs::path &path, AtLast last) const
{
    return walk(m_device, m_inode, path, Stop::at_entry, last, nullptr);
}

Result<FileEntry> WorkTree::open_file(const fs::path &path) const
{
    auto entry = open_entry(path, AtLast::follow);
    VRW_TRY(entry);
    auto file = open_regular_file_in(entry->folder, entry->name);
    VRW_TRY(file);
    return FileEntry{std::move(*entry), std::move(*file)};
}

Result<Fd> WorkTree::make_folders(const fs::path &path, std::vector<FolderEntry> &made) const
{
    auto reached = walk(m_device, m_inode, path, Stop::in_folder, AtLast::follow, &made);
    VRW_TRY(reached);
    return std::move(reached->folder);
}

bool WorkTree::is_git_name(std::string_view name)
{
    constexpr std::string_view k_git = ".git";
    return std::ranges::equal(name, k_git,
                              [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b; });
}

Error outside_work_tree()
{
    return Error("outside the repository's work tree");
}

} // namespace vrw
