#pragma once

// Context messages: each attaches one fixed text, naming the file, folder or program involved, to a failed
// file-system or process operation, given as its `Error` or as a failed result; a success passes through
// untouched. The general ones are here; a layer or subsystem names its own texts beside the code that
// raises them, with the same three kinds.

#include "platform/error.hpp"
#include "platform/filesystem.hpp"

#include <string>
#include <string_view>

namespace vrw::context {

// "{prefix}{path}", the path as `display_path` shows it.
class PathMessage {
  public:
    explicit constexpr PathMessage(std::string_view prefix) : m_prefix(prefix) {}

    Error operator()(Error cause, const fs::path &path) const { return Error(text(path), std::move(cause)); }
    template <class T> Result<T> operator()(Result<T> result, const fs::path &path) const
    {
        return with_context(std::move(result), [&] { return text(path); });
    }

  private:
    std::string text(const fs::path &path) const { return std::string(m_prefix) + display_path(path); }

    std::string_view m_prefix;
};

// "{prefix}`{what}`.": a program or an endpoint, in backticks, and a full stop.
class QuotedMessage {
  public:
    explicit constexpr QuotedMessage(std::string_view prefix) : m_prefix(prefix) {}

    Error operator()(Error cause, std::string_view what) const { return Error(text(what), std::move(cause)); }
    template <class T> Result<T> operator()(Result<T> result, std::string_view what) const
    {
        return with_context(std::move(result), [&] { return text(what); });
    }

  private:
    std::string text(std::string_view what) const
    {
        return std::string(m_prefix) + "`" + std::string(what) + "`.";
    }

    std::string_view m_prefix;
};

// A message without an argument, attached as it stands.
template <class T> Result<T> fixed(Result<T> result, std::string_view message)
{
    return with_context(std::move(result), [&] { return std::string(message); });
}

inline constexpr PathMessage failed_to_read{"Failed to read "};
inline constexpr PathMessage failed_to_write{"Failed to write "};
inline constexpr PathMessage failed_to_create{"Failed to create "};
inline constexpr PathMessage failed_to_inspect{"Failed to inspect "};
inline constexpr PathMessage failed_to_inspect_file_type{"Failed to inspect file type for "};
inline constexpr PathMessage failed_to_lock{"Failed to lock "};

inline constexpr QuotedMessage failed_to_spawn{"Failed to spawn "};
inline constexpr QuotedMessage failed_to_wait{"Failed to wait for "};

// A failed folder listing: `failed_to_read` the folder when it could not be opened, `failed_to_inspect` it
// when its next entry could not be read, and `entry_type` with the entry's path when the entry's type could
// not be read.
inline Error list_failure(ListError error, const fs::path &folder,
                          const PathMessage &entry_type = failed_to_inspect)
{
    switch (error.stage) {
    case ListError::Stage::open:
        return failed_to_read(std::move(error.cause), folder);
    case ListError::Stage::next_entry:
        return failed_to_inspect(std::move(error.cause), folder);
    case ListError::Stage::entry_type:
        break;
    }
    return entry_type(std::move(error.cause), folder / error.entry);
}

} // namespace vrw::context
