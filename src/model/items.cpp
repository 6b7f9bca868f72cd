#include "model/items.hpp"

#include "model/documents.hpp"
#include "model/naming.hpp"
#include "platform/atomic_file.hpp"
#include "platform/error_context.hpp"
#include "platform/unicode.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

namespace vrw::model {

namespace {

constexpr std::uint32_t k_no_number = std::numeric_limits<std::uint32_t>::max();
// The most bytes that a listing reserves from its folder's size: a folder that once held very many entries
// keeps its size on some file systems.
constexpr std::uint64_t k_largest_size_hint = std::uint64_t{16} << 20;
// The most bytes of names a listing holds, so that an offset fits in the 31 bits a record gives it.
constexpr std::size_t k_largest_text = std::size_t{1} << 31;

// The items folders from the root, each a folder of `k_workflow_folder`.
constexpr std::string_view k_workstreams_folder = "workflow/workstreams";
constexpr std::string_view k_patches_folder = "workflow/patches";
constexpr bool in_workflow_folder(std::string_view folder)
{
    return folder.starts_with(k_workflow_folder) && folder[k_workflow_folder.size()] == '/';
}
static_assert(in_workflow_folder(k_workstreams_folder) && in_workflow_folder(k_patches_folder));

// `name` without every trailing ".md".
std::string_view strip_md_suffixes(std::string_view name)
{
    while (name.ends_with(k_patch_extension)) {
        name.remove_suffix(k_patch_extension.size());
    }
    return name;
}

// The path's last component, trailing separators ignored ("a/b/" ends in "b"); empty when there is none.
// Works on the text: building paths for their parts costs more than listing a folder of items.
std::string last_component(const fs::path &path)
{
    std::string_view text = path.native();
    const std::size_t end = text.find_last_not_of('/');
    if (end == std::string_view::npos) {
        return {};
    }
    text = text.substr(0, end + 1);
    const std::size_t slash = text.rfind('/');
    return std::string(slash == std::string_view::npos ? text : text.substr(slash + 1));
}

// `folder / name` for a plain file name, built as text: the same path, without copying the folder's
// components for every entry.
fs::path child_path(const fs::path &folder, std::string_view name)
{
    std::string text;
    text.reserve(folder.native().size() + 1 + name.size());
    text = folder.native();
    if (!text.empty() && text.back() != '/') {
        text += '/';
    }
    text += name;
    return fs::path(std::move(text));
}

// `item_display_name_of` of a name whose UTF-8 validity is known.
std::string_view display_name_of_checked(ItemKind kind, std::string_view name, bool utf8)
{
    if (name.empty() || !utf8) {
        return kind == ItemKind::workstream ? "<unknown-workstream>" : "<unknown-patch>";
    }
    return kind == ItemKind::workstream ? name : strip_md_suffixes(name);
}

} // namespace

std::string_view kind_word(ItemKind kind)
{
    return kind == ItemKind::workstream ? "workstream" : "patch";
}

std::string capitalized_kind_word(ItemKind kind)
{
    return capitalize_word(kind_word(kind));
}

std::string_view folder_word(ItemKind kind)
{
    return items_folder(kind).substr(k_workflow_folder.size() + 1);
}

std::size_t id_width(ItemKind kind)
{
    return kind == ItemKind::workstream ? 3 : 4;
}

std::string_view items_folder(ItemKind kind)
{
    return kind == ItemKind::workstream ? k_workstreams_folder : k_patches_folder;
}

fs::path items_folder(const fs::path &root, ItemKind kind)
{
    return root / items_folder(kind);
}

fs::path status_file_path(ItemKind kind, const fs::path &item)
{
    return kind == ItemKind::workstream ? child_path(item, k_status_file_name) : item;
}

std::optional<std::string> item_name(ItemKind kind, const fs::path &item)
{
    const std::string name = last_component(item);
    if (name.empty() || !unicode::is_valid_utf8(name)) {
        return std::nullopt;
    }
    return std::string(display_name_of_checked(kind, name, true));
}

std::string item_display_name(ItemKind kind, const fs::path &item)
{
    return std::string(item_display_name_of(kind, last_component(item)));
}

std::string_view item_display_name_of(ItemKind kind, std::string_view name)
{
    return display_name_of_checked(kind, name, unicode::is_valid_utf8(name));
}

std::string_view ItemNames::display_name(std::size_t i) const
{
    return display_name_of_checked(m_kind, name(i), m_entries[i].utf8);
}

void ItemNames::status_file(std::size_t i, std::string &relative) const
{
    relative.assign(name(i));
    if (m_kind == ItemKind::workstream) {
        relative.append("/").append(k_status_file_name);
    }
}

Result<ItemNames> list_item_names(const fs::path &root, ItemKind kind)
{
    const fs::path folder = items_folder(root, kind);
    ItemNames names;
    names.m_kind = kind;
    auto opened = open_directory(folder);
    if (!opened) {
        // A folder that cannot be looked up has no items; asking only after a failed open spares a lookup.
        if (!path_exists(folder)) {
            return names;
        }
        return fail(
            context::list_failure(ListError{ListError::Stage::open, {}, std::move(opened.error())}, folder));
    }
    names.m_folder = std::move(*opened);

    // Reserved pages that are never touched cost nothing, and the folder's size is about the bytes of its
    // names or more: the buffers reserved from it seldom grow, and a large listing is not copied as they do.
    if (const std::uint64_t hint = std::min(directory_size_hint(names.m_folder), k_largest_size_hint);
        hint > 0) {
        names.m_text.reserve(hint);
        names.m_entries.reserve(hint / sizeof(ItemNames::Entry));
    }

    const fs::file_type kept =
        kind == ItemKind::workstream ? fs::file_type::directory : fs::file_type::regular;
    bool too_large = false;
    auto visited = visit_open_directory(names.m_folder, [&](std::string_view name, fs::file_type type) {
        if (type != kept || is_scratch_name(name) || too_large) {
            return;
        }
        const std::size_t offset = names.m_text.size();
        if (name.size() + 1 > k_largest_text - offset) {
            too_large = true;
            return;
        }
        const bool utf8 = unicode::is_valid_utf8(name);
        names.m_text.append(name.data(), name.size() + 1); // with the NUL that ends the name
        names.m_entries.push_back(
            ItemNames::Entry{utf8 ? leading_item_number(name).value_or(k_no_number) : k_no_number,
                             static_cast<std::uint32_t>(offset), utf8});
    });
    if (!visited) {
        return fail(context::list_failure(std::move(visited.error()), folder));
    }
    if (too_large) {
        return fail(context::list_failure(
            ListError{ListError::Stage::next_entry, {}, Error::from_errno(EOVERFLOW)}, folder));
    }

    // The order of `list_items`, each number found once while listing rather than once per comparison, and a
    // name that is not UTF-8 compared as the empty name. Such names tie; they keep the folder's order, which
    // their offsets follow. A name holds no NUL, so `strcmp` (which compares bytes as
    // unsigned, a proper prefix first) orders names as their bytes do.
    const char *text = names.m_text.data();
    std::sort(names.m_entries.begin(), names.m_entries.end(),
              [text](const ItemNames::Entry &a, const ItemNames::Entry &b) {
                  if (a.number != b.number) {
                      return a.number < b.number;
                  }
                  const int order = std::strcmp(a.utf8 ? text + a.offset : "", b.utf8 ? text + b.offset : "");
                  if (order != 0) {
                      return order < 0;
                  }
                  return a.offset < b.offset;
              });
    return names;
}

Result<std::vector<fs::path>> list_items(const fs::path &root, ItemKind kind)
{
    auto names = list_item_names(root, kind);
    VRW_TRY(names);
    const fs::path folder = items_folder(root, kind);
    std::vector<fs::path> paths;
    paths.reserve(names->size());
    for (std::size_t i = 0; i < names->size(); ++i) {
        paths.push_back(child_path(folder, names->name(i)));
    }
    return paths;
}

Result<fs::path> resolve_item(const fs::path &root, std::string_view reference, ItemKind kind)
{
    const fs::path folder = items_folder(root, kind);
    const auto not_found = [&] {
        return fail(capitalized_kind_word(kind) + " not found: " + std::string(reference) +
                    ". Use the numeric id or full name from " + std::string(items_folder(kind)) + "/.");
    };
    if (!path_exists(folder)) {
        return not_found();
    }

    // The reference joins the folder as a relative path even when it is written as an absolute one.
    fs::path candidate = folder / fs::path(reference).relative_path();
    if (kind == ItemKind::workstream) {
        if (is_dir(candidate)) {
            return candidate;
        }
    } else {
        if (is_file(candidate)) {
            return candidate;
        }
        const fs::path name = candidate.filename();
        if (!name.empty() && name != "." && name != "..") {
            candidate.replace_extension(k_patch_extension);
            if (is_file(candidate)) {
                return candidate;
            }
        }
    }

    auto entries = list_directory(folder);
    if (!entries) {
        return fail(context::list_failure(std::move(entries.error()), folder));
    }
    std::vector<fs::path> matches;
    for (const DirEntry &entry : *entries) {
        if ((entry.type != fs::file_type::directory && entry.type != fs::file_type::regular) ||
            is_scratch_name(entry.name)) {
            continue;
        }
        const std::string name = unicode::lossy_utf8(entry.name);
        const std::string_view compared =
            kind == ItemKind::patch ? strip_md_suffixes(name) : std::string_view(name);
        const std::size_t dash = name.find('-');
        if (compared == reference ||
            (dash != std::string::npos && std::string_view(name).substr(0, dash) == reference)) {
            matches.push_back(folder / entry.name);
        }
    }
    if (matches.empty()) {
        return not_found();
    }
    if (matches.size() > 1) {
        return fail(capitalized_kind_word(kind) + " reference is ambiguous: " + std::string(reference));
    }
    return std::move(matches.front());
}

} // namespace vrw::model
