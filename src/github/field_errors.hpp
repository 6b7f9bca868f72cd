#pragma once

// The failures that the readers of mirroring's records (the settings file, the links in a frontmatter,
// GitHub's replies) share, in one wording.

#include "platform/error.hpp"

#include <string>
#include <string_view>

namespace vrw::github {

// "duplicate field `{field}`".
inline std::unexpected<Error> duplicate_field(std::string_view field)
{
    return fail("duplicate field `" + std::string(field) + "`");
}

} // namespace vrw::github
