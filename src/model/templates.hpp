#pragma once

#include <string_view>

namespace vrw::model::templates {

// The built-in text stored at `name` below templates/ (for example "workflow/decisions-README.md"), byte for
// byte; empty for an unknown name. The texts are embedded into the binary at build time.
std::string_view get(std::string_view name);

} // namespace vrw::model::templates
