/*
 * Tests status show, list and set for workstreams and patches through item_status, against a fresh
 * initialized repository whose fixture holds 001-a with two PRs, 002-b with no status file and
 * 003-c with an empty PR list. The set tests compare the exact rewritten frontmatter and check
 * that quoting and oversized integers in extra keys survive. They also check that the rewrite
 * keeps extended attributes, ACL and mode, yet gives a new inode when only a security label is
 * present. Other tests pin the order of error checks, the usage text and patch status.
 */
#include "commands/patch.hpp"
#include "commands/status.hpp"
#include "dispatch.hpp"
#include "model/naming.hpp"
#include "platform/clock.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdint>
#include <cstring>

namespace vrw::commands {
namespace {

// Builds a status document whose summary is derived from the status; extra is inserted verbatim
// before the closing fence, so it must end with a newline, as in "prs: []\n".
std::string status_file(std::string_view status, std::string_view extra = "")
{
    return "---\nstatus: " + std::string(status) + "\nsummary: Work on " + std::string(status) +
           "\nupdated: 2024-01-02\n" + std::string(extra) + "---\n\n# Status\n";
}

class StatusCommandTest : public ::testing::Test {
  protected:
    // Each test gets its own repository; 002-b is made as an empty folder so show can reach the
    // read error for a missing status file.
    StatusCommandTest()
    {
        repo.init();
        test::write(root(), "workflow/workstreams/001-a/STATUS.md", status_file("open", "prs:\n- 4\n- 5\n"));
        fs::create_directories(root() / "workflow/workstreams/002-b");
        test::write(root(), "workflow/workstreams/003-c/STATUS.md", status_file("completed", "prs: []\n"));
    }

    const fs::path &root() const { return repo.path(); }

    // The reference and the StatusCommand are alternatives to item_status: show passes only a
    // reference, while set and list pass only a command.
    Result<CommandOutput> show(const char *reference, model::ItemKind kind = model::ItemKind::workstream)
    {
        return item_status(test::place(root()), std::string(reference), std::nullopt, kind);
    }
    Result<CommandOutput> set(StatusSetArgs args, model::ItemKind kind = model::ItemKind::workstream)
    {
        return item_status(test::place(root()), std::nullopt, StatusCommand{std::move(args)}, kind);
    }
    Result<CommandOutput> list(std::optional<std::string> filter,
                               model::ItemKind kind = model::ItemKind::workstream)
    {
        return item_status(test::place(root()), std::nullopt,
                           StatusCommand{StatusListArgs{std::move(filter)}}, kind);
    }

