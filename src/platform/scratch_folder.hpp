#pragma once

// The scratch folder: the hidden folder, beside a file or folder being written, where new content is put
// together under a generated name before it is renamed into place, and the sweep that removes what writers
// that died before their rename left there. It is used only when it is a real folder: a link, file or FIFO
// planted under its name is never followed, written through or swept.

#include "platform/error.hpp"
#include "platform/fd.hpp"

#include <sys/types.h>

#include <string>
#include <string_view>

namespace vrw {

// The scratch folder's name. A folder, because every regular file in workflow/patches/ counts as a patch
// while folders there are skipped; its name holds no '-', so it never reads as a numbered item. Listings of
// items skip it by name (`is_scratch_name`). The last writer out removes it.
inline constexpr std::string_view k_scratch_folder = ".vrw_tmp";

// True for the name of the scratch folder, which listings of items, numbering and validation never show.
inline bool is_scratch_name(std::string_view name)
{
    return name == k_scratch_folder;
}

// What a scratch entry is made as.
enum class EntryKind { file, folder };

// A new entry of the scratch folder, locked (`flock`) from before anyone can find it by name until it is
// renamed or removed: the open scratch folder, the entry (a file opened for writing, a folder for reading)
// and its generated name there.
struct ScratchEntry {
    Fd scratch;
    Fd entry;
    std::string name;
};

// Creates a new, locked file or folder with a generated name (`{pid}.{n}.{12 hex digits}`) in the scratch
// folder of the folder `parent_fd`, made with `mode` (less the umask); the scratch folder is made when
// missing, and the first attempt sweeps it. Another writer may remove the empty scratch folder or, while
// sweeping, an unlocked entry at any moment; both are answered by trying again. Fails with the operating
// system's error: ELOOP or ENOTDIR when something other than a folder bears the scratch folder's name. The
// caller calls `release_scratch` once it is done, whether this failed or not.
Result<ScratchEntry> create_scratch_entry(int parent_fd, mode_t mode, EntryKind kind);

// Removes the entry `name` of the scratch folder `scratch_fd` and, when it is a folder, everything in it;
// links are removed, never followed. Used only on entries that `create_scratch_entry` made.
void remove_scratch_entry(int scratch_fd, const char *name);

// Removes the scratch folder of `parent_fd` when it is empty; fails harmlessly while another writer uses it,
// and the last one out removes it.
void release_scratch(int parent_fd);

// True when something other than a folder bears the scratch folder's name in the folder `dir_fd`: a file
// that happens to carry it (committed, say) or a planted link, which is never used, followed or removed.
bool scratch_name_taken(int dir_fd);

} // namespace vrw
