/*
 * Turns a repository reference into a RepoSlug by trimming it, peeling known GitHub URL prefixes
 * and trailing ".git" off the view, and requiring exactly one '/' between two non-empty parts.
 */
#include "github/repo_slug.hpp"

#include "platform/unicode.hpp"

namespace vrw::github {

namespace {

constexpr std::string_view k_web_prefix = "https://github.com/";
constexpr std::string_view k_ssh_prefix = "git@github.com:";

void remove_prefixes(std::string_view &text, std::string_view prefix)
{
    while (text.starts_with(prefix)) {
        text.remove_prefix(prefix.size());
    }
}

} // namespace

Result<RepoSlug> parse_repo_slug(std::string_view text)
{
    std::string_view rest = unicode::trim_white_space(text);
    // The web prefix is looked for only before the SSH prefix, never again after it.
    remove_prefixes(rest, k_web_prefix);
    remove_prefixes(rest, k_ssh_prefix);
    while (rest.ends_with(".git")) {
        rest.remove_suffix(4);
    }
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == rest.size() ||
        rest.find('/', slash + 1) != std::string_view::npos) {
        return fail("GitHub repository must use owner/name format.");
    }
    return RepoSlug{std::string(rest.substr(0, slash)), std::string(rest.substr(slash + 1))};
}

} // namespace vrw::github
