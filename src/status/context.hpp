#pragma once

// The catalogue of context messages: each attaches one fixed text, naming the file, folder, program or
// endpoint involved, to a failed file-system, process, JSON or YAML operation, given as its `Error` or as a
// failed result. A success passes through untouched.

#include "platform/error.hpp"
#include "platform/filesystem.hpp"

#include <string>
#include <string_view>

namespace vrw::context {

#define VRW_PATH_CONTEXT(name, prefix)                                                                       \
    inline Error name(Error cause, const fs::path &path)                                                     \
    {                                                                                                        \
        return Error(std::string(prefix) + display_path(path), std::move(cause));                            \
    }                                                                                                        \
    template <class T> Result<T> name(Result<T> result, const fs::path &path)                                \
    {                                                                                                        \
        return with_context(std::move(result), [&] { return std::string(prefix) + display_path(path); });    \
    }

VRW_PATH_CONTEXT(failed_to_read, "Failed to read ")
VRW_PATH_CONTEXT(failed_to_write, "Failed to write ")
VRW_PATH_CONTEXT(failed_to_create, "Failed to create ")
VRW_PATH_CONTEXT(failed_to_inspect, "Failed to inspect ")
VRW_PATH_CONTEXT(failed_to_lock, "Failed to lock ")
VRW_PATH_CONTEXT(failed_to_inspect_file_type, "Failed to inspect file type for ")
VRW_PATH_CONTEXT(invalid_frontmatter, "Invalid frontmatter in ")
VRW_PATH_CONTEXT(invalid_yaml, "Invalid YAML in ")
VRW_PATH_CONTEXT(invalid, "Invalid ")
VRW_PATH_CONTEXT(invalid_json, "Invalid JSON in ")
VRW_PATH_CONTEXT(failed_to_run_git, "Failed to run git from ")
VRW_PATH_CONTEXT(failed_to_read_git_remotes, "Failed to read git remotes from ")
VRW_PATH_CONTEXT(failed_to_run_git_diff, "Failed to run git diff from ")
VRW_PATH_CONTEXT(failed_to_run_git_diff_tree, "Failed to run git diff-tree from ")
VRW_PATH_CONTEXT(failed_to_inspect_git_history, "Failed to inspect git history in ")
#undef VRW_PATH_CONTEXT

// Contexts that name a program or an endpoint put it in backticks and end with a full stop.
#define VRW_QUOTED_CONTEXT(name, prefix)                                                                     \
    inline Error name(Error cause, std::string_view what)                                                    \
    {                                                                                                        \
        return Error(std::string(prefix) + "`" + std::string(what) + "`.", std::move(cause));                \
    }                                                                                                        \
    template <class T> Result<T> name(Result<T> result, std::string_view what)                               \
    {                                                                                                        \
        return with_context(std::move(result),                                                               \
                            [&] { return std::string(prefix) + "`" + std::string(what) + "`."; });           \
    }

VRW_QUOTED_CONTEXT(failed_to_spawn, "Failed to spawn ")
VRW_QUOTED_CONTEXT(failed_to_write_request_body, "Failed to write request body to ")
VRW_QUOTED_CONTEXT(failed_to_wait, "Failed to wait for ")
VRW_QUOTED_CONTEXT(failed_to_parse_github_response, "Failed to parse GitHub API response for ")
#undef VRW_QUOTED_CONTEXT

// A failed folder listing as "Failed to read {folder}" (the folder could not be opened), "Failed to inspect
// {folder}" (its next entry could not be read) or `entry_type_prefix` and the entry's path (the entry's type
// could not be read).
inline Error list_failure(ListError error, const fs::path &folder,
                          std::string_view entry_type_prefix = "Failed to inspect ")
{
    switch (error.stage) {
    case ListError::Stage::open:
        return Error("Failed to read " + display_path(folder), std::move(error.cause));
    case ListError::Stage::next_entry:
        return Error("Failed to inspect " + display_path(folder), std::move(error.cause));
    case ListError::Stage::entry_type:
        break;
    }
    return Error(std::string(entry_type_prefix) + display_path(folder / error.entry), std::move(error.cause));
}

// Fixed context messages, without an argument.
template <class T> Result<T> fixed(Result<T> result, std::string_view message)
{
    return with_context(std::move(result), [&] { return std::string(message); });
}

inline constexpr std::string_view k_render_status_frontmatter = "Failed to render status frontmatter";
inline constexpr std::string_view k_render_github_config = "Failed to render GitHub config";
inline constexpr std::string_view k_render_github_linkage = "Failed to render GitHub linkage";
inline constexpr std::string_view k_parse_github_linkage = "Failed to parse `github` linkage metadata.";
inline constexpr std::string_view k_parse_github_event = "Failed to parse GitHub event payload";
inline constexpr std::string_view k_enable_raw_mode = "Failed to enable raw terminal mode";
inline constexpr std::string_view k_enter_alternate_screen = "Failed to enter alternate screen";
inline constexpr std::string_view k_initialize_terminal = "Failed to initialize terminal";
inline constexpr std::string_view k_disable_raw_mode = "Failed to disable raw terminal mode";
inline constexpr std::string_view k_leave_alternate_screen = "Failed to leave alternate screen";
inline constexpr std::string_view k_restore_cursor = "Failed to restore cursor";

} // namespace vrw::context
