#pragma once

#include "platform/error.hpp"
#include "platform/filesystem.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vrw {

// (placeholder, value) pairs, replaced in their order.
using TemplateValues = std::vector<std::pair<std::string, std::string>>;

// Creates the next numbered workstream folder from the templates; returns its path relative to the root.
Result<fs::path> create_workstream(const fs::path &root, std::string_view name);

// Creates the next numbered patch file from the template; returns its path relative to the root.
Result<fs::path> create_patch(const fs::path &root, std::string_view name);

// The template with every placeholder replaced by its value, pair by pair (a value is searched again by later
// pairs only). The one exception to verbatim insertion is the frontmatter `summary` value, which is written
// as a YAML scalar so that any title reads back as the same text.
std::string fill_template(std::string_view text, const TemplateValues &values);

// Writes `fill_template(text, values)` to `path`. Fails with "Failed to write {path}".
Status write_from_template(const fs::path &path, std::string_view text, const TemplateValues &values);

} // namespace vrw