    // Members are built before the constructor body runs, so repo already exists when the body
    // calls init on it.
    test::TempRepo repo;
};

TEST_F(StatusCommandTest, ShowUsesTheDisplayName)
{
    // The numeric id 001 resolves to the full name 001-a, and PR numbers are joined with commas in
    // file order.
    EXPECT_EQ(show("001").value(),
              (CommandOutput{"Workstream: 001-a", "Status: open", "Summary: Work on open",
                             "Updated: 2024-01-02", "PRs: 4, 5"}));
    EXPECT_EQ(show("003-c").value().size(), 4u); // an empty PR list prints no PRs line
    EXPECT_EQ(show("999").error().message(),
              "Workstream not found: 999. Use the numeric id or full name from workflow/workstreams/.");
    // 002-b resolves as a workstream, but reading its missing STATUS.md fails; the message gives
    // the full path under the root.
    EXPECT_EQ(show("002").error().message(),
              "Failed to read " + (root() / "workflow/workstreams/002-b/STATUS.md").string());
}

TEST_F(StatusCommandTest, List)
{
    // 002-b, which has no status file, is left out rather than failing the list, and the PRs
    // suffix appears only for a nonempty list.
    EXPECT_EQ(list(std::nullopt).value(),
              (CommandOutput{"001-a: open | 2024-01-02 | Work on open | PRs: 4, 5",
                             "003-c: completed | 2024-01-02 | Work on completed"}));
    EXPECT_EQ(list("completed").value(),
              (CommandOutput{"003-c: completed | 2024-01-02 | Work on completed"}));
    EXPECT_EQ(list("proposed").value(), (CommandOutput{"No workstreams found with status `proposed`."}));
    // Status values are case-sensitive, and an unknown filter is an error rather than an empty
    // result.
    EXPECT_EQ(list("Done").error().message(),
              "Unsupported status `Done`. Valid values are: proposed, open, completed");
    // After init the patches folder holds nothing, which gives the plural no-items message instead
    // of an error.
    EXPECT_EQ(list(std::nullopt, model::ItemKind::patch).value(), (CommandOutput{"No patches found."}));

    // A status file without a summary fails the whole list, not just its own row.
    test::write(root(), "workflow/workstreams/004-d/STATUS.md", "---\nstatus: open\nupdated: x\n---\n");
    EXPECT_EQ(list(std::nullopt).error().message(),
              "Missing required `summary` field in " +
                  (root() / "workflow/workstreams/004-d/STATUS.md").string());

    // Status files are read from the items folder; messages still name them from the root.
    fs::remove_all(root() / "workflow/workstreams/004-d");
    // A folder named STATUS.md is picked up as a status file but cannot be read, so the list fails
    // with a read error.
    fs::create_directories(root() / "workflow/workstreams/005-e/STATUS.md");
    EXPECT_EQ(list(std::nullopt).error().message(),
              "Failed to read " + (root() / "workflow/workstreams/005-e/STATUS.md").string());
    // Each file directly in workflow/patches is read as a status file, so one without frontmatter
    // fails the list.
    test::write(root(), "workflow/patches/0001-x.md", "no frontmatter\n");
    EXPECT_EQ(list(std::nullopt, model::ItemKind::patch).error().message(),
              "Status file must start with frontmatter");
}

TEST_F(StatusCommandTest, SetWritesOnceAndReportsTheWrittenDocument)
{
    // Set stamps updated with today_string, so the expectation reads the same value.
    const std::string today = today_string();
    // With no summary given, the old one is kept; PRs 12 and 7 replace the empty list in the given
    // order, unsorted.
    EXPECT_EQ(set({"003", "completed", std::nullopt, {12, 7}, false}).value(),
              (CommandOutput{"Updated status for workstream: 003-c", "Status: completed",
                             "Summary: Work on completed", "Updated: " + today, "PRs: 12, 7"}));
    // The rewrite keeps status, summary and updated first, then prs, and adds a blank line before
    // the closing fence; the body after the frontmatter is unchanged.
    EXPECT_EQ(test::read(root(), "workflow/workstreams/003-c/STATUS.md"),
              "---\nstatus: completed\nsummary: Work on completed\nupdated: " + today +
                  "\nprs:\n- 12\n- 7\n\n---\n\n# Status\n");

    // An empty summary replaces the old one instead of keeping it, and the fifth argument set to
    // true drops the prs key even though PR 5 is passed.
    EXPECT_EQ(set({"001", "open", "", {5}, true}).value(),
              (CommandOutput{"Updated status for workstream: 001-a", "Status: open",
                             "Summary: ", "Updated: " + today}));
    EXPECT_EQ(test::read(root(), "workflow/workstreams/001-a/STATUS.md").find("prs"), std::string::npos);
}

// Extra keys whose quoted values a YAML 1.1 reader would read as a boolean, a base-60 number or the value
// key keep their quotes; `updated` stays a plain date, as the templates and the pre-commit hook write it.
TEST_F(StatusCommandTest, SetKeepsQuotesThatYaml11ReadersNeed)
{
    test::write(root(), "workflow/workstreams/001-a/STATUS.md",
                status_file("open", "flag: \"yes\"\nt: '22:22'\nop: \"=\"\nword: plain\n"));
    ASSERT_TRUE(set({"001", "completed", std::nullopt, {}, true}));
    // Extra keys come out sorted by name (flag, op, t, word), the single-quoted '22:22' is written
    // with double quotes, and word stays plain.
    EXPECT_EQ(test::read(root(), "workflow/workstreams/001-a/STATUS.md"),
              "---\nstatus: completed\nsummary: Work on open\nupdated: " + today_string() +
                  "\nflag: \"yes\"\nop: \"=\"\nt: \"22:22\"\nword: plain\n\n---\n\n# Status\n");
}

// Extra integers that no 64-bit type holds keep their digits; those that fit are written in decimal.
TEST_F(StatusCommandTest, SetKeepsIntegersBeyond64Bits)
{
    // 123456789012345678901 is above any 64-bit value and -9223372036854775809 is one below the
    // smallest signed one, so both keep their digits; +12 fits and comes back as 12.
    test::write(
        root(), "workflow/workstreams/001-a/STATUS.md",
        status_file("open", "ticket_id: 123456789012345678901\nlow: -9223372036854775809\nsmall: +12\n"));
    ASSERT_TRUE(set({"001", "completed", std::nullopt, {}, true}));
    EXPECT_EQ(
        test::read(root(), "workflow/workstreams/001-a/STATUS.md"),
        "---\nstatus: completed\nsummary: Work on open\nupdated: " + today_string() +
            "\nlow: -9223372036854775809\nsmall: 12\nticket_id: 123456789012345678901\n\n---\n\n# Status\n");
}

// The value of the extended attribute `name` of the file, or none.
std::optional<std::string> attribute(const fs::path &file, const char *name)
{
    // Reads at most 4096 bytes; a missing attribute or a longer value makes getxattr return a
    // negative size, giving none.
    std::string value(4096, '\0');
    const ssize_t size = ::getxattr(file.c_str(), name, value.data(), value.size());
    if (size < 0) {
        return std::nullopt;
    }
    // getxattr returns the value's length, so the zero padding past it is trimmed.
    value.resize(static_cast<std::size_t>(size));
    return value;
}

// An access ACL in the kernel's form: user::rw-, user:daemon:rw-, group::r--, mask::rw-, other::r--.
std::string daemon_acl()
{
    constexpr std::uint32_t k_undefined = 0xFFFFFFFF;
    const struct {
        std::uint16_t tag;
        std::uint16_t perm;
        std::uint32_t id;
    } entries[] = {{0x01, 6, k_undefined},
                   {0x02, 6, 1},
                   {0x04, 4, k_undefined},
                   {0x10, 6, k_undefined},
                   {0x20, 4, k_undefined}};
    const std::uint32_t version = 2;
    // The blob is a 4-byte version followed by one 8-byte record per entry, each field copied in
    // host byte order.
    std::string acl(reinterpret_cast<const char *>(&version), sizeof version);
    for (const auto &entry : entries) {
        acl.append(reinterpret_cast<const char *>(&entry.tag), 2);
        acl.append(reinterpret_cast<const char *>(&entry.perm), 2);
        acl.append(reinterpret_cast<const char *>(&entry.id), 4);
    }
    return acl;
}

TEST_F(StatusCommandTest, SetKeepsTheFilesAclAndExtendedAttributes)
{
    const fs::path file = root() / "workflow/workstreams/001-a/STATUS.md";
    // Skips where the file system refuses user attributes, since the test needs one to show that
    // extended attributes survive the set.
    if (::setxattr(file.c_str(), "user.reviewer", "alice", 5, 0) != 0) {
        GTEST_SKIP() << "no user attributes here: " << std::strerror(errno);
    }
    const std::string acl = daemon_acl();
    // Setting the ACL may be refused; then only the user attribute and the mode are compared.
    const bool with_acl = ::setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    const auto acl_before = attribute(file, "system.posix_acl_access");
    // The mode is taken before the set so that any change made by the rewrite shows up in the
    // comparison.
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    ASSERT_TRUE(set(StatusSetArgs{"001", "completed", std::nullopt, {}, false}));

    EXPECT_NE(test::read(root(), "workflow/workstreams/001-a/STATUS.md").find("status: completed"),
              std::string::npos);
    EXPECT_EQ(attribute(file, "user.reviewer"), "alice");
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode); // the group bits (the ACL's mask) never widen
    if (with_acl) {
        EXPECT_EQ(attribute(file, "system.posix_acl_access"), acl_before);
    }
    // No .vrw_tmp entry may be left beside the file once the set has finished.
    EXPECT_FALSE(fs::exists(file.parent_path() / ".vrw_tmp"));
}

// A security label alone, which every file carries where SELinux runs, keeps the write atomic: the file is
// replaced (a new inode), not rewritten in place.
TEST_F(StatusCommandTest, SetReplacesAFileThatCarriesOnlyASecurityLabel)
{
    const fs::path file = root() / "workflow/workstreams/001-a/STATUS.md";
    const std::string label = "system_u:object_r:user_home_t:s0";
    if (::setxattr(file.c_str(), "security.selinux", label.data(), label.size(), 0) != 0) {
        GTEST_SKIP() << "no security labels here: " << std::strerror(errno);
    }
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    ASSERT_TRUE(set(StatusSetArgs{"001", "completed", std::nullopt, {}, false}));

    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // A different inode shows the file was replaced rather than overwritten in place.
    EXPECT_NE(after.st_ino, before.st_ino);
}

TEST_F(StatusCommandTest, SetChecksInOrder)
{
    const std::string before = test::read(root(), "workflow/workstreams/001-a/STATUS.md");
    // Both the reference and the status are bad here; the reference error comes first, so the
    // reference is checked before the status.
    EXPECT_EQ(set({"999", "bogus", {}, {}, false}).error().message(),
              "Workstream not found: 999. Use the numeric id or full name from workflow/workstreams/.");
    EXPECT_EQ(set({"001", "Open", {}, {}, false}).error().message(),
              "Unsupported status `Open`. Valid values are: proposed, open, completed");
    // Neither failed set changed the file.
    EXPECT_EQ(test::read(root(), "workflow/workstreams/001-a/STATUS.md"), before);
}

TEST_F(StatusCommandTest, UsageTextIsTheCommandsOwnError)
{
    // Called directly with no subcommand, run_status and run_patch return their usage text as the
    // error; the patch form names patch in every line.
    EXPECT_EQ(run_status(test::place(root()), StatusArgs{}).error().message(),
              "Usage:\n  vrw status <workstream>\n  vrw status set <workstream> <status> [--summary <text>] "
              "[--pr <number>]... [--clear-prs]\n  vrw status list [--status <value>]");
    EXPECT_EQ(
        run_patch(test::place(root()), PatchArgs{PatchStatusArgs{}}).error().message(),
        "Usage:\n  vrw patch status <patch>\n  vrw patch status set <patch> <status> [--summary <text>] "
        "[--pr <number>]... [--clear-prs]\n  vrw patch status list [--status <value>]");

    test::TempRepo uninitialized;
    // Through dispatch the initialization check runs first, so an uninitialized repository gets
    // that message instead of the usage text.
    EXPECT_EQ(dispatch_command(StatusArgs{}, "vrw", uninitialized.path()).error().message(),
              "Repository is not initialized for Varnel Workflow. Run `vrw init` first.");
}

TEST_F(StatusCommandTest, PatchStatus)
{
    // The first patch in an empty folder gets number 0001, and the name Fix login becomes
    // fix-login.
    EXPECT_EQ(run_patch(test::place(root()), PatchArgs{PatchNewArgs{"Fix login"}}).value(),
              (CommandOutput{
                  "Created patch: workflow/patches/0001-fix-login.md",
                  "Next step: fill in the patch summary, scope, implementation notes, and validation."}));
    // The patch id 0001 resolves to the full name 0001-fix-login.
    EXPECT_EQ(show("0001", model::ItemKind::patch).value().front(), "Patch: 0001-fix-login");
    EXPECT_EQ(set({"0001", "completed", {}, {}, false}, model::ItemKind::patch).value().front(),
              "Updated status for patch: 0001-fix-login");

    // The valid 0001-fix-login.md is still present, so the list error below can only come from
    // README, which is read even without an .md suffix.
    test::write(root(), "workflow/patches/README", "notes\n");
    EXPECT_EQ(list(std::nullopt, model::ItemKind::patch).error().message(),
              "Status file must start with frontmatter");
}

} // namespace
} // namespace vrw::commands
