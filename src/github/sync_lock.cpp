/*
 * Finds the work tree's git folder, then waits for an exclusive lock on the sync lock file inside
 * it; a failed lock is reported with that file's path.
 */
#include "github/sync_lock.hpp"

#include "model/repository.hpp"
#include "platform/error_context.hpp"

namespace vrw::github {

Result<ExclusiveLock> lock_sync(const fs::path &root)
{
    auto git_folder = model::find_git_folder(root);
    VRW_TRY(git_folder);
    const fs::path path = *git_folder / k_sync_lock_file;
    return context::failed_to_lock(ExclusiveLock::on_lock_file(path), path);
}

} // namespace vrw::github
