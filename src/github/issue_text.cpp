/*
 * Builds the titles and Markdown texts of mirrored issues from plain strings. Titles split a
 * numbered name into its prefix and a title-cased remainder. Texts join the notice header and
 * bullet lines with code-quoted values, and for artifacts and patches they add a rule followed by
 * the document text.
 */
#include "github/issue_text.hpp"

#include "model/documents.hpp"
#include "model/naming.hpp"
#include "platform/unicode.hpp"

namespace vrw::github {

namespace {

// "{kind} {prefix}: {Title Of Rest}" split at the first '-', or "{kind}: {Title}" when there is none.
std::string numbered_title(std::string_view kind, std::string_view name)
{
    // Only the first dash splits the name: for 003-login-flow the prefix is 003, and login-flow
    // goes to title_from_slug.
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos) {
        return std::string(kind) + ": " + model::title_from_slug(name);
    }
    return std::string(kind) + " " + std::string(name.substr(0, dash)) + ": " +
           model::title_from_slug(name.substr(dash + 1));
}

std::string_view trim_end_white_space(std::string_view text)
{
    // next_code_point advances `pos` past each code point, so `end` ends just past the last code
    // point that is not white space. Text that is all white space therefore yields empty, and
    // trailing multi-byte spaces are removed whole.
    std::size_t end = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        if (!unicode::is_white_space(unicode::next_code_point(text, pos))) {
            end = pos;
        }
    }
    return text.substr(0, end);
}

std::string line(std::string_view label, std::string_view value)
{
    return "- " + std::string(label) + ": " + std::string(value) + "\n";
}

std::string code_line(std::string_view label, std::string_view value)
{
    return line(label, "`" + std::string(value) + "`");
}

std::string header()
{
    return std::string(k_notice) + "\n\n";
}

std::string document_section(std::string_view contents)
{
    // Trimming makes two texts that differ only in trailing white space give the same issue text.
    return "\n---\n\n" + std::string(trim_end_white_space(contents));
}

// "`spec.md`, `ux.md`, ...": the synced documents in their order.
std::string synced_file_list()
{
    std::string list;
    for (const std::string_view file : model::k_synced_files) {
        // The first file gets no separator, and each later file is preceded by a comma and a
        // space.
        list += list.empty() ? "`" : ", `";
        list += file;
        list += '`';
    }
    return list;
}

} // namespace

std::string workstream_title(std::string_view folder)
{
    return numbered_title("Workstream", folder);
}

std::string artifact_title(std::string_view folder, std::string_view file)
{
    return std::string(folder) + "/" + std::string(file);
}

std::string patch_title(std::string_view name)
{
    return numbered_title("Patch", name);
}

std::string workstream_issue_text(std::string_view folder, std::string_view status, std::string_view summary,
                                  std::string_view path)
{
    // Summary and the synced file list are written as they are, unlike the code-quoted values.
    return header() + code_line("Workstream", folder) + code_line("Status", status) +
           line("Summary", summary) + code_line("Path", path) + line("Synced files", synced_file_list());
}

std::string artifact_issue_text(std::string_view folder, std::string_view file, std::string_view status,
                                std::string_view artifact_path, std::string_view contents)
{
    return header() + code_line("Workstream", folder) + code_line("Artifact", file) +
           code_line("Status", status) + code_line("Path", artifact_path) + document_section(contents);
}

std::string patch_issue_text(std::string_view name, std::string_view status, std::string_view summary,
                             std::string_view path, std::string_view contents)
{
    return header() + code_line("Patch", name) + code_line("Status", status) + line("Summary", summary) +
           code_line("Path", path) + document_section(contents);
}

} // namespace vrw::github
