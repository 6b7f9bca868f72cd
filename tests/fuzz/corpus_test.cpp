// Runs each fuzz target's checks over its committed seeds and over every input that ever found a fault
// (fuzz/regressions/<target>/), so that they stay fixed under the ordinary build.

#include "../../fuzz/checks.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace vrw {
namespace {

// `name` is also the folder name under both corpus/ and regressions/. A check returns
// `std::nullopt` when the input passes.
struct Target {
    const char *name;
    std::function<fuzz::Finding(std::string_view)> check;
};

const Target k_targets[] = {
    {"yaml_round_trip", fuzz::check_yaml_round_trip},
    {"yaml_subset", fuzz::check_yaml_subset},
    {"status_text", fuzz::check_status_text},
    {"github_settings", fuzz::check_github_settings},
    {"github_linkage", fuzz::check_github_linkage},
    {"issue_response", fuzz::check_issue_response},
    {"json", fuzz::check_json},
    {"json_fast", fuzz::check_json_fast},
    {"repo_slug", fuzz::check_repo_slug},
    {"markdown", fuzz::check_markdown},
    {"keys", fuzz::check_keys},
    {"utf8", fuzz::check_utf8},
};

TEST(FuzzInputs, SeedsAndEveryInputThatFoundAFaultPassTheirChecks)
{
    // The fuzz folder sits beside the tests folder, under their common parent.
    const fs::path fuzz_dir = fs::path(VRW_TESTS_DIR).parent_path() / "fuzz";
    for (const Target &target : k_targets) {
        int inputs = 0;
        for (const char *kind : {"corpus", "regressions"}) {
            const fs::path folder = fuzz_dir / kind / target.name;
            // Either folder may be missing; the count below fails only if both are missing or
            // empty.
            if (!fs::is_directory(folder)) {
                continue;
            }
            for (const auto &entry : fs::directory_iterator(folder)) {
                const auto bytes = read_file(entry.path());
                ASSERT_TRUE(bytes) << entry.path();
                EXPECT_EQ(target.check(*bytes), std::nullopt) << entry.path();
                ++inputs;
            }
        }
        // A target with no inputs at all fails, so a misnamed or missing seed folder cannot pass
        // unnoticed.
        EXPECT_GT(inputs, 0) << "no seed for " << target.name;
    }
}

} // namespace
} // namespace vrw
