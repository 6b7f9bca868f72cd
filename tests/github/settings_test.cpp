/*
 * Tests reading a GitHub repository reference into an owner/name slug, and the round trip of the
 * GitHub settings between GithubConfig and YAML text. Slug tests give inputs that must all yield
 * acme/widgets and inputs that must all fail with one message. Config tests check the exact text
 * the serializer writes and that it reads back to the same value, which loose forms the reader
 * takes, and that each broken file is refused with a message naming its cause.
 */
#include "github/repo_slug.hpp"
#include "github/settings.hpp"

#include <gtest/gtest.h>

namespace vrw::github {
namespace {

TEST(RepoSlug, AcceptsTheThreeForms)
{
    const RepoSlug acme{"acme", "widgets"};
    for (const char *text : {
             "acme/widgets",
             "  acme/widgets\n",
             "acme/widgets.git",
             "acme/widgets.git.git",
             "https://github.com/acme/widgets",
             "https://github.com/acme/widgets.git",
             "https://github.com/https://github.com/acme/widgets",
             "git@github.com:acme/widgets.git",
             "\u3000git@github.com:acme/widgets\u2029",
         }) {
        auto slug = parse_repo_slug(text);
        ASSERT_TRUE(slug) << text;
        EXPECT_EQ(*slug, acme) << text;
    }
    // Only lower-case .git is stripped, and a name may keep characters such as `?` or an owner a
    // space, which repo_endpoint then percent-encodes.
    EXPECT_EQ(parse_repo_slug("acme/widgets.GIT")->name, "widgets.GIT");
    EXPECT_EQ(parse_repo_slug("a b/c?d")->name, "c?d");
}

TEST(RepoSlug, RefusesEverythingElse)
{
    for (const char *text : {
             "",
             "acme",
             "/widgets",
             "acme/",
             "acme/widgets/",
             "a/b/c",
             "acme//widgets",
             "acme/.git",
             "https://github.com/acme/widgets/",
             "HTTPS://github.com/acme/widgets",
             "https://github.com/acme/widgets/issues/3",
             "git@github.com:https://github.com/acme/widgets",
             "http://github.com/acme/widgets",
             "github.com/acme/widgets",
             "ssh://git@github.com/acme/widgets.git",
             "https://gitlab.com/acme/widgets",
         }) {
        auto slug = parse_repo_slug(text);
        ASSERT_FALSE(slug) << text;
        // Every refusal gives this same message, whatever the cause.
        EXPECT_EQ(slug.error().message(), "GitHub repository must use owner/name format.");
    }
}

TEST(GithubConfig, WrittenInFiveLinesAndReadBack)
{
    GithubConfig config;
    config.enabled = true;
    config.repo = "acme/widgets";
    config.auto_sync.enabled = true;
    // auto_sync is written in full, mode included, even though only enabled was set.
    auto text = serialize_github_config(config);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "enabled: true\nrepo: acme/widgets\nauto_sync:\n  enabled: true\n  mode: changed\n");
    EXPECT_EQ(*deserialize_github_config(*text), config);

    config.repo = "123"; // would read back as a number unless quoted
    // The defaults are enabled false and mode changed, as the expected text below shows.
    config.auto_sync = default_auto_sync();
    text = serialize_github_config(config);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "enabled: true\nrepo: \"123\"\nauto_sync:\n  enabled: false\n  mode: changed\n");
    EXPECT_EQ(*deserialize_github_config(*text), config);

    // A repo holding the lone byte 0xFF cannot be rendered, so the serializer returns an error
    // instead of text.
    config.repo = "\xFF";
    text = serialize_github_config(config);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message(), "Failed to render GitHub config");
}

