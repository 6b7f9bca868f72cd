#include "model/status_update.hpp"
#include "platform/atomic_file.hpp"
#include "test_support.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace vrw::model {
namespace {

constexpr std::string_view k_text = "---\nstatus: open\nsummary: Start\nupdated: 2024-01-02\n---\n\nBody\n";

TEST(UpdateStatusFile, ConcurrentUpdatersOfOneFileAllLand)
{
    test::TempDir dir;
    const auto tree = WorkTree::at(dir.path());
    ASSERT_TRUE(tree);
    const fs::path file = dir.path() / "STATUS.md";
    test::write(dir.path(), "STATUS.md", k_text);
    constexpr int k_writers = 8;
    constexpr int k_rounds = 5;
    std::vector<std::thread> writers;
    for (int w = 0; w < k_writers; ++w) {
        writers.emplace_back([&, w] {
            for (int r = 0; r < k_rounds; ++r) {
                // Each change adds its own key, so a write made from an outdated reading loses the others'.
                const std::string key = "w" + std::to_string(w) + "r" + std::to_string(r);
                auto updated = update_status_file(*tree, file, [&](StatusDocument &document) {
                    document.extra.insert_or_assign(key, yaml::Value::integer(r));
                    return Status{};
                });
                EXPECT_TRUE(updated) << updated.error().message();
            }
        });
    }
    for (std::thread &writer : writers) {
        writer.join();
    }
    auto document = parse_status_file(file);
    ASSERT_TRUE(document) << document.error().message();
    EXPECT_EQ(document->extra.size(), std::size_t{k_writers * k_rounds});
    EXPECT_EQ(document->summary, "Start");
    EXPECT_EQ(document->body, "\nBody\n");
}

TEST(UpdateStatusFile, ReturnsTheDocumentWrittenAndWritesNothingOnAFailure)
{
    test::TempDir dir;
    const auto tree = WorkTree::at(dir.path());
    ASSERT_TRUE(tree);
    const fs::path file = dir.path() / "STATUS.md";
    test::write(dir.path(), "STATUS.md", k_text);
    auto changed = update_status_file(
        *tree, file, [](StatusDocument &document) { return set_status(document, "completed"); });
    ASSERT_TRUE(changed) << changed.error().message();
    EXPECT_EQ(changed->status, "completed");
    const std::string written = test::read(dir.path(), "STATUS.md");
    EXPECT_EQ(written, "---\nstatus: completed\nsummary: Start\nupdated: 2024-01-02\n\n---\n\nBody\n");

    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir.path() / "folder");
    const std::pair<fs::path, std::string> failures[] = {
        {file, "Unsupported status `Done`. Valid values are: proposed, open, completed"},
        {dir.path() / "fifo", "Failed to read " + (dir.path() / "fifo").string()},
        {dir.path() / "folder", "Failed to read " + (dir.path() / "folder").string()},
        {dir.path() / "missing", "Failed to read " + (dir.path() / "missing").string()},
    };
    for (const auto &[path, message] : failures) {
        auto refused = update_status_file(
            *tree, path, [](StatusDocument &document) { return set_status(document, "Done"); });
        ASSERT_FALSE(refused) << path;
        EXPECT_EQ(refused.error().message(), message);
    }
    EXPECT_EQ(test::read(dir.path(), "STATUS.md"), written);
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

// Another process exchanging the status file with another file again and again never gets the other file
// written: the file written in place (it has a second hard link) is the one that was read and locked, not
// whatever bears its name by then.
TEST(UpdateStatusFile, WritesOnlyTheFileItReadWhileItsNameIsSwapped)
{
    test::TempDir dir;
    const auto tree = WorkTree::at(dir.path());
    ASSERT_TRUE(tree);
    const fs::path file = dir.path() / "STATUS.md";
    const fs::path other = dir.path() / "other.md";
    constexpr std::string_view k_other = "not a status file, never written\n";
    test::write(dir.path(), "STATUS.md", k_text);
    test::write(dir.path(), "other.md", k_other);
    fs::create_hard_link(file, dir.path() / "status-link");
    fs::create_hard_link(other, dir.path() / "other-link");
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            ::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
        }
    });
    int written = 0;
    for (int i = 0; i < 300; ++i) {
        const std::string_view status = i % 2 == 0 ? "completed" : "open";
        // Reading the other file fails (it holds no status document), which is what a reader finds there.
        written += update_status_file(*tree, file,
                                      [&](StatusDocument &document) { return set_status(document, status); })
                       ? 1
                       : 0;
    }
    stop = true;
    swapper.join();
    EXPECT_GT(written, 0);
    EXPECT_EQ(test::read(dir.path(), "other-link"), k_other);
    EXPECT_NE(test::read(dir.path(), "status-link").find("summary: Start"), std::string::npos);
}

// A file committed under the name the writer gives its scratch folder, or a link planted there, stops no
// status write: the file is rewritten in place, and that entry is neither used, followed nor removed.
TEST(UpdateStatusFile, AFileOrLinkNamedLikeTheScratchFolderStopsNoWrite)
{
    test::TempDir dir;
    const auto tree = WorkTree::at(dir.path());
    ASSERT_TRUE(tree);
    test::TempDir outside;
    const fs::path file = dir.path() / "STATUS.md";
    const fs::path scratch = dir.path() / k_scratch_folder;
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link to a folder outside" : "a tracked file");
        test::write(dir.path(), "STATUS.md", k_text);
        fs::remove(scratch);
        if (link) {
            fs::create_directory_symlink(outside.path(), scratch);
        } else {
            test::write(dir.path(), k_scratch_folder, "tracked by mistake\n");
        }

        auto changed = update_status_file(
            *tree, file, [](StatusDocument &document) { return set_status(document, "completed"); });

        ASSERT_TRUE(changed) << changed.error().message();
        EXPECT_NE(test::read(dir.path(), "STATUS.md").find("status: completed"), std::string::npos);
        if (link) {
            EXPECT_EQ(fs::read_symlink(scratch), outside.path());
        } else {
            EXPECT_EQ(test::read(dir.path(), k_scratch_folder), "tracked by mistake\n");
        }
        EXPECT_TRUE(fs::is_empty(outside.path()));
    }
}

} // namespace
} // namespace vrw::model
