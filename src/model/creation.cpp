#include "model/creation.hpp"

#include "model/documents.hpp"
#include "model/items.hpp"
#include "model/naming.hpp"
#include "model/templates.hpp"
#include "platform/atomic_file.hpp"
#include "platform/clock.hpp"
#include "platform/error_context.hpp"
#include "platform/file_lock.hpp"
#include "platform/yaml.hpp"

namespace vrw::model {

namespace {

constexpr std::string_view k_name_without_letters = "Name must contain at least one letter or digit.";

std::string replace_placeholders(std::string_view text, const TemplateValues &values)
{
    std::string out(text);
    for (const auto &[placeholder, value] : values) {
        std::string replaced;
        std::size_t from = 0;
        for (std::size_t at; (at = out.find(placeholder, from)) != std::string::npos;
             from = at + placeholder.size()) {
            replaced.append(out, from, at - from);
            replaced += value;
        }
        replaced.append(out, from);
        out = std::move(replaced);
    }
    return out;
}

// The items folder, made when missing (with its parents, only inside the work tree at `root`) and removed
// again if the creation fails; failure: "Failed to create {folder}".
Result<NewDirectories> ensure_items_folder(const fs::path &root, const fs::path &items)
{
    if (is_dir(items)) {
        return NewDirectories{};
    }
    return context::failed_to_create(make_new_directories(root, items), items);
}

// The place of a new numbered item: its folder (made when missing, removed again if the creation fails), the
// folder's lock, held until the item bears its number so that concurrent creators number one after another,
// and that number.
struct NumberedPlace {
    NewDirectories made;
    ExclusiveLock lock;
    std::uint32_t number;
};

Result<NumberedPlace> claim_next_number(const fs::path &root, const fs::path &items)
{
    auto made = ensure_items_folder(root, items);
    VRW_TRY(made);
    auto lock = context::failed_to_create(ExclusiveLock::on_folder(items), items);
    VRW_TRY(lock);
    auto number = next_item_number(items);
    VRW_TRY(number);
    return NumberedPlace{std::move(*made), std::move(*lock), *number};
}

} // namespace

std::string fill_template(std::string_view text, const TemplateValues &values)
{
    // The summary line of a frontmatter: its value is filled on its own and written as a YAML scalar.
    // Splitting at line boundaries gives the same result as filling the whole text, since no placeholder
    // spans a line.
    constexpr std::string_view k_summary = "\nsummary: ";
    const std::size_t frontmatter_end =
        text.starts_with("---\n") ? text.find("\n---\n", 3) : std::string_view::npos;
    const std::size_t summary = frontmatter_end == std::string_view::npos
                                    ? std::string_view::npos
                                    : text.substr(0, frontmatter_end).find(k_summary);
    if (summary == std::string_view::npos) {
        return replace_placeholders(text, values);
    }
    const std::size_t value_start = summary + k_summary.size();
    const std::size_t value_end = text.find('\n', value_start);
    return replace_placeholders(text.substr(0, value_start), values) +
           yaml::yaml_scalar_text(
               replace_placeholders(text.substr(value_start, value_end - value_start), values)) +
           replace_placeholders(text.substr(value_end), values);
}

Status write_from_template(const fs::path &root, const fs::path &path, std::string_view text,
                           const TemplateValues &values)
{
    return context::failed_to_write(create_file(root, path, fill_template(text, values)), path);
}

namespace {

// Whether a write step put the new item in place, or found its name taken by an entry made since the check.
enum class Placement { placed, name_taken };

// `written` as a placement: a failure with EEXIST means that the name was taken.
Result<Placement> placement_of(Status written)
{
    if (written) {
        return Placement::placed;
    }
    if (written.error().os_code() == std::errc::file_exists) {
        return Placement::name_taken;
    }
    return fail(std::move(written.error()));
}

// The workstream's documents and its decisions folder's README, written into the folder being assembled.
Status write_workstream_files(NewFolder &assembly, const fs::path &folder, const TemplateValues &values)
{
    const auto write = [&](const fs::path &file, std::string_view template_name) {
        const std::string text = fill_template(templates::get(template_name), values);
        return context::failed_to_write(assembly.write_file(file, text), folder / file);
    };
    for (const DocumentEntry &document : k_workstream_documents) {
        VRW_TRY(write(document.file, "workstream/" + std::string(document.file)));
    }
    return write(fs::path(k_decisions_folder) / k_decisions_readme, "workstream/decisions-README.md");
}

// A workstream's write step. It is assembled out of sight and moved into place whole: no command ever sees
// half a workstream.
Result<Placement> write_workstream(const fs::path &root, const fs::path &items, const fs::path &folder,
                                   const TemplateValues &values)
{
    auto assembly = context::failed_to_create(NewFolder::begin(root, items), folder);
    VRW_TRY(assembly);
    VRW_TRY(context::failed_to_create(assembly->make_folder(k_decisions_folder), folder));
    VRW_TRY(write_workstream_files(*assembly, folder, values));
    return placement_of(context::failed_to_create(assembly->commit(folder.filename().native()), folder));
}

// A patch's write step: the file is created whole.
Result<Placement> write_patch(const fs::path &root, const fs::path &, const fs::path &file,
                              const TemplateValues &values)
{
    return placement_of(write_from_template(root, file, templates::get("patch/patch.md"), values));
}

// What differs between creating a workstream and a patch.
struct ItemShape {
    ItemKind kind;
    std::string_view placeholder; // the word of the template placeholders, as in {{WORKSTREAM_ID}}
    std::string_view extension;   // of the new entry's name
    // Writes the new item at `path` in the items folder `items` of the repository at `root`.
    Result<Placement> (*write)(const fs::path &root, const fs::path &items, const fs::path &path,
                               const TemplateValues &values);
};

constexpr ItemShape k_workstream_shape{ItemKind::workstream, "WORKSTREAM", "", write_workstream};
constexpr ItemShape k_patch_shape{ItemKind::patch, "PATCH", k_patch_extension, write_patch};

// The step both kinds share: the name checked, the next number claimed, the template values filled in and
// the item written under its numbered name.
Result<fs::path> create_item(const fs::path &root, std::string_view name, const ItemShape &shape)
{
    const std::string slug = slugify(name);
    if (slug.empty()) {
        return fail(std::string(k_name_without_letters));
    }
    const fs::path items = items_folder(root, shape.kind);
    auto place = claim_next_number(root, items);
    VRW_TRY(place);
    const std::string id = format_item_id(place->number, id_width(shape.kind));
    const fs::path path = items / (id + "-" + slug + std::string(shape.extension));
    const auto placeholder = [&](std::string_view field) {
        return "{{" + std::string(shape.placeholder) + "_" + std::string(field) + "}}";
    };
    const TemplateValues values = {
        {placeholder("ID"), id},
        {placeholder("SLUG"), slug},
        {placeholder("TITLE"), title_from_slug(name)},
        {"{{TODAY}}", today_string()},
    };
    const std::string exists_message =
        capitalized_kind_word(shape.kind) + " already exists: " + display_path(path);
    if (path_exists(path)) {
        return fail(exists_message);
    }
    auto placed = shape.write(root, items, path, values);
    VRW_TRY(placed);
    if (*placed == Placement::name_taken) {
        return fail(exists_message);
    }
    place->made.keep();
    fs::path relative = relative_to(root, path);
    if (relative == path) {
        return fail("Failed to build a repository-relative " + std::string(kind_word(shape.kind)) + " path");
    }
    return relative;
}

} // namespace

Result<fs::path> create_workstream(const fs::path &root, std::string_view name)
{
    return create_item(root, name, k_workstream_shape);
}

Result<fs::path> create_patch(const fs::path &root, std::string_view name)
{
    return create_item(root, name, k_patch_shape);
}

} // namespace vrw::model
