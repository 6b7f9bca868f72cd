#pragma once

// The one way a command changes an existing status file: read, change and write back as one step that no
// other writer of the program can split.

#include "model/status_document.hpp"
#include "platform/error.hpp"
#include "platform/filesystem.hpp"
#include "platform/work_tree.hpp"

#include <functional>

namespace vrw::model {

// A change to a status document. It may refuse (a status value that `check_status` rejects); nothing is
// written then.
using StatusChange = std::function<Status(StatusDocument &)>;

// Changes the status file at `path`, in the work tree `tree` (made once by the command), so that no change
// another writer made meanwhile is undone: reaches the file once by the walk of the work tree
// (`WorkTree::open_entry`, links followed only inside it), opens it once (`open_file_to_replace`) and holds
// its lock (`lock_open_entry`) while it reads it afresh through that descriptor (as `parse_status_file`
// reads), applies `change` and replaces it through the same descriptor and the folder reached
// (`replace_open_file`, as `write_status_file` writes). Returns the document as written. Fails with "Failed
// to write {path}" when the file leads out of the work tree or into `.git`, with "Failed to read {path}" when
// it cannot be opened or is not a regular file, with the reader's messages, with the change's failure, or
// with the writer's; the file is unchanged then.
Result<StatusDocument> update_status_file(const WorkTree &tree, const fs::path &path,
                                          const StatusChange &change);

// Succeeds when `update_status_file` may write the existing status file at `path`: it lies in the work tree
// `tree` and may be opened for writing (`check_writable`). Changes nothing. Fails with "Failed to write
// {path}".
Status check_status_file_writable(const WorkTree &tree, const fs::path &path);

} // namespace vrw::model
