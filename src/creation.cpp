/*
 * Creates new workstreams and patches in the repository's item folders. Both creators slugify the
 * name and call claim_next_number, which makes the items folder if needed, takes its lock and
 * reads the next number. They then fill templates with fill_template, which substitutes
 * placeholders pair by pair and passes a frontmatter summary value through yaml_scalar_text. A
 * workstream is assembled in a NewFolder and committed under its final name, while a patch is one
 * file created in place. The NumberedPlace holds the lock and the made folders until the creator
 * returns, and the folders are kept only once the item is in place.
 */
#include "creation.hpp"

#include "context.hpp"
#include "platform/atomic_file.hpp"
#include "platform/yaml.hpp"
#include "status/documents.hpp"
#include "status/items.hpp"
#include "status/naming.hpp"
#include "templates.hpp"

namespace vrw {

namespace {

constexpr std::string_view k_name_without_letters = "Name must contain at least one letter or digit.";

std::string replace_placeholders(std::string_view text, const TemplateValues &values)
{
    std::string out(text);
    for (const auto &[placeholder, value] : values) {
        std::string replaced;
        std::size_t from = 0;
        // Matches are taken left to right without overlap, and the search resumes after each one,
        // so "{{A}}-{{A}}" with "x" gives "x-x". Later pairs also see text that earlier values
        // inserted.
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

// The workstream's documents and its decisions folder's README, written into the folder being assembled.
Status write_workstream_files(NewFolder &assembly, const fs::path &folder, const TemplateValues &values)
{
    const auto write = [&](std::string_view file, std::string_view template_name) {
        const std::string text = fill_template(templates::get(template_name), values);
        // The message names the file at its final place in `folder`, not its place inside the
        // assembly.
        return context::failed_to_write(assembly.write_file(file, text), folder / file);
    };
    for (const DocumentEntry &document : k_workstream_documents) {
        // The first document that fails ends the writing and its error is returned; the README is
        // written last.
        if (auto written = write(document.file, "workstream/" + std::string(document.file)); !written) {
            return written;
        }
    }
    return write("decisions/README.md", "workstream/decisions-README.md");
}

// The items folder, made when missing (with its parents) and removed again if the creation fails; failure:
// "Failed to create {folder}".
Result<NewDirectories> ensure_items_folder(const fs::path &items)
{
    // An existing folder yields an empty set of made directories, leaving nothing for a failed
    // creation to remove.
    if (is_dir(items)) {
        return NewDirectories{};
    }
    return context::failed_to_create(make_new_directories(items), items);
}

// The place of a new numbered item: its folder (made when missing, removed again if the creation fails), the
// folder's lock, held until the item bears its number so that concurrent creators number one after another,
// and that number.
struct NumberedPlace {
    // Members are destroyed in reverse order, so the lock is released before `made` is.
    NewDirectories made;
    FolderLock lock;
    std::uint32_t number;
};

Result<NumberedPlace> claim_next_number(const fs::path &items)
{
    auto made = ensure_items_folder(items);
    if (!made) {
        return fail(std::move(made.error()));
    }
    // The lock is taken after the folder is ensured and before the number is read, so two creators
    // holding the lock in turn cannot read the same number.
    auto lock = context::failed_to_create(FolderLock::take(items), items);
    if (!lock) {
        return fail(std::move(lock.error()));
    }
    auto number = next_item_number(items);
    if (!number) {
        return fail(std::move(number.error()));
    }
    return NumberedPlace{std::move(*made), std::move(*lock), *number};
}

bool already_exists(const Error &error)
{
    return error.os_code() == std::errc::file_exists;
}

Result<fs::path> relative_item_path(const fs::path &root, const fs::path &path, const char *message)
{
    fs::path relative = relative_to(root, path);
    // A result equal to the input counts as failure and gives `message`.
    if (relative == path) {
        return fail(message);
    }
    return relative;
}

} // namespace

std::string fill_template(std::string_view text, const TemplateValues &values)
{
    // The summary line of a frontmatter: its value is filled on its own and written as a YAML scalar.
    // Splitting at line boundaries gives the same result as filling the whole text, since no placeholder
    // spans a line.
    constexpr std::string_view k_summary = "\nsummary: ";
    // Searching from index 3 lets the opening line's own newline start the closing marker, so
    // "---\n---\n" is an empty frontmatter. Text without a leading "---\n" has none and is filled
    // all at once.
    const std::size_t frontmatter_end =
        text.starts_with("---\n") ? text.find("\n---\n", 3) : std::string_view::npos;
    const std::size_t summary = frontmatter_end == std::string_view::npos
                                    ? std::string_view::npos
                                    : text.substr(0, frontmatter_end).find(k_summary);
    if (summary == std::string_view::npos) {
        return replace_placeholders(text, values);
    }
    const std::size_t value_start = summary + k_summary.size();
    // The summary lies before the frontmatter's closing "\n---\n", so a newline always follows it
    // and value_end is never npos.
    const std::size_t value_end = text.find('\n', value_start);
    // Only the first summary value passes through yaml_scalar_text; the text before and after it
    // is filled plainly.
    return replace_placeholders(text.substr(0, value_start), values) +
           yaml::yaml_scalar_text(
               replace_placeholders(text.substr(value_start, value_end - value_start), values)) +
           replace_placeholders(text.substr(value_end), values);
}

Status write_from_template(const fs::path &path, std::string_view text, const TemplateValues &values)
{
    return context::failed_to_write(create_file(path, fill_template(text, values)), path);
}

Result<fs::path> create_workstream(const fs::path &root, std::string_view name)
{
    const std::string slug = slugify(name);
    if (slug.empty()) {
        return fail(std::string(k_name_without_letters));
    }
    const fs::path items = items_dir(root, ItemKind::workstream);
    auto place = claim_next_number(items);
    if (!place) {
        return fail(std::move(place.error()));
    }
    const std::string id = format_item_id(place->number, 3);
    const std::string folder_name = id + "-" + slug;
    const fs::path folder = items / folder_name;
    const TemplateValues values = {
        {"{{WORKSTREAM_ID}}", id},
        {"{{WORKSTREAM_SLUG}}", slug},
        {"{{WORKSTREAM_TITLE}}", title_from_slug(name)},
        {"{{TODAY}}", today_string()},
    };
    // The existence check gives this message early. A file-exists failure from the commit below
    // gives the same message when the folder appeared in the meantime.
    const std::string exists_message = "Workstream already exists: " + display_path(folder);
    if (path_exists(folder)) {
        return fail(exists_message);
    }
    // Assembled out of sight and moved into place whole: no command ever sees half a workstream.
    auto assembly = context::failed_to_create(NewFolder::begin(items), folder);
    if (!assembly) {
        return fail(std::move(assembly.error()));
    }
    if (auto sub = context::failed_to_create(assembly->make_folder("decisions"), folder); !sub) {
        return fail(std::move(sub.error()));
    }
    if (auto written = write_workstream_files(*assembly, folder, values); !written) {
        return fail(std::move(written.error()));
    }
    if (auto placed = assembly->commit(folder_name); !placed) {
        if (already_exists(placed.error())) {
            return fail(exists_message);
        }
        return fail(context::failed_to_create(std::move(placed), folder).error());
    }
    // The items folder made for this creation stays only now that the workstream is in place. The
    // lock in `place` is held until the function returns.
    place->made.keep();
    return relative_item_path(root, folder, "Failed to build a repository-relative workstream path");
}

Result<fs::path> create_patch(const fs::path &root, std::string_view name)
{
    const std::string slug = slugify(name);
    if (slug.empty()) {
        return fail(std::string(k_name_without_letters));
    }
    const fs::path items = items_dir(root, ItemKind::patch);
    auto place = claim_next_number(items);
    if (!place) {
        return fail(std::move(place.error()));
    }
    // Patch numbers use a width of 4, workstream numbers a width of 3.
    const std::string id = format_item_id(place->number, 4);
    const fs::path file = items / (id + "-" + slug + ".md");
    const TemplateValues values = {
        {"{{PATCH_ID}}", id},
        {"{{PATCH_SLUG}}", slug},
        {"{{PATCH_TITLE}}", title_from_slug(name)},
        {"{{TODAY}}", today_string()},
    };
    const std::string exists_message = "Patch already exists: " + display_path(file);
    if (path_exists(file)) {
        return fail(exists_message);
    }
    // A single file needs no assembly. A file-exists failure from create_file covers a patch that
    // appeared since the check.
    if (auto written = write_from_template(file, templates::get("patch/patch.md"), values); !written) {
        if (already_exists(written.error())) {
            return fail(exists_message);
        }
        return fail(std::move(written.error()));
    }
    place->made.keep();
    return relative_item_path(root, file, "Failed to build a repository-relative patch path");
}

} // namespace vrw
