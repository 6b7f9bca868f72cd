#include "platform/filesystem.hpp"

#include <gtest/gtest.h>

namespace vrw {
namespace {

TEST(Filesystem, RelativeToRemovesTheRootsComponents)
{
    struct Case {
        const char *root;
        const char *path;
        const char *expected;
    };
    const Case cases[] = {
        {"/r", "/r/a/b", "a/b"}, {"/r", "/r/a/b/", "a/b/"}, {"/r", "/r//a", "a"},
        {"/r/", "/r/a", "/r/a"}, // the root's empty last component is not in the path
        {"/r", "/r", ""},        {"/r", "/rr/a", "/rr/a"},  {"/r", "/x/a", "/x/a"},
        {"/r", "a/b", "a/b"},    {"", "/a/b", "/a/b"},      {"/", "/a", "a"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(relative_to(c.root, c.path).native(), c.expected) << c.root << " " << c.path;
    }
}

} // namespace
} // namespace vrw
