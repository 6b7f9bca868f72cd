#pragma once

// The links between a tracked item and its GitHub issues, kept in the item's status frontmatter under
// `github`.

#include "github/issue_link.hpp"
#include "model/status_document.hpp"
#include "platform/error.hpp"
#include "platform/yaml.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vrw::github {

// "github": the status frontmatter key that holds an item's linkage.
inline constexpr std::string_view k_linkage_key = "github";

// All issue links of one item. A patch uses `issue`; a workstream uses `parent_issue` and one sub-issue per
// planning document in `sub_issues`, keyed by file name. The default value is the empty linkage.
struct GithubLinkage {
    std::optional<IssueLink> issue;
    std::optional<IssueLink> parent_issue;
    std::map<std::string, IssueLink> sub_issues; // ordered by the keys' bytes

    bool operator==(const GithubLinkage &) const = default;
};

// Reads a linkage from the value of the frontmatter key `github`. Tags are looked through; a null is the
// empty linkage; unknown keys are skipped; a repeated key, a link without `id`, `number` or `url` (the first
// missing one in that order is named), an `id` or `number` that is not an integer from 0 to 2^64 - 1, or a
// `url` that is not a string fails. The error names the offending field; callers attach their own message.
Result<GithubLinkage> github_linkage_from_value(const yaml::Value &value);

// The linkage as written: a mapping of `issue`, `parent_issue` (a link mapping of `id`, `number`, `url`, or
// null) and `sub_issues` (a mapping in key order, `{}` when empty). Fails with "Failed to render GitHub
// linkage" when a text is not UTF-8, which the YAML writer could not emit.
Result<yaml::Value> linkage_to_value(const GithubLinkage &linkage);

// Replaces the document's extra entry `github` with the linkage, dropping the earlier value whole. Does not
// write the file. On failure ("Failed to render GitHub linkage") the document is unchanged.
Status store_linkage(model::StatusDocument &document, const GithubLinkage &linkage);

} // namespace vrw::github
