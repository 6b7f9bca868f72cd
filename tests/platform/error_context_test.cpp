#include "platform/error_context.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace vrw {
namespace {

// Each stage of a failed listing names the folder or the entry with its own message and keeps the
// operating system's reason as the cause.
TEST(ErrorContext, ListFailureNamesWhatCouldNotBeRead)
{
    using Stage = ListError::Stage;
    struct Case {
        Stage stage;
        const context::PathMessage &entry_type;
        const char *expected;
    };
    const Case cases[] = {
        {Stage::open, context::failed_to_inspect, "Failed to read work/items"},
        {Stage::next_entry, context::failed_to_inspect, "Failed to inspect work/items"},
        {Stage::entry_type, context::failed_to_inspect, "Failed to inspect work/items/001-a"},
        {Stage::open, context::failed_to_inspect_file_type, "Failed to read work/items"},
        {Stage::entry_type, context::failed_to_inspect_file_type,
         "Failed to inspect file type for work/items/001-a"},
    };
    for (const Case &c : cases) {
        const Error error = context::list_failure(ListError{c.stage, "001-a", Error::from_errno(EACCES)},
                                                  "work/items", c.entry_type);
        EXPECT_EQ(error.message(), c.expected);
        EXPECT_EQ(error.os_code().value(), EACCES) << c.expected;
    }
    EXPECT_EQ(context::list_failure(ListError{Stage::entry_type, "x", Error("cause")}, "f").message(),
              "Failed to inspect f/x");
}

} // namespace
} // namespace vrw
