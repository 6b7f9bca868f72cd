#pragma once

// The context messages of mirroring, made with the general helpers of `platform/error_context.hpp`.

#include "platform/error_context.hpp"

#include <string_view>

namespace vrw::github {

// "Invalid {path}": a settings file that is not a valid GitHub config.
inline constexpr context::PathMessage invalid{"Invalid "};

// "Failed to write request body to `{program}`.": `gh` did not take the whole request.
inline constexpr context::QuotedMessage failed_to_write_request_body{"Failed to write request body to "};
// "Failed to parse GitHub API response for `{endpoint}`."
inline constexpr context::QuotedMessage failed_to_parse_github_response{
    "Failed to parse GitHub API response for "};

// Messages without an argument, attached with `context::fixed`.
inline constexpr std::string_view k_render_github_config = "Failed to render GitHub config";
inline constexpr std::string_view k_render_github_linkage = "Failed to render GitHub linkage";
inline constexpr std::string_view k_parse_github_linkage = "Failed to parse `github` linkage metadata.";
inline constexpr std::string_view k_parse_github_event = "Failed to parse GitHub event payload";

} // namespace vrw::github
