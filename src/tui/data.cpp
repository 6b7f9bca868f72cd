#include "tui/data.hpp"

#include "platform/unicode.hpp"
#include "status/status_document.hpp"

#include <algorithm>

namespace vrw::tui {

namespace {

std::string_view artifact_file_name(ArtifactKind kind)
{
    switch (kind) {
    case ArtifactKind::Status:
        return "STATUS.md";
    case ArtifactKind::Spec:
        return "spec.md";
    case ArtifactKind::Ux:
        return "ux.md";
    case ArtifactKind::Plan:
        return "plan.md";
    case ArtifactKind::Tasks:
        return "tasks.md";
    case ArtifactKind::Patch:
        break;
    }
    return {};
}

} // namespace

std::string_view artifact_label(ArtifactKind kind)
{
    switch (kind) {
    case ArtifactKind::Status:
        return "STATUS";
    case ArtifactKind::Spec:
        return "SPEC";
    case ArtifactKind::Ux:
        return "UX";
    case ArtifactKind::Plan:
        return "PLAN";
    case ArtifactKind::Tasks:
        return "TASKS";
    case ArtifactKind::Patch:
        break;
    }
    return "PATCH";
}

Result<std::vector<TrackedItem>> load_tracked_items(const fs::path &root)
{
    std::vector<TrackedItem> items;
    for (const ItemKind kind : {ItemKind::Workstream, ItemKind::Patch}) {
        auto paths = list_items(root, kind);
        if (!paths) {
            return fail(std::move(paths.error()));
        }
        for (fs::path &path : *paths) {
            const fs::path status_file = status_file_path(kind, path);
            if (!path_exists(status_file)) {
                continue;
            }
            auto document = parse_status_file(status_file);
            if (!document) {
                return fail(std::move(document.error()));
            }
            std::string name = item_display_name(kind, path);
            items.push_back(TrackedItem{std::move(path), std::move(name), std::move(document->status),
                                        std::move(document->summary), std::move(document->updated),
                                        document->prs.value_or(std::vector<std::uint64_t>{}), kind});
        }
    }
    std::ranges::stable_sort(items, {}, &TrackedItem::name);
    return items;
}

std::string load_artifact(const TrackedItem &item, ArtifactKind kind)
{
    const fs::path file = item.kind == ItemKind::Patch ? item.path : item.path / artifact_file_name(kind);
    auto text = read_text_file(file);
    if (text) {
        return std::move(*text);
    }
    const std::string failure = "Failed to read artifact: " + text.error().message();
    return "Missing artifact: " + display_path(file) + "\n\n" +
           std::string(unicode::trim_white_space(failure));
}

} // namespace vrw::tui
