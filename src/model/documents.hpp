#pragma once

// The documents of a tracked item: the files of a workstream folder, or a patch file, which is the patch's
// status file and its whole text at once. Creation, the terminal UI and issue mirroring all read them from
// this one table.

#include "platform/filesystem.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace vrw::model {

enum class ItemDocument { status, spec, ux, plan, tasks, patch };

struct DocumentEntry {
    ItemDocument document;
    std::string_view
        file; // the name inside a workstream folder; empty for a patch, whose document is the item
    std::string_view label; // the terminal UI's name for it
    bool synced;            // a planning document, mirrored as a sub-issue of the workstream's issue
};

// A workstream's documents in the one order in which they are created, shown and mirrored: the status file,
// then the planning documents. What a use leaves out is decided by the entry's fields, never by its position.
inline constexpr std::array<DocumentEntry, 5> k_workstream_documents = {{
    {ItemDocument::status, "STATUS.md", "STATUS", false},
    {ItemDocument::spec, "spec.md", "SPEC", true},
    {ItemDocument::ux, "ux.md", "UX", true},
    {ItemDocument::plan, "plan.md", "PLAN", true},
    {ItemDocument::tasks, "tasks.md", "TASKS", true},
}};

// A patch's one document: the patch file itself.
inline constexpr DocumentEntry k_patch_document = {ItemDocument::patch, {}, "PATCH", false};

// The name of a workstream's status file inside its folder.
inline constexpr std::string_view k_status_file_name = k_workstream_documents.front().file;

// The entry of `document`.
constexpr const DocumentEntry &document_entry(ItemDocument document)
{
    if (document == ItemDocument::patch) {
        return k_patch_document;
    }
    return k_workstream_documents[static_cast<std::size_t>(document)];
}

static_assert(std::ranges::all_of(k_workstream_documents,
                                  [](const DocumentEntry &entry) {
                                      return &document_entry(entry.document) == &entry;
                                  }),
              "the enumerators of a workstream's documents follow the table's order");

// Where the document whose entry names `file` lies for the item at `item`: that file inside a workstream's
// folder, or the patch file itself for a patch's document, whose entry names none.
inline fs::path document_path(const fs::path &item, std::string_view file)
{
    return file.empty() ? item : item / file;
}

// The file names of the synced documents, in the table's order; also the keys of a workstream's sub-issue
// links.
inline constexpr auto k_synced_files = [] {
    std::array<std::string_view, std::ranges::count_if(k_workstream_documents, &DocumentEntry::synced)>
        files{};
    std::size_t next = 0;
    for (const DocumentEntry &entry : k_workstream_documents) {
        if (entry.synced) {
            files[next++] = entry.file;
        }
    }
    return files;
}();

} // namespace vrw::model
