/*
 * Implements `status` for workstreams and `patch status` for patches through one path.
 * `item_status` picks show, set or list by whichever of reference and subcommand is given. Each of
 * the three resolves items through the model and turns status documents into output lines. `show`
 * and `set` share `document_lines`, while `list` builds one line per item in a reused buffer and
 * shares the pull-request formatting of `append_pr_list`.
 */
#include "commands/status.hpp"

#include "model/status_document.hpp"
#include "model/status_update.hpp"
#include "platform/error_context.hpp"
#include "platform/work_tree.hpp"

#include <charconv>
#include <iterator>
#include <span>

namespace vrw::commands {

namespace {

// Appends the numbers with ", " between them.
void append_pr_list(std::string &text, std::span<const std::uint64_t> prs)
{
    for (std::size_t i = 0; i < prs.size(); ++i) {
        if (i > 0) {
            text += ", ";
        }
        // Twenty characters hold the largest 64-bit unsigned value, 18446744073709551615, so
        // `to_chars` always has room; no terminator is written, only the range up to `written.ptr`
        // is appended.
        char digits[20];
        const auto written = std::to_chars(std::begin(digits), std::end(digits), prs[i]);
        text.append(digits, written.ptr);
    }
}

std::string pr_list_text(std::span<const std::uint64_t> prs)
{
    std::string text;
    append_pr_list(text, prs);
    return text;
}

// Whether there are pull requests to show: the `prs` key may hold an empty list.
template <class Numbers> bool has_prs(const std::optional<Numbers> &prs)
{
    return prs && !prs->empty();
}

// The caller's heading comes first, then status, summary and updated date, and a line such as
// "PRs: 12, 40" only when the list is non-empty.
CommandOutput document_lines(std::string first_line, const model::StatusDocument &document)
{
    CommandOutput lines{std::move(first_line), "Status: " + document.status, "Summary: " + document.summary,
                        "Updated: " + document.updated};
    if (has_prs(document.prs)) {
        lines.push_back("PRs: " + pr_list_text(*document.prs));
    }
    return lines;
}

Error usage_error(std::string_view program_name, model::ItemKind kind)
{
    // Workstream usage reads "prog status ..." and patch usage "prog patch status ...", as the
    // patch form sits under the `patch` command.
    const std::string prefix = std::string(program_name) + (kind == model::ItemKind::patch ? " patch " : " ");
    const std::string word(model::kind_word(kind));
    return Error("Usage:\n  " + prefix + "status <" + word + ">\n  " + prefix + "status set <" + word +
                 "> <status> [--summary <text>] [--pr <number>]... [--clear-prs]\n  " + prefix +
                 "status list [--status <value>]");
}

Result<CommandOutput> show(const fs::path &root, const std::string &reference, model::ItemKind kind)
{
    auto item = model::resolve_item(root, reference, kind);
    VRW_TRY(item);
    auto document = model::parse_status_file(model::status_file_path(kind, *item));
    VRW_TRY(document);
    return document_lines(std::string(model::capitalized_kind_word(kind)) + ": " +
                              model::item_display_name(kind, *item),
                          *document);
}

Result<CommandOutput> set(const fs::path &root, const StatusSetArgs &args, model::ItemKind kind)
{
    auto item = model::resolve_item(root, args.reference, kind);
    VRW_TRY(item);
    const fs::path path = model::status_file_path(kind, *item);
    // A failure to open the work tree is reported as a failure to read this status file.
    auto tree = context::failed_to_read(WorkTree::at(root), path);
    VRW_TRY(tree);
    // Every change is made inside this callback; an invalid status makes `set_status` fail and
    // return before the summary, PRs or date are touched.
    auto document = model::update_status_file(*tree, path, [&](model::StatusDocument &changed) -> Status {
        VRW_TRY(model::set_status(changed, args.status));
        if (args.summary) {
            model::set_summary(changed, *args.summary);
        }
        // `--clear-prs` wins over any `--pr` values; with neither, the existing list stays as it
        // was.
        if (args.clear_prs) {
            model::set_prs(changed, std::nullopt);
        } else if (!args.prs.empty()) {
            model::set_prs(changed, args.prs);
        }
        model::touch_updated(changed);
        return {};
    });
    VRW_TRY(document);
    return document_lines("Updated status for " + std::string(model::kind_word(kind)) + ": " +
                              model::item_display_name(kind, *item),
                          *document);
}

Result<CommandOutput> list(const fs::path &root, const StatusListArgs &args, model::ItemKind kind)
{
    // The filter is checked before listing, so an invalid status value fails instead of matching
    // nothing.
    if (args.status) {
        VRW_TRY(model::check_status(*args.status));
    }
    auto names = model::list_item_names(root, kind);
    VRW_TRY(names);
    // Each status file is opened from the items folder, left open by the listing, so that its path is not
    // looked up from the root again.
    const fs::path folder = model::items_folder(root, kind);
    CommandOutput lines;
    lines.reserve(names->size());
    model::StatusFileReader reader(names->folder(), folder);
    std::string relative;
    std::string line; // one buffer for every line, copied into the output
    for (std::size_t i = 0; i < names->size(); ++i) {
        // Writes item i's status-file path, relative to the items folder, into `relative`, reusing
        // its buffer.
        names->status_file(i, relative);
        auto document = reader.read(relative);
        if (!document) {
            // An item without a status file is skipped; asking only after a failed read spares a lookup per
            // item.
            if (!path_exists(folder / relative)) {
                continue;
            }
            // A status file that exists but cannot be read ends the whole listing with that error.
            return fail(std::move(document.error()));
        }
        if (args.status && document->status != *args.status) {
            continue;
        }
        using namespace std::string_view_literals;
        // Each line reads "name: status | updated | summary", with " | PRs: 3, 7" added when pull
        // requests are listed.
        line.assign(names->display_name(i)).append(": "sv).append(document->status);
        line.append(" | "sv).append(document->updated).append(" | "sv).append(document->summary);
        if (has_prs(document->prs)) {
            line.append(" | PRs: "sv);
            append_pr_list(line, *document->prs);
        }
        // `push_back` copies `line`, so the buffer keeps its capacity for the next item.
        lines.push_back(line);
    }
    // With nothing matched the output is one message; filtering by `done` makes it end "found with
    // status `done`.".
    if (lines.empty()) {
        const std::string none = "No " + std::string(model::folder_word(kind)) + " found";
        lines.push_back(args.status ? none + " with status `" + *args.status + "`." : none + ".");
    }
    return lines;
}

} // namespace

Result<CommandOutput> run_status(const CommandPlace &place, const StatusArgs &args)
{
    return item_status(place, args.workstream, args.command, model::ItemKind::workstream);
}

Result<CommandOutput> item_status(const CommandPlace &place, const std::optional<std::string> &reference,
                                  const std::optional<StatusCommand> &command, model::ItemKind kind)
{
    // Equal presence catches both the "both given" and "neither given" cases in one test.
    if (reference.has_value() == command.has_value()) {
        return fail(usage_error(place.program_name, kind));
    }
    if (reference) {
        return show(place.root, *reference, kind);
    }
    if (const auto *set_args = std::get_if<StatusSetArgs>(&*command)) {
        return set(place.root, *set_args, kind);
    }
    return list(place.root, std::get<StatusListArgs>(*command), kind);
}

} // namespace vrw::commands
