#pragma once

// The part of a GitHub REST reply about an issue that mirroring reads: the issue's link.

#include "github/issue_link.hpp"
#include "platform/error.hpp"

#include <string_view>
#include <vector>

namespace vrw::github {

// Reads one reply from its whole JSON text: an object whose `id` and `number` are integers from 0 to
// 2^64 - 1 and whose `html_url` is a string (other members skipped; the first missing field in that order is
// named), or an array of exactly those three values in that order. Fails with a description; callers attach
// their own message.
Result<IssueLink> deserialize_issue_response(std::string_view text);

// Reads a JSON array of replies, each as above, in order; the first bad element fails the whole read.
Result<std::vector<IssueLink>> deserialize_issue_response_list(std::string_view text);

} // namespace vrw::github
