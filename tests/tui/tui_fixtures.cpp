/*
 * Builds what the terminal UI tests share: status frontmatter text, in-memory items, and a
 * repository that TuiTest creates on first use of root(). write, add_workstream and add_patch fill
 * that repository, and load or loaded read it back.
 */
#include "tui/tui_fixtures.hpp"

namespace vrw::tui::test {

std::string status_text(std::string_view status, std::string_view summary, std::string_view updated,
                        std::string_view prs, std::string_view body)
{
    std::string text = "---\nstatus: " + std::string(status) + "\nsummary: " + std::string(summary) +
                       "\nupdated: '" + std::string(updated) + "'\n";
    // With prs empty the key is left out, not written with an empty value.
    if (!prs.empty()) {
        text += "prs: " + std::string(prs) + "\n";
    }
    return text + "---\n\n" + std::string(body);
}

TrackedItem item(std::string name, std::string status, model::ItemKind kind)
{
    TrackedItem out;
    out.path = fs::path("/nonexistent") / name;
    // The path is built before name is moved from; swapping these lines would join an empty name.
    out.name = std::move(name);
    out.status = std::move(status);
    out.summary = "Summary";
    out.updated = "2024-05-01";
    out.kind = kind;
    return out;
}

const fs::path &TuiTest::root()
{
    // Created once and kept for the test, so every later call returns the same path.
    if (!m_repo) {
        m_repo.emplace().init();
    }
    return m_repo->path();
}

void TuiTest::write(const fs::path &relative, std::string_view text)
{
    vrw::test::write(root(), relative, text);
}

void TuiTest::add_workstream(std::string_view name, std::string_view status)
{
    write(fs::path("workflow/workstreams") / name / "STATUS.md", status_text(status));
}

void TuiTest::add_patch(std::string_view name, std::string_view status)
{
    write(fs::path("workflow/patches") / (std::string(name) + ".md"), status_text(status));
}

std::vector<TrackedItem> TuiTest::load()
{
    auto items = load_tracked_items(root());
    if (!items) {
        // ADD_FAILURE is not fatal: the test goes on with an empty list.
        ADD_FAILURE() << items.error().message();
        return {};
    }
    return std::move(*items);
}

TuiState TuiTest::loaded()
{
    TuiState state;
    state.items = load();
    return state;
}

} // namespace vrw::tui::test
