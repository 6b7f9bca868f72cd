#pragma once

// Text from the repository's files made safe to show on a terminal.

#include <string>
#include <string_view>

namespace vrw {

// Whether a line feed in the text is a line break the program means (keep) or part of a value (replace).
enum class LineFeeds { keep, replace };

// Appends `text` to `out` with each control character that a terminal would act on replaced by '?', as `ls`
// shows names: the C0 controls but tab (and line feed under `LineFeeds::keep`), DEL, and the C1 controls
// U+0080 to U+009F written in UTF-8. Every other byte stays as it is, invalid UTF-8 included.
void append_terminal_safe(std::string &out, std::string_view text, LineFeeds line_feeds);

// `text` as `append_terminal_safe` writes it.
std::string terminal_safe(std::string_view text, LineFeeds line_feeds);

} // namespace vrw
