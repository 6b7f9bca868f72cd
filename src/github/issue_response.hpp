#pragma once

// The part of a GitHub REST reply about an issue that mirroring reads.

#include "github/linkage.hpp"
#include "platform/error.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::github {

struct IssueResponse {
    std::uint64_t id = 0;
    std::uint64_t number = 0;
    std::string html_url;

    bool operator==(const IssueResponse &) const = default;

    IssueLink to_link() const { return {id, number, html_url}; }
};

// Reads one reply from its whole JSON text: an object whose `id` and `number` are integers from 0 to
// 2^64 - 1 and whose `html_url` is a string (other members skipped; the first missing field in that order is
// named), or an array of exactly those three values in that order. Fails with a description; callers attach
// their own message.
Result<IssueResponse> deserialize_issue_response(std::string_view text);

// Reads a JSON array of replies, each as above, in order; the first bad element fails the whole read.
Result<std::vector<IssueResponse>> deserialize_issue_response_list(std::string_view text);

} // namespace vrw::github
