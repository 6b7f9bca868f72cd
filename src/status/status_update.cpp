#include "status/status_update.hpp"

#include "platform/file_lock.hpp"
#include "status/context.hpp"

#include <utility>

namespace vrw {

Result<StatusDocument> update_status_file(const fs::path &work_tree, const fs::path &path,
                                          const StatusChange &change)
{
    // Held until the new file has been renamed into place; a writer waiting on the old file then finds the
    // name moved on and locks the new one.
    auto lock = context::failed_to_read(ExclusiveLock::on_file(path), path);
    if (!lock) {
        return fail(std::move(lock.error()));
    }
    auto document = parse_status_file(path);
    if (!document) {
        return fail(std::move(document.error()));
    }
    if (auto changed = change(*document); !changed) {
        return fail(std::move(changed.error()));
    }
    if (auto written = write_status_file(work_tree, *document, path); !written) {
        return fail(std::move(written.error()));
    }
    return document;
}

} // namespace vrw
