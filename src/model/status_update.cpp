#include "model/status_update.hpp"

#include "platform/atomic_file.hpp"
#include "platform/error_context.hpp"
#include "platform/file_lock.hpp"
#include "platform/work_tree.hpp"

#include <utility>

namespace vrw::model {

namespace {

// The status file reached by the walk of the work tree, opened once and locked through that descriptor: what
// is read, checked and replaced is that file in that folder, never looked up by name again.
Result<FileToReplace> lock_status_file(const WorkTree &tree, const fs::path &path)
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
        auto file = context::failed_to_read(open_file_to_replace(std::move(*entry)), path);
        VRW_TRY(file);
        auto locked = context::failed_to_read(lock_open_entry(file->entry, file->file), path);
        VRW_TRY(locked);
        if (*locked) {
            return file;
        }
    }
}

} // namespace

Result<StatusDocument> update_status_file(const WorkTree &tree, const fs::path &path,
                                          const StatusChange &change)
{
    // Locked until the new file has been renamed into place; a writer waiting on the old file then finds the
    // name moved on and locks the new one.
    auto file = lock_status_file(tree, path);
    VRW_TRY(file);
    auto text = context::failed_to_read(read_open_text_file(file->file), path);
    VRW_TRY(text);
    auto document = parse_status_text(*text, path);
    VRW_TRY(document);
    VRW_TRY(change(*document));
    auto rendered = render_status_file(*document);
    VRW_TRY(rendered);
    VRW_TRY(context::failed_to_write(replace_open_file(*file, *rendered), path));
    return document;
}

Status check_status_file_writable(const WorkTree &tree, const fs::path &path)
{
    auto entry = context::failed_to_write(tree.open_entry(path, AtLast::follow), path);
    VRW_TRY(entry);
    return context::failed_to_write(check_writable(*entry), path);
}

} // namespace vrw::model
