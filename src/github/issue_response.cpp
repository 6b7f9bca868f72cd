#include "github/issue_response.hpp"

#include "platform/json.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

namespace vrw::github {

namespace {

constexpr std::string_view k_url_field = "html_url";

// The reader marks every integer of zero or more as unsigned, so a negative one or any number with a
// fraction or an exponent is not a count.
std::optional<std::uint64_t> count_of(const json::Value &value)
{
    if (!value.is_number_unsigned()) {
        return std::nullopt;
    }
    return value.get<std::uint64_t>();
}

Status take(IssueLinkFields &fields, std::string_view key, const json::Value &value)
{
    return fields.take(key, count_of(value), value.get_ptr<const std::string *>());
}

Result<IssueLink> from_array(const json::Value &array)
{
    if (array.size() != 3) {
        return fail("an issue reply array must hold exactly 3 elements");
    }
    IssueLinkFields fields(k_url_field);
    const std::string_view keys[] = {"id", "number", k_url_field};
    for (std::size_t i = 0; i < 3; ++i) {
        VRW_TRY(take(fields, keys[i], array[i]));
    }
    return std::move(fields).finish();
}

// Repeated members never get here: the JSON reader refuses an object that repeats a key.
Result<IssueLink> from_object(const json::Value &object)
{
    IssueLinkFields fields(k_url_field);
    for (const auto &[key, member] : object.items()) {
        VRW_TRY(take(fields, key, member));
    }
    return std::move(fields).finish();
}

Result<IssueLink> from_value(const json::Value &value)
{
    if (value.is_object()) {
        return from_object(value);
    }
    if (value.is_array()) {
        return from_array(value);
    }
    return fail("an issue reply must be an object or an array");
}

} // namespace

Result<IssueLink> deserialize_issue_response(std::string_view text)
{
    auto value = json::parse(text);
    VRW_TRY(value);
    return from_value(*value);
}

Result<std::vector<IssueLink>> deserialize_issue_response_list(std::string_view text)
{
    auto value = json::parse(text);
    VRW_TRY(value);
    if (!value->is_array()) {
        return fail("a listing reply must be an array");
    }
    std::vector<IssueLink> links;
    links.reserve(value->size());
    for (const json::Value &element : *value) {
        auto link = from_value(element);
        VRW_TRY(link);
        links.push_back(std::move(*link));
    }
    return links;
}

} // namespace vrw::github
