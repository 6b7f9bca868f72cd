#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    // Writes to a child that has gone away fail with EPIPE instead of ending the test run.
    std::signal(SIGPIPE, SIG_IGN);
    // Hook scripts and the fake GitHub client run on python3: take the system's own first, since
    // version-manager shims in front of it on developer machines cost seconds per start.
    const char *path = std::getenv("PATH");
    const std::string system_first =
        std::string("/usr/bin:/bin") + (path != nullptr ? std::string(":") + path : "");
    ::setenv("PATH", system_first.c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
