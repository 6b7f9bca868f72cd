#pragma once

// The one way a command changes an existing status file: read, change and write back as one step that no
// other writer of the program can split.

#include "platform/error.hpp"
#include "platform/filesystem.hpp"
#include "status/status_document.hpp"

#include <functional>

namespace vrw {

// A change to a status document. It may refuse (a status value that `check_status` rejects); nothing is
// written then.
using StatusChange = std::function<Status(StatusDocument &)>;

// Changes the status file at `path`, in the work tree at `work_tree`, so that no change another writer made
// meanwhile is undone: holds the file's lock (`ExclusiveLock`) while it reads the file afresh
// (`parse_status_file`), applies `change` and replaces the file (`write_status_file`). Returns the document
// as written. Fails with "Failed to read {path}" when the file cannot be opened or is not a regular file,
// with the reader's messages, with the change's failure, or with the writer's; the file is unchanged then.
Result<StatusDocument> update_status_file(const fs::path &work_tree, const fs::path &path,
                                          const StatusChange &change);

} // namespace vrw
