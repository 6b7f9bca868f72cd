#pragma once

#include "platform/filesystem.hpp"
#include "tui/data.hpp"

#include <string>
#include <string_view>

namespace vrw::tui::test {

// Status frontmatter with `status`, `summary`, `updated` and, when not empty, `prs` (a YAML flow list such
// as "[3, 10]"), followed by `body`.
std::string status_text(std::string_view status, std::string_view summary = "Summary",
                        std::string_view updated = "2024-05-01", std::string_view prs = "",
                        std::string_view body = "# Body\n");

// Writes workflow/workstreams/{name}/STATUS.md, or the patch file workflow/patches/{name}.md.
void add_workstream(const fs::path &root, std::string_view name, std::string_view status);
void add_patch(const fs::path &root, std::string_view name, std::string_view status);

// An item held in memory only: its path does not exist.
TrackedItem item(std::string name, std::string status, ItemKind kind = ItemKind::workstream);

} // namespace vrw::tui::test
