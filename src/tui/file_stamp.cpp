/*
 * Takes a `stat` snapshot of a file: its identity, size and times, with the times in nanoseconds.
 * It also judges whether the last modification is old enough that a later write would show in a
 * new stamp.
 */
#include "tui/file_stamp.hpp"

#include <sys/stat.h>

#include <chrono>

namespace vrw::tui {

namespace {

constexpr std::int64_t k_ns_per_second = 1'000'000'000;
// The step of FAT's modification times, the coarsest of the common file systems.
constexpr std::int64_t k_settle_ns = 2 * k_ns_per_second;

std::int64_t nanoseconds(const timespec &time)
{
    // For example, 3 s and 500 ns give 3000000500. An int64 holds about 292 years either side of
    // the epoch.
    return static_cast<std::int64_t>(time.tv_sec) * k_ns_per_second + time.tv_nsec;
}

} // namespace

std::optional<FileStamp> file_stamp(const fs::path &path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                     static_cast<std::int64_t>(st.st_size), nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

bool is_settled(const FileStamp &stamp)
{
    const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    // The comparison is strict, so a file modified exactly 2 s ago is not yet settled. A
    // modification time in the future is never settled.
    return stamp.modified_ns < now - k_settle_ns;
}

} // namespace vrw::tui
