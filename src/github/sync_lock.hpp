#pragma once

// One `github sync` at a time in a work tree. Two at once would each create the issues of items the other has
// not linked yet, and each would store its own links over the other's: every such item would end with one
// issue linked and one left behind.

#include "platform/error.hpp"
#include "platform/file_lock.hpp"
#include "platform/filesystem.hpp"

#include <string_view>

namespace vrw::github {

// The lock file, in the work tree's git folder beside git's own locks: each linked work tree has its own
// folder there, as it has its own status files.
inline constexpr std::string_view k_sync_lock_file = "vrw-github-sync.lock";

// Waits until no other sync of the work tree at `root` holds the lock, then holds it until the result goes.
// Fails with "Failed to read {root/.git}" when the git folder cannot be found, and with "Failed to lock
// {path}" when the lock file cannot be made or opened there.
Result<ExclusiveLock> lock_sync(const fs::path &root);

} // namespace vrw::github
