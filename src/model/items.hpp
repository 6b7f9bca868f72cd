#pragma once

// Tracked items: workstream folders under workflow/workstreams and patch files under workflow/patches. Every
// operation reads the file system afresh and changes nothing.

#include "platform/error.hpp"
#include "platform/fd.hpp"
#include "platform/filesystem.hpp"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::model {

enum class ItemKind { workstream, patch };

// "workstream" or "patch".
std::string_view kind_word(ItemKind kind);
// "Workstream" or "Patch".
std::string capitalized_kind_word(ItemKind kind);
// "workstreams" or "patches", as in workflow/{folder word}/.
std::string_view folder_word(ItemKind kind);
// Digits of a zero-padded item id: 3 for workstreams, 4 for patches.
std::size_t id_width(ItemKind kind);

// "workflow": the folder at the repository root that holds every tracked file.
inline constexpr std::string_view k_workflow_folder = "workflow";

// "workflow/workstreams" or "workflow/patches": the items folder from the root.
std::string_view items_folder(ItemKind kind);
// The same below `root`: root/workflow/workstreams or root/workflow/patches.
fs::path items_folder(const fs::path &root, ItemKind kind);

// ".md": the ending of a patch file's name, which the patch's name leaves out.
inline constexpr std::string_view k_patch_extension = ".md";

// "decisions": the folder of decision records, in workflow/ and in every workstream folder, and its README.
inline constexpr std::string_view k_decisions_folder = "decisions";
inline constexpr std::string_view k_decisions_readme = "README.md";

// The item's status file: STATUS.md inside a workstream folder, or the patch file itself. The file need not
// exist.
fs::path status_file_path(ItemKind kind, const fs::path &item);

// The item's name: a workstream's folder name, or a patch's file name with every trailing ".md" removed
// (trailing separators of the path ignored); none when the path has no last component or it is not UTF-8.
std::optional<std::string> item_name(ItemKind kind, const fs::path &item);
// `item_name`, or "<unknown-workstream>" or "<unknown-patch>" where it gives none.
std::string item_display_name(ItemKind kind, const fs::path &item);
// The same for an item's name in its folder (the path's last component): a view of `name`, or of a constant.
std::string_view item_display_name_of(ItemKind kind, std::string_view name);

// The items of a kind in order: by the number before the first '-' of the name (an optional '+' and digits
// that fit in 32 bits; a name without one, or not UTF-8, after every number), then by the name's bytes (a
// name that is not UTF-8 as the empty name, such names in the folder's order). Workstream folders or regular
// patch files (symbolic links never), each the items folder joined with its name. Empty when the items folder
// does not exist. Fails with "Failed to read {folder}", "Failed to inspect {folder}" or "Failed to inspect
// {entry}" when the folder or an entry cannot be read.
Result<std::vector<fs::path>> list_items(const fs::path &root, ItemKind kind);

// The names of the items of one kind in order, as `list_item_names` gives them, with the items folder left
// open for reading the items' files by name. The names are held in one buffer, each followed by a NUL, with a
// small record per name (where it is, its number, whether it is UTF-8): a folder of many items costs no
// string per name.
class ItemNames {
  public:
    // No names, and no folder open.
    ItemNames() = default;

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }

    // The i-th name, its entry in the items folder as the file system gives it (not always UTF-8).
    std::string_view name(std::size_t i) const { return c_name(i); }
    // The same name, NUL-terminated, for calls such as openat that take a C string.
    const char *c_name(std::size_t i) const { return m_text.data() + m_entries[i].offset; }
    // `item_display_name_of` of the i-th name, without checking its UTF-8 again.
    std::string_view display_name(std::size_t i) const;
    // The i-th item's status file from the items folder, as `status_file_path` names it, into `relative`
    // (whose storage a caller that walks many items keeps).
    void status_file(std::size_t i, std::string &relative) const;

    // The items folder, open; not open when the folder does not exist.
    const Fd &folder() const { return m_folder; }

  private:
    friend Result<ItemNames> list_item_names(const fs::path &root, ItemKind kind);

    // One name: the bytes at `offset` in `m_text` up to the NUL that ends them, whose leading number
    // (`leading_item_number`; the largest value when there is none or the name is not UTF-8) orders it. The
    // listing fails rather than let the buffer pass 2 GiB: a record takes 8 bytes.
    struct Entry {
        std::uint32_t number;
        std::uint32_t offset : 31;
        std::uint32_t utf8 : 1;
    };
    static_assert(sizeof(Entry) == 8);

    ItemKind m_kind = ItemKind::workstream;
    Fd m_folder;
    std::string m_text;
    std::vector<Entry> m_entries;
};

// The names of the items that `list_items` gives, in the same order, each as its entry in the items folder
// (`items_folder`), with the same failures. Listing a large folder this way builds no path and no string per
// item, and reads the folder once.
Result<ItemNames> list_item_names(const fs::path &root, ItemKind kind);

// The one item that `reference` names: a direct hit on the folder joined with the reference (for patches also
// with its extension replaced by "md"), else the single entry whose name (patches: without trailing ".md"s)
// equals the reference or whose text before its first '-' does. Fails with "{Kind} not found: ..." or
// "{Kind} reference is ambiguous: {reference}", or with the listing failures of `list_items`.
Result<fs::path> resolve_item(const fs::path &root, std::string_view reference, ItemKind kind);

} // namespace vrw::model
