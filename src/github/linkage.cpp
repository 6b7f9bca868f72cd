/*
 * Converts the `github` linkage between its YAML value in the status frontmatter and
 * GithubLinkage. Reading walks mapping entries with tags looked through and requires text keys. It
 * feeds each link's fields to IssueLinkFields with `url` as the address name, rejects repeated
 * fields and skips unknown keys. Writing first checks that every URL and sub-issue key is valid
 * UTF-8. It then builds a mapping with all three keys present, which store_linkage puts into the
 * document's extra fields under k_linkage_key.
 */
#include "github/linkage.hpp"

#include "github/field_errors.hpp"
#include "github/messages.hpp"
#include "platform/unicode.hpp"

#include <string_view>
#include <utility>

namespace vrw::github {

namespace {

using yaml::Value;

// The value's mapping entries, tags looked through; a null reads as an empty mapping.
Result<const yaml::Mapping *> entries_of(const Value &value, std::string_view record)
{
    // The one static empty mapping lets the null case return a pointer that outlives the call;
    // being const, it is never changed.
    static const yaml::Mapping k_no_entries;
    const Value &inner = value.untagged();
    if (inner.is_null()) {
        return &k_no_entries;
    }
    if (!inner.is_mapping()) {
        return fail(std::string(record) + " must be a mapping");
    }
    return &inner.as_mapping();
}

Result<std::string> key_text(const Value &key, std::string_view record)
{
    const Value &inner = key.untagged();
    if (!inner.is_string()) {
        return fail("keys of " + std::string(record) + " must be text");
    }
    return inner.as_string();
}

Result<IssueLink> read_link(const Value &value)
{
    auto entries = entries_of(value, "an issue link");
    VRW_TRY(entries);
    IssueLinkFields fields("url");
    for (const auto &[raw_key, field_value] : **entries) {
        auto key = key_text(raw_key, "an issue link");
        VRW_TRY(key);
        const Value &inner = field_value.untagged();
        // Only an integer-kind scalar can become a count, so quoted digits or a float fail the
        // integer check; as_uint64 decides which integers fit.
        const auto count = inner.kind() == Value::Kind::integer ? inner.as_uint64() : std::nullopt;
        VRW_TRY(fields.take(*key, count, inner.is_string() ? &inner.as_string() : nullptr));
    }
    return std::move(fields).finish();
}

// `issue` and `parent_issue`: only a plain null means no link; a tagged null is read as a link and fails.
Result<std::optional<IssueLink>> read_optional_link(const Value &value)
{
    // A tagged null passes this check and reaches read_link. There entries_of turns it into an
    // empty mapping, and it then fails with "missing field `id`".
    if (value.is_null()) {
        return std::nullopt;
    }
    auto link = read_link(value);
    VRW_TRY(link);
    return std::move(*link);
}

Result<std::map<std::string, IssueLink>> read_sub_issues(const Value &value)
{
    auto entries = entries_of(value, "`sub_issues`");
    VRW_TRY(entries);
    // std::map orders sub-issues by key, so they are written back sorted whatever their order in
    // the file.
    std::map<std::string, IssueLink> links;
    for (const auto &[raw_key, link_value] : **entries) {
        auto key = key_text(raw_key, "`sub_issues`");
        VRW_TRY(key);
        auto link = read_link(link_value);
        VRW_TRY(link);
        // Two keys that differ only in their tags name the same file.
        if (!links.emplace(std::move(*key), std::move(*link)).second) {
            // emplace keeps the first entry and reports a repeat, which fails the whole read.
            return fail("duplicate sub-issue key");
        }
    }
    return links;
}

Value link_value(const IssueLink &link)
{
    return Value::mapping({
        {Value::string("id"), Value::unsigned_integer(link.id)},
        {Value::string("number"), Value::unsigned_integer(link.number)},
        {Value::string("url"), Value::string(link.url)},
    });
}

Value optional_link_value(const std::optional<IssueLink> &link)
{
    // An absent link is written as a plain YAML null, which read_optional_link reads back as no
    // link.
    return link ? link_value(*link) : Value();
}

Status check_renderable(const GithubLinkage &linkage)
{
    const auto bad_link = [](const std::optional<IssueLink> &link) {
        return link && !unicode::is_valid_utf8(link->url);
    };
    // Only text can fail to render here; `id` and `number` are integers and need no check.
    if (bad_link(linkage.issue) || bad_link(linkage.parent_issue)) {
        return fail("issue link URL is not UTF-8");
    }
    for (const auto &[file, link] : linkage.sub_issues) {
        if (!unicode::is_valid_utf8(file) || !unicode::is_valid_utf8(link.url)) {
            return fail("sub-issue key or URL is not UTF-8");
        }
    }
    return {};
}

} // namespace

Result<GithubLinkage> github_linkage_from_value(const Value &value)
{
    auto entries = entries_of(value, "the `github` linkage");
    VRW_TRY(entries);
    GithubLinkage linkage;
    // Separate flags are needed because a null `issue` leaves linkage.issue empty, so the optional
    // alone cannot show that the key was already seen.
    bool seen_issue = false;
    bool seen_parent = false;
    bool seen_sub_issues = false;
    for (const auto &[raw_key, field_value] : **entries) {
        auto key = key_text(raw_key, "the `github` linkage");
        VRW_TRY(key);
        if (*key == "issue" || *key == "parent_issue") {
            bool &seen = *key == "issue" ? seen_issue : seen_parent;
            if (seen) {
                return duplicate_field(*key);
            }
            seen = true;
            auto link = read_optional_link(field_value);
            VRW_TRY(link);
            (*key == "issue" ? linkage.issue : linkage.parent_issue) = std::move(*link);
        } else if (*key == "sub_issues") {
            if (seen_sub_issues) {
                return duplicate_field(*key);
            }
            seen_sub_issues = true;
            auto links = read_sub_issues(field_value);
            VRW_TRY(links);
            linkage.sub_issues = std::move(*links);
        }
    }
    return linkage;
}

Result<Value> linkage_to_value(const GithubLinkage &linkage)
{
    // Checking before anything is built means a bad linkage returns no partial mapping.
    VRW_TRY(context::fixed(check_renderable(linkage), k_render_github_linkage));
    yaml::Mapping sub_issues;
    sub_issues.reserve(linkage.sub_issues.size());
    for (const auto &[file, link] : linkage.sub_issues) {
        sub_issues.emplace_back(Value::string(file), link_value(link));
    }
    // All three keys are always written, with absent links as null and an empty `sub_issues` as an
    // empty mapping. That written form reads back to an equal linkage.
    return Value::mapping({
        {Value::string("issue"), optional_link_value(linkage.issue)},
        {Value::string("parent_issue"), optional_link_value(linkage.parent_issue)},
        {Value::string("sub_issues"), Value::mapping(std::move(sub_issues))},
    });
}

Status store_linkage(model::StatusDocument &document, const GithubLinkage &linkage)
{
    auto value = linkage_to_value(linkage);
    VRW_TRY(value);
    // insert_or_assign replaces any earlier linkage under the same key rather than keeping both or
    // failing.
    document.extra.insert_or_assign(std::string(k_linkage_key), std::move(*value));
    return {};
}

} // namespace vrw::github
