// Every writer of the built `vrw` faced with what a hostile repository, a full disk or a busy team brings:
// links and other entries planted where temporary files are made, dangling links where new files go, a file
// system without room, and many creators at once.

#include "dispatch.hpp"
#include "e2e_support.hpp"
#include "model/status_document.hpp"
#include "platform/atomic_file.hpp"
#include "test_support.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <future>
#include <map>
#include <set>

namespace vrw {
namespace {

constexpr std::string_view k_status_text = "---\nstatus: open\nsummary: Billing\nupdated: 2024-01-01\n---\n";
constexpr std::string_view k_workstream = "workflow/workstreams/001-billing";

using test::snapshot;

// A repository laid out by `init`, with workstream 001, patch 0001 and a `.git` folder holding files that a
// planted link may point at.
void lay_out(const test::TempRepo &repo)
{
    repo.init();
    test::write(repo.path(), fs::path(k_workstream) / "STATUS.md", k_status_text);
    test::write(repo.path(), "workflow/patches/0001-fix.md", k_status_text);
    for (const char *file : {"HEAD", "config", "index", "packed-refs"}) {
        test::write(repo.path(), fs::path(".git") / file, std::string(file) + " of the victim\n");
    }
}

struct Writer {
    std::vector<std::string> args;
    std::string folder;  // where the command makes its temporary files
    std::string written; // the file or folder it writes, relative to the root
    std::string message; // the start of its error; empty for a writer that rewrites the file in place instead
};

enum class Plant { link_outside, link_into_git, file, fifo };

TEST(SafeWrites, ALinkFileOrFifoWhereTemporaryFilesGoIsNeitherFollowedNorSweptByAnyWriter)
{
    const std::string ws(k_workstream);
    const std::vector<Writer> writers = {
        {{"status", "set", "001", "completed"}, ws, ws + "/STATUS.md", ""},
        {{"patch", "status", "set", "0001", "completed"},
         "workflow/patches",
         "workflow/patches/0001-fix.md",
         ""},
        {{"github", "init", "--repo", "o/n"}, "workflow", "workflow/github.yml", "Failed to write "},
        {{"github", "init", "--repo", "o/n", "--enable-auto-sync"},
         ".github/workflows",
         ".github/workflows/vrw-github-sync.yml",
         "Failed to write "},
        {{"new", "beta"}, "workflow/workstreams", "workflow/workstreams/002-beta", "Failed to create "},
        {{"patch", "new", "small"}, "workflow/patches", "workflow/patches/0002-small.md", "Failed to write "},
        {{"openapi", "init", "001"}, ws + "/contracts", ws + "/contracts/openapi.yaml", "Failed to write "},
        {{"schema", "new", "001", "thing"},
         ws + "/contracts/schemas",
         ws + "/contracts/schemas/thing.schema.json",
         "Failed to write "},
        {{"init"}, "workflow/decisions", "workflow/decisions/README.md", "Failed to write "},
    };
    struct Case {
        const Writer *writer;
        Plant plant;
        test::TempRepo repo;
        test::TempDir outside;
    };
    std::vector<std::unique_ptr<Case>> cases;
    for (const Writer &writer : writers) {
        for (const Plant plant : {Plant::link_outside, Plant::link_into_git, Plant::file, Plant::fifo}) {
            auto c = std::make_unique<Case>();
            c->writer = &writer;
            c->plant = plant;
            lay_out(c->repo);
            const fs::path &root = c->repo.path();
            fs::create_directories(root / writer.folder);
            if (writer.args.front() == "init") {
                fs::remove(root / writer.written);
            }
            test::write(c->outside.path(), "precious.md", "not to be lost\n");
            const fs::path place = root / writer.folder / k_scratch_folder;
            switch (plant) {
            case Plant::link_outside:
                fs::create_directory_symlink(c->outside.path(), place);
                break;
            case Plant::link_into_git:
                fs::create_directory_symlink((root / ".git").lexically_relative(root / writer.folder), place);
                break;
            case Plant::file:
                test::write(root / writer.folder, k_scratch_folder, "a file\n");
                break;
            case Plant::fifo:
                ASSERT_EQ(::mkfifo(place.c_str(), 0644), 0);
                break;
            }
            cases.push_back(std::move(c));
        }
    }
    // Side by side: each case is a repository of its own.
    std::vector<std::future<void>> runs;
    for (const auto &c : cases) {
        runs.push_back(std::async(std::launch::async, [&c = *c] {
            const fs::path &root = c.repo.path();
            const auto outside_before = snapshot(c.outside.path());
            const auto git_before = snapshot(root / ".git");
            const auto written_before = snapshot(root / fs::path(c.writer->written).parent_path());
            const auto run = test::run_vrw(c.writer->args, root);
            std::string command;
            for (const std::string &arg : c.writer->args) {
                command += arg + " ";
            }
            SCOPED_TRACE(command + "with plant " + std::to_string(static_cast<int>(c.plant)));
            EXPECT_EQ(snapshot(c.outside.path()), outside_before);
            EXPECT_EQ(snapshot(root / ".git"), git_before);
            auto written_after = snapshot(root / fs::path(c.writer->written).parent_path());
            if (c.writer->message.empty()) {
                // An existing status file is rewritten in place; nothing else in its folder changes.
                EXPECT_EQ(run.status, 0) << run.err;
                const std::string name = fs::path(c.writer->written).filename();
                EXPECT_NE(written_after[name].find("status: completed"), std::string::npos);
                written_after[name] = written_before.at(name);
            } else {
                EXPECT_EQ(run.status, 1) << run.out;
                EXPECT_TRUE(run.err.starts_with(c.writer->message)) << run.err;
            }
            EXPECT_EQ(written_after, written_before);
        }));
    }
    for (auto &run : runs) {
        run.get();
    }
}

// A scratch entry under a generated name, as a killed writer leaves it, but a thousand folders deep: the
// sweep of the next writer removes what a writer could have left and leaves the rest, without running out of
// stack.
TEST(SafeWrites, ADeepTreePlantedInTheScratchFolderDoesNotStopTheNextWriter)
{
    test::TempRepo repo;
    lay_out(repo);
    const fs::path planted = repo.path() / "workflow/workstreams/.vrw_tmp/1.1.0123456789ab";
    fs::create_directories(planted);
    // Made one level at a time from the one above: the whole path is longer than a path may be.
    int folder = ::open(planted.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < 1000 && folder >= 0; ++level) {
        ASSERT_EQ(::mkdirat(folder, "d", 0755), 0);
        const int inner = ::openat(folder, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = inner;
    }
    ASSERT_GE(folder, 0);
    ::close(folder);

    const test::Run run = test::run_vrw({"new", "beta"}, repo.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(repo.path() / "workflow/workstreams/002-beta/STATUS.md"));
}

TEST(SafeWrites, ADanglingLinkWhereANewFileGoesIsTakenAndNotFollowed)
{
    const std::string ws(k_workstream);
    struct Case {
        std::vector<std::string> args;
        std::string place; // the new file's place, a dangling link
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"openapi", "init", "001"}, ws + "/contracts/openapi.yaml", "Contract already exists: "},
        {{"asyncapi", "init", "001"}, ws + "/contracts/asyncapi.yaml", "Contract already exists: "},
        {{"schema", "new", "001", "thing"},
         ws + "/contracts/schemas/thing.schema.json",
         "Contract already exists: "},
        // Numbering skips links, so the link holds the name the next item takes.
        {{"patch", "new", "small"}, "workflow/patches/0002-small.md", "Patch already exists: "},
        {{"new", "beta"}, "workflow/workstreams/002-beta", "Workstream already exists: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.place);
        test::TempRepo repo;
        test::TempDir outside;
        lay_out(repo);
        const fs::path &root = repo.path();
        fs::create_directories((root / c.place).parent_path());
        fs::create_symlink(outside.path() / "made-outside", root / c.place);

        const auto run = test::run_vrw(c.args, root);

        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.message + (root / c.place).string() + "\n");
        EXPECT_TRUE(fs::is_empty(outside.path()));
        EXPECT_TRUE(fs::is_symlink(root / c.place));
        EXPECT_FALSE(fs::exists(root / fs::path(c.place).parent_path() / k_scratch_folder));
    }
}

// A link planted where a command writes never takes the write out of the work tree or into `.git`: a file
// written whole replaces the link; a status file is written at the link's end only inside the work tree.
TEST(SafeWrites, NoWriteLeavesTheWorkTreeThroughALink)
{
    const std::string ws(k_workstream);
    struct Case {
        const char *what;
        std::vector<std::string> args;
        std::string place;   // a link, relative to the root
        std::string target;  // its target: in the outside folder, or with "root:" relative to the root
        std::string failure; // the path in "Failed to ..." ("" when the command succeeds)
        std::string verb;    // "write" or "create"
    };
    const std::vector<Case> cases = {
        {"the Actions workflow linked outside",
         {"github", "init", "--repo", "o/r", "--enable-auto-sync"},
         ".github/workflows/vrw-github-sync.yml",
         ".bashrc",
         "",
         ""},
        {"the settings file linked outside",
         {"github", "init", "--repo", "o/r"},
         "workflow/github.yml",
         ".bashrc",
         "",
         ""},
        {"the settings file linked into .git",
         {"github", "init", "--repo", "o/r"},
         "workflow/github.yml",
         "root:.git/config",
         "",
         ""},
        {"the workflows folder linked outside",
         {"github", "init", "--repo", "o/r", "--enable-auto-sync"},
         ".github/workflows",
         "",
         ".github/workflows/vrw-github-sync.yml",
         "write"},
        {"a status file linked outside",
         {"status", "set", "001", "completed"},
         ws + "/STATUS.md",
         "STATUS.md",
         ws + "/STATUS.md",
         "write"},
        {"a status file linked into .git",
         {"status", "set", "001", "completed"},
         ws + "/STATUS.md",
         "root:.git/STATUS.md",
         ws + "/STATUS.md",
         "write"},
        {"a patch file linked outside",
         {"patch", "status", "set", "0001-fix.md", "completed"},
         "workflow/patches/0001-fix.md",
         "STATUS.md",
         "workflow/patches/0001-fix.md",
         "write"},
        {"a workstream folder linked outside",
         {"status", "set", "002-beta", "completed"},
         "workflow/workstreams/002-beta",
         "",
         "workflow/workstreams/002-beta/STATUS.md",
         "write"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::TempRepo repo;
        test::TempDir outside;
        lay_out(repo);
        const fs::path &root = repo.path();
        test::write(outside.path(), ".bashrc", "export PATH\n");
        test::write(outside.path(), "STATUS.md", k_status_text);
        test::write(root, ".git/STATUS.md", k_status_text);
        fs::create_directories(outside.path() / "workflows");
        const fs::path target = c.target.starts_with("root:") ? root / c.target.substr(5)
                                : c.target.empty()            ? outside.path()
                                                              : outside.path() / c.target;
        fs::create_directories((root / c.place).parent_path());
        fs::remove(root / c.place);
        fs::create_symlink(target, root / c.place);
        const auto outside_before = snapshot(outside.path());
        const auto git_before = snapshot(root / ".git");

        const auto run = test::run_vrw(c.args, root);

        EXPECT_EQ(snapshot(outside.path()), outside_before);
        EXPECT_EQ(snapshot(root / ".git"), git_before);
        if (c.failure.empty()) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(fs::symlink_status(root / c.place).type(), fs::file_type::regular);
            EXPECT_NE(test::read(root, c.place).find(c.place.ends_with("github.yml") ? "repo: o/r" : "on:"),
                      std::string::npos);
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "Failed to " + c.verb + " " + (root / c.failure).string() + "\n");
            EXPECT_TRUE(fs::is_symlink(root / c.place));
        }
    }

