#include "github/issue_response.hpp"

#include "platform/json.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

namespace vrw::github {

namespace {

// The reader marks every integer of zero or more as unsigned, so a negative one or any number with a
// fraction or an exponent is refused here.
Result<std::uint64_t> read_count(const json::Value &value, std::string_view field)
{
    if (!value.is_number_unsigned()) {
        return fail("`" + std::string(field) + "` must be an integer from 0 to 2^64 - 1");
    }
    return value.get<std::uint64_t>();
}

Result<std::string> read_url(const json::Value &value)
{
    if (!value.is_string()) {
        return fail("`html_url` must be a string");
    }
    return value.get<std::string>();
}

Result<IssueResponse> from_array(const json::Value &array)
{
    if (array.size() != 3) {
        return fail("an issue reply array must hold exactly 3 elements");
    }
    auto id = read_count(array[0], "id");
    if (!id) {
        return fail(std::move(id.error()));
    }
    auto number = read_count(array[1], "number");
    if (!number) {
        return fail(std::move(number.error()));
    }
    auto url = read_url(array[2]);
    if (!url) {
        return fail(std::move(url.error()));
    }
    return IssueResponse{*id, *number, std::move(*url)};
}

// Repeated members never get here: the JSON reader refuses an object that repeats a key.
Result<IssueResponse> from_object(const json::Value &object)
{
    std::optional<std::uint64_t> id;
    std::optional<std::uint64_t> number;
    std::optional<std::string> url;
    for (const auto &[key, member] : object.items()) {
        if (key == "id" || key == "number") {
            auto count = read_count(member, key);
            if (!count) {
                return fail(std::move(count.error()));
            }
            (key == "id" ? id : number) = *count;
        } else if (key == "html_url") {
            auto text = read_url(member);
            if (!text) {
                return fail(std::move(text.error()));
            }
            url = std::move(*text);
        }
    }
    if (!id) {
        return fail("missing field `id`");
    }
    if (!number) {
        return fail("missing field `number`");
    }
    if (!url) {
        return fail("missing field `html_url`");
    }
    return IssueResponse{*id, *number, std::move(*url)};
}

Result<IssueResponse> from_value(const json::Value &value)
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

Result<IssueResponse> deserialize_issue_response(std::string_view text)
{
    auto value = json::parse(text);
    if (!value) {
        return fail(std::move(value.error()));
    }
    return from_value(*value);
}

Result<std::vector<IssueResponse>> deserialize_issue_response_list(std::string_view text)
{
    auto value = json::parse(text);
    if (!value) {
        return fail(std::move(value.error()));
    }
    if (!value->is_array()) {
        return fail("a listing reply must be an array");
    }
    std::vector<IssueResponse> responses;
    responses.reserve(value->size());
    for (const json::Value &element : *value) {
        auto response = from_value(element);
        if (!response) {
            return fail(std::move(response.error()));
        }
        responses.push_back(std::move(*response));
    }
    return responses;
}

} // namespace vrw::github
