#include "tui/tui_fixtures.hpp"

#include "test_support.hpp"

namespace vrw::tui::test {

std::string status_text(std::string_view status, std::string_view summary, std::string_view updated,
                        std::string_view prs, std::string_view body)
{
    std::string text = "---\nstatus: " + std::string(status) + "\nsummary: " + std::string(summary) +
                       "\nupdated: '" + std::string(updated) + "'\n";
    if (!prs.empty()) {
        text += "prs: " + std::string(prs) + "\n";
    }
    return text + "---\n\n" + std::string(body);
}

void add_workstream(const fs::path &root, std::string_view name, std::string_view status)
{
    vrw::test::write(root, fs::path("workflow/workstreams") / name / "STATUS.md", status_text(status));
}

void add_patch(const fs::path &root, std::string_view name, std::string_view status)
{
    vrw::test::write(root, fs::path("workflow/patches") / (std::string(name) + ".md"), status_text(status));
}

TrackedItem item(std::string name, std::string status, ItemKind kind)
{
    TrackedItem out;
    out.path = fs::path("/nonexistent") / name;
    out.name = std::move(name);
    out.status = std::move(status);
    out.summary = "Summary";
    out.updated = "2024-05-01";
    out.kind = kind;
    return out;
}

} // namespace vrw::tui::test
