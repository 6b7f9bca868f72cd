#pragma once

// The status file of a tracked item: YAML frontmatter between "---\n" at offset 0 and the first "\n---\n",
// then a Markdown body. The reader and the writer here are the only code that turns such a file into a
// document and back.

#include "platform/error.hpp"
#include "platform/filesystem.hpp"
#include "platform/yaml.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::model {

// The statuses an item may have, in the order the terminal UI shows and cycles them.
inline constexpr std::array<std::string_view, 3> k_valid_statuses = {"proposed", "open", "completed"};

struct StatusDocument {
    std::string status; // one of k_valid_statuses
    std::string summary;
    std::string updated; // written as today's UTC date, YYYY-MM-DD; any text when read
    // Linked pull requests; none when the file has no `prs` key (an empty list is written back as one).
    std::optional<std::vector<std::uint64_t>> prs;
    // Every other frontmatter key with its value, tags included; written after the fixed keys in key byte
    // order.
    std::map<std::string, yaml::Value> extra;
    std::string body; // everything after the closing marker, byte for byte
};

// Reads the status file at `path`. Fails with "Failed to read {path}", the frontmatter-shape messages,
// "Invalid frontmatter in {path}", the field-type messages, the unsupported-status message of `check_status`,
// or a missing-field message, whichever comes first.
Result<StatusDocument> parse_status_file(const fs::path &path);

// The fields of a status file as listings and checks read them: views into the `StatusFileReader` that read
// them, valid until its next reading.
struct StatusFields {
    std::string_view status;
    std::string_view summary;
    std::string_view updated;
    std::optional<std::span<const std::uint64_t>> prs;
};

// Reads the status files of one open folder, one after another, for listings and checks: the checks and
// messages of `parse_status_file` (which name the folder's path joined with the file's relative path), but
// only the fields, seen where they stand in the text. Its buffers are kept from file to file.
class StatusFileReader {
  public:
    StatusFileReader(const Fd &folder, fs::path folder_path)
        : m_folder(folder), m_folder_path(std::move(folder_path))
    {
    }

    Result<StatusFields> read(const std::string &relative);

  private:
    const Fd &m_folder;
    fs::path m_folder_path;
    std::string m_text;
    yaml::RootFieldReader m_entries;
    std::vector<std::uint64_t> m_prs;
};

// The same as `parse_status_file` for a file's text that the caller has already read; `path` is used in
// messages.
Result<StatusDocument> parse_status_text(std::string_view text, const fs::path &path);

// The whole file text for `document`: "---\n", the frontmatter (status, summary, updated, prs when present,
// then the extra keys in order), "\n---\n" and the body after one empty line. Fails with "Failed to render
// status frontmatter" when the YAML writer fails.
Result<std::string> render_status_file(const StatusDocument &document);

// Renders the document and replaces the file atomically (`replace_file_within`): a failure or a kill at any
// moment leaves the old file or the new one, never a truncated one. A link at `path` is followed and the
// file at its end replaced, only when that file lies in the work tree at `work_tree` and outside `.git`.
// Nothing is written when rendering fails; otherwise fails with "Failed to write {path}".
Status write_status_file(const fs::path &work_tree, const StatusDocument &document, const fs::path &path);

// Accepts exactly one of k_valid_statuses, else fails with "Unsupported status `{value}`. Valid values are:
// ...".
Status check_status(std::string_view status);

// Sets the status after `check_status`; on failure the document is unchanged.
Status set_status(StatusDocument &document, std::string_view status);

void set_summary(StatusDocument &document, std::string summary);

// Sets the linked pull requests; none drops the `prs` key, so that it is not written.
void set_prs(StatusDocument &document, std::optional<std::vector<std::uint64_t>> prs);

// Sets `updated` to today's UTC date.
void touch_updated(StatusDocument &document);

// The value of `extra` under exactly `key`, or none.
std::optional<yaml::Value> extra_value(const StatusDocument &document, std::string_view key);

} // namespace vrw::model
