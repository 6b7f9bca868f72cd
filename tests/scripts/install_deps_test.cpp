// scripts/install-deps as a user who is neither root nor able to use sudo: it names the packages to install
// as root and stops, instead of failing on a missing sudo.

#include "platform/process.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace vrw {
namespace {

TEST(InstallDeps, WithoutRootOrSudoPrintsTheLineToRunAndFails)
{
    // A PATH of stand-ins: not root, no package installed, no sudo.
    const test::TempDir stubs;
    ASSERT_TRUE(test::write_file(stubs.path() / "id", "#!/bin/sh\necho 1000\n"));
    ASSERT_TRUE(test::write_file(stubs.path() / "dpkg-query", "#!/bin/sh\nexit 1\n"));
    fs::permissions(stubs.path() / "id", fs::perms(0755));
    fs::permissions(stubs.path() / "dpkg-query", fs::perms(0755));
    fs::create_symlink("/bin/grep", stubs.path() / "grep");

    const fs::path script = fs::path(VRW_TESTS_DIR) / ".." / "scripts" / "install-deps";
    auto run = run_process({{"/bin/sh", script.string(), "build"},
                            {},
                            StdinMode::closed,
                            {},
                            {"PATH=" + stubs.path().string()}});
    ASSERT_TRUE(run) << run.error().cause.message();
    EXPECT_EQ(run->exit_code, 1);
    EXPECT_NE(
        run->err.find("\napt-get install -y --no-install-recommends g++ cmake make pkg-config libcli11-dev "
                      "libyaml-dev nlohmann-json3-dev libcmark-dev libutf8proc-dev libicu-dev git python3\n"),
        std::string::npos)
        << run->err;
    EXPECT_EQ(run->err.find("sudo:"), std::string::npos) << run->err;
}

} // namespace
} // namespace vrw