TEST(GithubConfig, ReadingRules)
{
    struct Case {
        const char *text;
        bool enabled;
        const char *repo;
        AutoSyncConfig auto_sync;
    };
    const AutoSyncConfig defaults = default_auto_sync();
    // Booleans may be written true, True or TRUE (and likewise false); a missing or empty
    // auto_sync takes the defaults, and a partial one fills the other field from them; repo and
    // mode keep their scalar text as written, so 1.50 stays 1.50 and ~ stays ~ rather than
    // becoming null.
    const Case cases[] = {
        {"enabled: true\nrepo: a/b\n", true, "a/b", defaults},
        {"enabled: True\nrepo: a/b\nauto_sync:\n", true, "a/b", defaults},
        {"enabled: FALSE\nrepo: a/b\nauto_sync: {mode: manual}\n", false, "a/b", {false, "manual"}},
        {"enabled: false\nrepo: a/b\nauto_sync: {enabled: TRUE, extra: [1]}\n",
         false,
         "a/b",
         {true, "changed"}},
        // `repo` and `mode` as written; keys in any style; unknown keys skipped however nested.
        {"'enabled': true\n\"repo\": 1.50\nother: {a: [b, {c: d}]}\nauto_sync: {mode: 0x10}\n",
         true,
         "1.50",
         {false, "0x10"}},
        {"enabled: true\nrepo:\n", true, "", defaults},
        {"enabled: true\nrepo: ~\n", true, "~", defaults},
        {"enabled: true\nrepo: 'x/y'\n# comment\n", true, "x/y", defaults},
        // Aliases are followed, for values and keys.
        {"a: &r a/b\nk: &k repo\nenabled: true\n*k : *r\n", true, "a/b", defaults},
        // A repeated anchor stands for its latest node, as everywhere in YAML.
        {"a: &r x/y\nb: &r a/b\nenabled: true\nrepo: *r\n", true, "a/b", defaults},
        // Tags are looked through; `enabled` asks only that the boolean be written plain.
        {"enabled: !!str true\nrepo: !t 12\nauto_sync: !!null\n", true, "12", defaults},
    };
    for (const Case &c : cases) {
        auto config = deserialize_github_config(c.text);
        ASSERT_TRUE(config) << c.text << ": " << config.error().message();
        EXPECT_EQ(config->enabled, c.enabled) << c.text;
        EXPECT_EQ(config->repo, c.repo) << c.text;
        EXPECT_EQ(config->auto_sync, c.auto_sync) << c.text;
    }
}

TEST(GithubConfig, RefusesBrokenFiles)
{
    struct Case {
        std::string text;
        const char *cause;
    };
    // Refused: no enabled or no repo; enabled quoted, as yes, or in mixed case; a known key given
    // twice; a non-scalar repo; an explicit null or a sequence for auto_sync; a non-boolean
    // auto_sync.enabled; 600 open brackets, refused for nesting; non-scalar keys; a document that
    // is not a mapping; a second document; YAML syntax errors, whose message names the line.
    const Case cases[] = {
        {"", "missing field `enabled`"},
        {"# only a comment\n\n", "missing field `enabled`"},
        {"---\n", "missing field `enabled`"},
        {"repo: a/b\n", "missing field `enabled`"},
        {"other: 1\n", "missing field `enabled`"},
        {"enabled: true\n", "missing field `repo`"},
        {"enabled: 'true'\nrepo: a/b\n", "`enabled`"},
        {"enabled: yes\nrepo: a/b\n", "`enabled`"},
        {"enabled: tRUE\nrepo: a/b\n", "`enabled`"},
        {"enabled: true\nrepo: a/b\nrepo: c/d\n", "repeated"},
        {"enabled: true\nrepo: a/b\n!t repo: c/d\n", "duplicate field `repo`"},
        {"enabled: true\n\"enabled\": true\nrepo: a/b\n", "repeated"},
        {"enabled: true\nrepo: a/b\nauto_sync:\n!t auto_sync:\n", "duplicate field `auto_sync`"},
        {"enabled: true\nrepo: [a, b]\n", "`repo`"},
        {"enabled: true\nrepo: {a: b}\n", "`repo`"},
        {"enabled: true\nrepo: a/b\nauto_sync: null\n", "`auto_sync`"},
        {"enabled: true\nrepo: a/b\nauto_sync: ~\n", "`auto_sync`"},
        {"enabled: true\nrepo: a/b\nauto_sync: []\n", "`auto_sync`"},
        {"enabled: true\nrepo: a/b\nauto_sync: {enabled: 1}\n", "`auto_sync.enabled`"},
        {"enabled: true\nrepo: a/b\nauto_sync: {mode: a, !t mode: b}\n", "duplicate field `mode`"},
        {"enabled: true\nrepo: a/b\nauto_sync: {enabled: true, !t enabled: true}\n",
         "duplicate field `enabled`"},
        {"enabled: true\nrepo: a/b\nx: " + std::string(600, '[') + "\n", "nesting"},
        {"enabled: true\nrepo: a/b\nauto_sync: {mode: [x]}\n", "`auto_sync.mode`"},
        {"[a]: 1\n", "scalars"},
        {"just text\n", "mapping"},
        {"- enabled\n", "mapping"},
        {"null\n", "mapping"},
        {"enabled: true\nrepo: a/b\n---\nenabled: false\n", "more than one"},
        {"enabled: [\n", "line"},
        {"repo: *unknown\n", "line"},
    };
    for (const Case &c : cases) {
        auto config = deserialize_github_config(c.text);
        ASSERT_FALSE(config) << c.text;
        // A plain or quoted repeat reports `repeated`, while a repeat made through a tag reports
        // `duplicate field`, so each case checks only its own fragment.
        EXPECT_NE(config.error().message().find(c.cause), std::string::npos)
            << c.text << ": " << config.error().message();
    }
}

} // namespace
} // namespace vrw::github
