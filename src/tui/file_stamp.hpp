#pragma once

// What tells one state of a file from another without reading it.

#include "platform/filesystem.hpp"

#include <cstdint>
#include <optional>

namespace vrw::tui {

// A file's identity (device and inode), size and modification and status-change times, in nanoseconds. A
// write changes the size or the times, and a file put in the place of another has another identity, so an
// equal stamp means the same bytes, unless the file was changed again within the same tick of the file
// system's clock (see `is_settled`).
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;

    bool operator==(const FileStamp &) const = default;
};

// The stamp of the file at `path`, symbolic links followed; none when it cannot be examined.
std::optional<FileStamp> file_stamp(const fs::path &path);

// Whether a later write must show in the stamp: the file was last modified, by the system clock, longer ago
// than the coarsest tick with which a common file system keeps its times. A second write within the tick of
// the first leaves the size and times as they were, so a stamp that is not settled (a file just written, or
// one dated in the future) does not tell that the bytes are the same.
bool is_settled(const FileStamp &stamp);

} // namespace vrw::tui
