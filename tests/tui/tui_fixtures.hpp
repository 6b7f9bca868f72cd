#pragma once

#include "platform/filesystem.hpp"
#include "test_support.hpp"
#include "tui/data.hpp"
#include "tui/state.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::tui::test {

// Status frontmatter with `status`, `summary`, `updated` and, when not empty, `prs` (a YAML flow list such
// as "[3, 10]"), followed by `body`.
std::string status_text(std::string_view status, std::string_view summary = "Summary",
                        std::string_view updated = "2024-05-01", std::string_view prs = "",
                        std::string_view body = "# Body\n");

// An item held in memory only: its path does not exist.
TrackedItem item(std::string name, std::string status, model::ItemKind kind = model::ItemKind::workstream);

// The set-up the terminal UI's tests share: a repository laid out as `vrw init` does, made when a test first
// asks for it (tests that draw or move in memory make none), and the steps that fill and load it.
class TuiTest : public ::testing::Test {
  protected:
    const fs::path &root();

    // Writes root/`relative`, creating parent folders.
    void write(const fs::path &relative, std::string_view text);
    // Writes workflow/workstreams/{name}/STATUS.md, or the patch file workflow/patches/{name}.md, with
    // `status_text(status)`.
    void add_workstream(std::string_view name, std::string_view status);
    void add_patch(std::string_view name, std::string_view status);

    // The repository's items as `load_tracked_items` gives them; a failure fails the test and gives none.
    std::vector<TrackedItem> load();
    // A fresh state holding `load()`.
    TuiState loaded();

  private:
    std::optional<vrw::test::TempRepo> m_repo;
};

} // namespace vrw::tui::test
