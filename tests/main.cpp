#include <gtest/gtest.h>

#include <csignal>

int main(int argc, char **argv)
{
    // Writes to a child that has gone away fail with EPIPE instead of ending the test run.
    std::signal(SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
