#pragma once

#include "platform/error.hpp"
#include "platform/filesystem.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vrw::model {

// (placeholder, value) pairs, replaced in their order.
using TemplateValues = std::vector<std::pair<std::string, std::string>>;

// Creates the next numbered workstream folder from the templates, whole or not at all (assembled out of sight
// and moved into place in one step); returns its path relative to the root. Concurrent creators in one
// repository get distinct numbers. Fails with "Workstream already exists: {folder}" when anything, a dangling
// link included, bears the folder's name.
Result<fs::path> create_workstream(const fs::path &root, std::string_view name);

// Creates the next numbered patch file from the template, whole or not at all; returns its path relative to
// the root. Concurrent creators get distinct numbers; "Patch already exists: {file}" when anything, a
// dangling link included, bears the file's name.
Result<fs::path> create_patch(const fs::path &root, std::string_view name);

// The template with every placeholder replaced by its value, pair by pair (a value is searched again by later
// pairs only). The one exception to verbatim insertion is the frontmatter `summary` value, which is written
// as a YAML scalar so that any title reads back as the same text.
std::string fill_template(std::string_view text, const TemplateValues &values);

// Creates `path` with `fill_template(text, values)`, whole or not at all (`create_file`): never over an
// existing entry, through a link or outside the work tree at `root`. Fails with "Failed to write {path}",
// whose cause is EEXIST when the name was taken.
Status write_from_template(const fs::path &root, const fs::path &path, std::string_view text,
                           const TemplateValues &values);

} // namespace vrw::model
