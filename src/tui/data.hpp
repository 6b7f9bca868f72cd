#pragma once

// The terminal UI's data: the tracked items it lists and the documents ("artifacts") its Preview shows.

#include "model/documents.hpp"
#include "model/items.hpp"
#include "platform/error.hpp"
#include "platform/filesystem.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::tui {

// One workstream or patch as the UI shows it, copied out of its status document when the list is loaded.
struct TrackedItem {
    fs::path path;    // the workstream folder or the patch file, as `list_items` gave it
    std::string name; // `item_display_name`
    std::string status;
    std::string summary;
    std::string updated;
    std::vector<std::uint64_t> prs; // empty when the frontmatter has no `prs`
    model::ItemKind kind = model::ItemKind::workstream;
};

// Every workstream, then every patch, whose status file exists, read into items and sorted by name (byte
// order, stable, so equal names keep workstreams first). An item whose status file cannot be found is left
// out; the first failure to list a folder or to read a status file fails the whole load with its own message.
Result<std::vector<TrackedItem>> load_tracked_items(const fs::path &root);

// The file of one document of `item`: a patch's own file, or the workstream folder's file for `document`.
fs::path artifact_path(const TrackedItem &item, model::ItemDocument document);

// The text of `artifact_path(item, document)`. Never fails: a file that cannot be read as UTF-8 gives
// "Missing artifact: {path}", a blank line and "Failed to read artifact: {reason}".
std::string load_artifact(const TrackedItem &item, model::ItemDocument document);

} // namespace vrw::tui
