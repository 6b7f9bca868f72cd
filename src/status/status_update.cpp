#include "status/status_update.hpp"

#include "platform/atomic_file.hpp"
#include "platform/error_context.hpp"
#include "platform/file_lock.hpp"
#include "platform/work_tree.hpp"

#include <optional>
#include <utility>

namespace vrw {

namespace {

// The status file reached by the walk of the work tree, locked, with the folder and name it was reached as:
// what is read and replaced is that file in that folder, never looked up by name again.
struct LockedStatusFile {
    FolderEntry entry;
    ExclusiveLock lock;
};

Result<LockedStatusFile> lock_status_file(const WorkTree &tree, const fs::path &path)
{
    for (;;) {
        // Nothing out of the work tree is read or written. A file there fails as a plain read and write of
        // it would: a regular file as a write, anything else (a link to a device, say) as a read. Any other
        // failure to reach the file is a failure to read it.
        auto entry = tree.open_entry(path, AtLast::follow);
        if (!entry) {
            const bool outside = !entry.error().os_code();
            return fail(outside && is_file(path) ? context::failed_to_write(std::move(entry.error()), path)
                                                 : context::failed_to_read(std::move(entry.error()), path));
        }
        auto lock = context::failed_to_read(ExclusiveLock::on_entry(*entry), path);
        VRW_TRY(lock);
        if (*lock) {
            return LockedStatusFile{std::move(*entry), std::move(**lock)};
        }
    }
}

} // namespace

Result<StatusDocument> update_status_file(const fs::path &work_tree, const fs::path &path,
                                          const StatusChange &change)
{
    auto tree = context::failed_to_read(WorkTree::at(work_tree), path);
    VRW_TRY(tree);
    // Held until the new file has been renamed into place; a writer waiting on the old file then finds the
    // name moved on and locks the new one.
    auto file = lock_status_file(*tree, path);
    VRW_TRY(file);
    auto text = context::failed_to_read(read_open_text_file(file->lock.descriptor()), path);
    VRW_TRY(text);
    auto document = parse_status_text(*text, path);
    VRW_TRY(document);
    VRW_TRY(change(*document));
    auto rendered = render_status_file(*document);
    VRW_TRY(rendered);
    VRW_TRY(context::failed_to_write(replace_file_at(file->entry, *rendered), path));
    return document;
}

Status check_status_file_writable(const fs::path &work_tree, const fs::path &path)
{
    auto tree = context::failed_to_write(WorkTree::at(work_tree), path);
    VRW_TRY(tree);
    auto entry = context::failed_to_write(tree->open_entry(path, AtLast::follow), path);
    VRW_TRY(entry);
    return context::failed_to_write(check_writable(*entry), path);
}

} // namespace vrw
