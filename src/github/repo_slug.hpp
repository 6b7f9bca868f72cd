#pragma once

#include "platform/error.hpp"

#include <string>
#include <string_view>

namespace vrw::github {

// A GitHub repository: both texts non-empty and without '/'.
struct RepoSlug {
    std::string owner;
    std::string name;

    bool operator==(const RepoSlug &) const = default;

    // "owner/name".
    std::string text() const { return owner + "/" + name; }
};

// Reads "owner/name", also written as the repository's GitHub web URL or SSH remote, with any ".git" at the
// end: trims white space, removes the web prefix repeatedly, then the SSH prefix repeatedly, then trailing
// ".git"s, and splits at '/'. Fails with "GitHub repository must use owner/name format." unless exactly two
// non-empty parts remain.
Result<RepoSlug> parse_repo_slug(std::string_view text);

} // namespace vrw::github
