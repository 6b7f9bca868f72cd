#pragma once

#include <expected>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

namespace vrw {

// The one error type. It carries the message shown to the user and, when the message was attached as context
// to a lower-level failure (file system, process, JSON, YAML), that failure as its cause. Only `message()` is
// ever shown; the cause is kept for debugging and tests.
class Error {
  public:
    explicit Error(std::string message) : m_message(std::move(message)) {}
    Error(std::string message, Error cause)
        : m_message(std::move(message)), m_cause(std::make_shared<const Error>(std::move(cause)))
    {
    }

    // A bare operating-system failure: its description is the message.
    static Error from_os(std::error_code code) { return Error(code.message(), code); }
    static Error from_errno(int err) { return from_os(std::error_code(err, std::generic_category())); }

    const std::string &message() const { return m_message; }
    const Error *cause() const { return m_cause.get(); }
    // The operating-system code of a bare OS failure, or of the innermost cause that has one.
    std::error_code os_code() const { return m_code || !m_cause ? m_code : m_cause->os_code(); }

  private:
    Error(std::string message, std::error_code code) : m_message(std::move(message)), m_code(code) {}

    std::string m_message;
    std::error_code m_code;
    std::shared_ptr<const Error> m_cause;
};

template <class T> using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

// Shorthand for returning a failure: `return fail("Name must contain at least one letter or digit.");`
inline std::unexpected<Error> fail(std::string message)
{
    return std::unexpected(Error(std::move(message)));
}
inline std::unexpected<Error> fail(Error error)
{
    return std::unexpected(std::move(error));
}

// The failure of a system call, with the operating system's error `err` (`errno`) as the message.
inline std::unexpected<Error> os_failure(int err)
{
    return fail(Error::from_errno(err));
}

// Returns the failure of `result` (a `Result` or a `Status`, evaluated once) from the enclosing function,
// which returns a `Result` or a `Status`; a success goes on. `VRW_TRY(read_file(path));` or, for a result
// that is used afterwards, `auto text = read_file(path); VRW_TRY(text);`.
#define VRW_TRY(result)                                                                                      \
    do {                                                                                                     \
        if (auto &&vrw_try_result = (result); !vrw_try_result) {                                             \
            return std::unexpected(std::move(vrw_try_result.error()));                                       \
        }                                                                                                    \
    } while (false)

// Attaches a context message to a failed result: `with_context(read_file(p), [&] { return ...; })`.
// The message is formatted only on failure; a success passes through untouched.
template <class T, class MakeMessage> Result<T> with_context(Result<T> result, MakeMessage &&make_message)
{
    if (!result) {
        return std::unexpected(Error(make_message(), std::move(result.error())));
    }
    return result;
}

} // namespace vrw
