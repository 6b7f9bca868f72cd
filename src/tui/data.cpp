/*
 * Builds the terminal UI's list of tracked items from the status files of workstreams and patches,
 * and reads the documents its Preview shows. `load_tracked_items` parses each status file and
 * copies its fields into a `TrackedItem`, then sorts the list by name. `load_artifact` goes
 * through `artifact_path` to one document's file and turns a read failure into text that can be
 * shown.
 */
#include "tui/data.hpp"

#include "model/status_document.hpp"
#include "platform/unicode.hpp"

#include <algorithm>

namespace vrw::tui {

Result<std::vector<TrackedItem>> load_tracked_items(const fs::path &root)
{
    std::vector<TrackedItem> items;
    // Workstreams are appended before patches, so the stable sort below keeps a workstream ahead
    // of a patch with the same name.
    for (const model::ItemKind kind : {model::ItemKind::workstream, model::ItemKind::patch}) {
        auto paths = model::list_items(root, kind);
        VRW_TRY(paths);
        for (fs::path &path : *paths) {
            const fs::path status_file = model::status_file_path(kind, path);
            // An item without a status file is skipped rather than failing the load.
            if (!path_exists(status_file)) {
                continue;
            }
            auto document = model::parse_status_file(status_file);
            VRW_TRY(document);
            std::string name = model::item_display_name(kind, path);
            items.push_back(TrackedItem{std::move(path), std::move(name), std::move(document->status),
                                        std::move(document->summary), std::move(document->updated),
                                        document->prs.value_or(std::vector<std::uint64_t>{}), kind});
        }
    }
    std::ranges::stable_sort(items, {}, &TrackedItem::name);
    return items;
}

fs::path artifact_path(const TrackedItem &item, model::ItemDocument document)
{
    // A patch has the one document, the patch file, whatever is asked for.
    const model::DocumentEntry &entry =
        item.kind == model::ItemKind::patch ? model::k_patch_document : model::document_entry(document);
    return model::document_path(item.path, entry.file);
}

std::string load_artifact(const TrackedItem &item, model::ItemDocument document)
{
    const fs::path file = artifact_path(item, document);
    auto text = read_text_file(file);
    if (text) {
        return std::move(*text);
    }
    // The whole message is trimmed, so white space at the end of the reason, such as a line feed,
    // is dropped.
    const std::string failure = "Failed to read artifact: " + text.error().message();
    return "Missing artifact: " + display_path(file) + "\n\n" +
           std::string(unicode::trim_white_space(failure));
}

} // namespace vrw::tui
