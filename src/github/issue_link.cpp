/*
 * Gathers an issue link one key at a time, rejecting repeats and wrong types as they arrive, and
 * then checks at the end that all three fields came. The GitHub reply reader and the frontmatter
 * reader both feed it; they differ only in the name given to the address field.
 */
#include "github/issue_link.hpp"

#include "github/field_errors.hpp"

#include <utility>

namespace vrw::github {

namespace {

std::string quoted(std::string_view field)
{
    return "`" + std::string(field) + "`";
}

} // namespace

Status IssueLinkFields::take(std::string_view key, std::optional<std::uint64_t> count,
                             const std::string *text)
{
    if (key == "id" || key == "number") {
        std::optional<std::uint64_t> &slot = key == "id" ? m_id : m_number;
        // A repeat is reported before its type is checked, so a second `id` holding text fails as
        // a duplicate.
        if (slot) {
            return duplicate_field(key);
        }
        if (!count) {
            return fail(quoted(key) + " must be an integer from 0 to 2^64 - 1");
        }
        slot = *count;
    } else if (key == m_url_field) {
        if (m_url) {
            return duplicate_field(key);
        }
        if (text == nullptr) {
            return fail(quoted(key) + " must be a string");
        }
        m_url = *text;
    }
    return {};
}

Result<IssueLink> IssueLinkFields::finish() &&
{
    if (!m_id) {
        return fail("missing field `id`");
    }
    if (!m_number) {
        return fail("missing field `number`");
    }
    if (!m_url) {
        return fail("missing field " + quoted(m_url_field));
    }
    return IssueLink{*m_id, *m_number, std::move(*m_url)};
}

} // namespace vrw::github
