#pragma once

// One mirrored issue, as GitHub's replies and the status frontmatter both give it, and the checks that both
// readers apply to its fields.

#include "platform/error.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vrw::github {

// GitHub's internal id (sent when attaching a sub-issue), the issue's number in the repository and its web
// address.
struct IssueLink {
    std::uint64_t id = 0;
    std::uint64_t number = 0;
    std::string url;

    bool operator==(const IssueLink &) const = default;
};

// An issue link read field by field. `url_field` is the name the source gives the web address (`html_url`
// in a GitHub reply, `url` in the frontmatter); `id` and `number` are named alike everywhere.
class IssueLinkFields {
  public:
    explicit IssueLinkFields(std::string_view url_field) : m_url_field(url_field) {}

    // Takes the value of `key` when it names a field, and skips any other key. `count` is the value as an
    // integer from 0 to 2^64 - 1 and `text` the value as a string, each none (null) when it is not one. Fails
    // with "duplicate field `{key}`", "`{key}` must be an integer from 0 to 2^64 - 1" or "`{key}` must be a
    // string".
    Status take(std::string_view key, std::optional<std::uint64_t> count, const std::string *text);

    // The link, or "missing field `{name}`" naming the first of `id`, `number` and the address not taken.
    Result<IssueLink> finish() &&;

  private:
    std::string_view m_url_field;
    std::optional<std::uint64_t> m_id;
    std::optional<std::uint64_t> m_number;
    std::optional<std::string> m_url;
};

} // namespace vrw::github