    // A reference that climbs out of the items folder reaches a status file outside; it is not written.
    test::TempRepo repo;
    test::TempDir outside;
    lay_out(repo);
    test::write(outside.path(), "STATUS.md", k_status_text);
    const fs::path workstreams = repo.path() / "workflow/workstreams";
    const std::string climbing = fs::relative(outside.path(), workstreams).string();
    const auto run = test::run_vrw({"status", "set", climbing, "completed"}, repo.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Failed to write " + (workstreams / climbing / "STATUS.md").string() + "\n");
    EXPECT_EQ(test::read(outside.path(), "STATUS.md"), k_status_text);
}

// Links that stay in the work tree are followed: a status file linked elsewhere in it, and an item folder
// that is a link to a folder in it.
TEST(SafeWrites, LinksInsideTheWorkTreeAreFollowedByStatusWrites)
{
    test::TempRepo repo;
    lay_out(repo);
    const fs::path &root = repo.path();
    const fs::path status = root / k_workstream / "STATUS.md";
    test::write(root, "shelf/STATUS.md", k_status_text);
    fs::remove(status);
    fs::create_symlink("../../../shelf/STATUS.md", status);
    test::write(root, "shelf/002-beta/STATUS.md", k_status_text);
    fs::create_directory_symlink("../../shelf/002-beta", root / "workflow/workstreams/002-beta");

    for (const char *reference : {"001", "002-beta"}) {
        const auto run = test::run_vrw({"status", "set", reference, "completed"}, root);
        EXPECT_EQ(run.status, 0) << reference << ": " << run.err;
    }

    EXPECT_TRUE(fs::is_symlink(status));
    EXPECT_NE(test::read(root, "shelf/STATUS.md").find("status: completed"), std::string::npos);
    EXPECT_NE(test::read(root, "shelf/002-beta/STATUS.md").find("status: completed"), std::string::npos);
    EXPECT_FALSE(fs::exists(root / "shelf" / k_scratch_folder));
}

// A link among the folders above a new file or folder (the layout, a workstream, a patch, a contract) never
// takes the creation out of the work tree or into `.git`, whichever folder it replaces; a link that stays in
// the work tree is followed.
TEST(SafeWrites, NoCreationLeavesTheWorkTreeThroughALinkedFolder)
{
    const std::string ws(k_workstream);
    struct Case {
        const char *what;
        commands::Command command;
        std::string link;    // a folder of the laid out repository, moved to `target` and linked there
        std::string target;  // in the outside folder, or with "root:" relative to the root
        std::string removed; // removed before the move, so that the command creates it ("" for none)
        std::string verb;    // of "Failed to {verb} {root}/{failure}"
        std::string failure; // relative to the root
    };
    const std::vector<Case> cases = {
        {"the workflow folder, the layout made", commands::InitCommand{}, "workflow", "workflow",
         "workflow/decisions", "create", "workflow/decisions"},
        {"the workflow folder, the decisions README written", commands::InitCommand{}, "workflow", "workflow",
         "workflow/decisions/README.md", "write", "workflow/decisions/README.md"},
        {"the workflow folder moved into .git", commands::InitCommand{}, "workflow", "root:.git/planning",
         "workflow/decisions/README.md", "write", "workflow/decisions/README.md"},
        {"the decisions folder", commands::InitCommand{}, "workflow/decisions", "decisions",
         "workflow/decisions/README.md", "write", "workflow/decisions/README.md"},
        {"the workflow folder, a workstream assembled", commands::NewArgs{"beta"}, "workflow", "workflow", "",
         "create", "workflow/workstreams/002-beta"},
        {"the workflow folder, a patch written", commands::PatchArgs{commands::PatchNewArgs{"small"}},
         "workflow", "workflow", "", "write", "workflow/patches/0002-small.md"},
        {"the workflow folder, the patches folder made", commands::PatchArgs{commands::PatchNewArgs{"small"}},
         "workflow", "workflow", "workflow/patches", "create", "workflow/patches"},
        {"the workstreams folder", commands::OpenApiArgs{commands::ContractInitArgs{"001"}},
         "workflow/workstreams", "workstreams", "", "write", ws + "/contracts/openapi.yaml"},
        {"a workstream's contracts folder", commands::SchemaArgs{commands::SchemaNewArgs{"001", "thing"}},
         ws + "/contracts", "contracts", "", "create", ws + "/contracts/schemas"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::TempRepo repo;
        test::TempDir outside;
        lay_out(repo);
        const fs::path &root = repo.path();
        fs::create_directories(root / ws / "contracts");
        if (!c.removed.empty()) {
            fs::remove_all(root / c.removed);
        }
        const fs::path target =
            c.target.starts_with("root:") ? root / c.target.substr(5) : outside.path() / c.target;
        fs::rename(root / c.link, target);
        fs::create_directory_symlink(target, root / c.link);
        const auto before = snapshot(target);

        EXPECT_EQ(test::lines_or_error(dispatch_command(c.command, "vrw", root)),
                  "error: Failed to " + c.verb + " " + (root / c.failure).string());
        EXPECT_EQ(snapshot(target), before);
    }

    // The workflow folder linked to a folder of the work tree: every creator works through it.
    test::TempRepo repo;
    lay_out(repo);
    const fs::path &root = repo.path();
    fs::remove(root / "workflow/decisions/README.md");
    fs::rename(root / "workflow", root / "planning");
    fs::create_directory_symlink("planning", root / "workflow");
    const std::vector<commands::Command> commands = {
        commands::InitCommand{}, commands::NewArgs{"beta"},
        commands::PatchArgs{commands::PatchNewArgs{"small"}},
        commands::OpenApiArgs{commands::ContractInitArgs{"001"}},
        commands::SchemaArgs{commands::SchemaNewArgs{"001", "thing"}}};
    for (const commands::Command &command : commands) {
        const auto output = dispatch_command(command, "vrw", root);
        EXPECT_TRUE(output) << command.index() << ": " << test::lines_or_error(output);
    }
    for (const char *made : {"decisions/README.md", "workstreams/002-beta/STATUS.md", "patches/0002-small.md",
                             "workstreams/001-billing/contracts/openapi.yaml",
                             "workstreams/001-billing/contracts/schemas/thing.schema.json"}) {
        EXPECT_TRUE(fs::is_regular_file(root / "planning" / made)) << made;
    }
}

// Runs `count` copies of the command at once, the i-th with `name` and i appended; all must succeed.
void run_side_by_side(const fs::path &root, const std::vector<std::string> &command, int count)
{
    std::vector<std::future<test::Run>> runs;
    for (int i = 0; i < count; ++i) {
        std::vector<std::string> args = command;
        args.back() += std::to_string(i);
        runs.push_back(std::async(std::launch::async, [args, &root] { return test::run_vrw(args, root); }));
    }
    for (auto &run : runs) {
        const test::Run done = run.get();
        EXPECT_EQ(done.status, 0) << done.err;
    }
}

TEST(SafeWrites, TwentyCreatorsAtOnceGetTwentyDistinctCompleteItems)
{
    constexpr int k_creators = 20;
    test::TempRepo repo;
    repo.init();
    const fs::path &root = repo.path();
    auto workstreams = std::async(std::launch::async, [&] {
        run_side_by_side(root, {"new", "item"}, k_creators);
    });
    run_side_by_side(root, {"patch", "new", "fix"}, k_creators);
    workstreams.get();

    std::set<std::string> numbers;
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(root / "workflow/workstreams")) {
        const std::string name = entry.path().filename().string();
        numbers.insert(name.substr(0, name.find('-')));
        names.insert(name.substr(name.find('-') + 1));
        for (const char *file :
             {"STATUS.md", "spec.md", "ux.md", "plan.md", "tasks.md", "decisions/README.md"}) {
            EXPECT_GT(fs::file_size(entry.path() / file), 0U) << name << "/" << file;
        }
        EXPECT_TRUE(model::parse_status_file(entry.path() / "STATUS.md")) << name;
    }
    EXPECT_EQ(numbers.size(), std::size_t{k_creators});
    EXPECT_EQ(names.size(), std::size_t{k_creators});
    EXPECT_EQ(*numbers.rbegin(), "020");

    numbers.clear();
    for (const auto &entry : fs::directory_iterator(root / "workflow/patches")) {
        const std::string name = entry.path().filename().string();
        numbers.insert(name.substr(0, name.find('-')));
        EXPECT_TRUE(model::parse_status_file(entry.path())) << name;
    }
    EXPECT_EQ(numbers.size(), std::size_t{k_creators});
    EXPECT_EQ(*numbers.rbegin(), "0020");
    EXPECT_EQ(test::run_vrw({"validate"}, root).status, 0);
}

// A small tmpfs mounted over a folder for one test, unmounted afterwards.
class SmallFileSystem {
  public:
    explicit SmallFileSystem(const fs::path &at) : m_at(at)
    {
        fs::create_directories(at);
        if (::mount("vrw-test", at.c_str(), "tmpfs", 0, "size=256k") != 0) {
            m_error = std::strerror(errno);
        }
    }
    ~SmallFileSystem()
    {
        if (m_error.empty()) {
            ::umount2(m_at.c_str(), MNT_DETACH);
        }
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    // Empty when mounted.
    const std::string &error() const { return m_error; }

  private:
    fs::path m_at;
    std::string m_error;
};

TEST(SafeWrites, CreationOnAFullFileSystemLeavesNothingAndWorksOnceThereIsRoom)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    }
    test::TempDir dir;
    const fs::path root = dir.path() / "repo";
    SmallFileSystem small(root);
    if (!small.error().empty()) {
        GTEST_SKIP() << "cannot mount a tmpfs here: " << small.error();
    }
    fs::create_directory(root / ".git");
    ASSERT_EQ(test::run_vrw({"init"}, root).status, 0);
    test::write(root, fs::path(k_workstream) / "STATUS.md", k_status_text);
    const fs::path fresh = root / "fresh"; // a repository not yet initialised
    fs::create_directories(fresh / ".git");
    {
        // The rest of the room goes to a filler file.
        std::ofstream filler(root / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
        }
    }
    const std::vector<std::vector<std::string>> commands = {
        {"new", "beta"},
        {"patch", "new", "small"},
        {"openapi", "init", "001"},
        {"asyncapi", "init", "001"},
        {"schema", "new", "001", "thing"},
    };
    const auto before = snapshot(root / "workflow");
    for (const auto &args : commands) {
        const auto run = test::run_vrw(args, root);
        EXPECT_EQ(run.status, 1) << args.front() << ": " << run.out;
        EXPECT_TRUE(run.err.starts_with("Failed to ")) << run.err;
        EXPECT_EQ(snapshot(root / "workflow"), before) << args.front();
    }
    const auto init = test::run_vrw({"init"}, fresh);
    EXPECT_EQ(init.status, 1);
    EXPECT_EQ(init.err, "Failed to write " + (fresh / "workflow/decisions/README.md").string() + "\n");
    EXPECT_FALSE(fs::exists(fresh / "workflow"));

    fs::remove(root / "filler");
    EXPECT_EQ(test::run_vrw({"init"}, fresh).status, 0);
    for (const auto &args : commands) {
        const auto run = test::run_vrw(args, root);
        EXPECT_EQ(run.status, 0) << run.err;
    }
    EXPECT_EQ(test::run_vrw({"status", "002"}, root).status, 0);
    EXPECT_GT(fs::file_size(root / "workflow/workstreams/002-beta/tasks.md"), 0U);
    EXPECT_GT(fs::file_size(root / "workflow/patches/0001-small.md"), 0U);
    EXPECT_EQ(test::run_vrw({"validate"}, root).status, 0);
}

} // namespace
} // namespace vrw
