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
    VRW_TRY(lock);
    auto document = parse_status_file(path);
    VRW_TRY(document);
    VRW_TRY(change(*document));
    VRW_TRY(write_status_file(work_tree, *document, path));
    return document;
}

} // namespace vrw
