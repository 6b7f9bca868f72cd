#pragma once

// The titles and texts of mirrored issues. Every text starts with the notice that the repository, not GitHub,
// is where the item is edited.

#include <string>
#include <string_view>

namespace vrw::github {

inline constexpr std::string_view k_notice = "> This issue is managed by `varnel-workflow`. Update the repo "
                                             "artifact instead of editing GitHub directly.";

// "Workstream 003: Login Flow" for the folder 003-login-flow; "Workstream: Notes" for notes.
std::string workstream_title(std::string_view folder);
// "{folder}/{file}".
std::string artifact_title(std::string_view folder, std::string_view file);
// "Patch 0007: Fix Login" for the patch name 0007-fix-login; "Patch: Notes" for notes.
std::string patch_title(std::string_view name);

// The parent issue of a workstream: the notice, then its folder, status, summary, path and synced files, each
// line ended by "\n". `path` is in display form.
std::string workstream_issue_text(std::string_view folder, std::string_view status, std::string_view summary,
                                  std::string_view path);
// A sub-issue: the notice, the workstream, artifact, status and path lines, a rule, then the document text
// without its trailing white space.
std::string artifact_issue_text(std::string_view folder, std::string_view file, std::string_view status,
                                std::string_view artifact_path, std::string_view contents);
// A patch issue: the notice, the patch, status, summary and path lines, a rule, then the whole patch file
// without its trailing white space.
std::string patch_issue_text(std::string_view name, std::string_view status, std::string_view summary,
                             std::string_view path, std::string_view contents);

} // namespace vrw::github
