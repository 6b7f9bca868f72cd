/*
 * Reads and writes the GitHub settings through the YAML layer that keeps each scalar's style and
 * source text. Parsing walks the root mapping with walk_mapping and hands each known key to a
 * reader that checks its shape, tracking seen keys to reject repeats, while `auto_sync` gets its
 * own nested walk that starts from the defaults. Required fields sit in optionals and are checked
 * only after the whole walk, so a bad or repeated key fails before a missing one is reported.
 * Rendering builds a mapping in fixed key order and emits it.
 */
#include "github/settings.hpp"

#include "github/field_errors.hpp"
#include "github/messages.hpp"
#include "platform/yaml.hpp"

#include <optional>
#include <utility>

namespace vrw::github {

namespace {

// The settings' rules depend on how a scalar was written: `repo` and `mode` take a scalar's text as written
// (a plain 1.50 stays "1.50"), `enabled` accepts only plain booleans, and an empty `auto_sync` differs from
// one written `null`. Tags are looked through.

bool is_scalar(const yaml::Value &value)
{
    return !value.is_sequence() && !value.is_mapping();
}

bool is_empty_plain(const yaml::Value &value)
{
    // Matches an empty value such as `auto_sync:` with nothing after it; a quoted "" differs in
    // style and a written null has the text "null", so neither matches.
    return is_scalar(value) && value.style() == yaml::ScalarStyle::plain && value.source_text().empty();
}

Result<std::string> read_text(const yaml::Value &value, std::string_view field)
{
    if (!is_scalar(value)) {
        return fail("`" + std::string(field) + "` must be a scalar");
    }
    // Returns the text as written rather than a typed conversion, so `repo: 007` stays "007".
    return value.source_text();
}

Result<bool> read_bool(const yaml::Value &value, std::string_view field)
{
    // Only the plain style is tried, so a quoted "true" is rejected; yaml::bool_text decides which
    // spellings count.
    if (is_scalar(value) && value.style() == yaml::ScalarStyle::plain) {
        if (const auto flag = yaml::bool_text(value.source_text())) {
            return *flag;
        }
    }
    return fail("`" + std::string(field) + "` must be a boolean");
}

// Walks a mapping's entries, calling `field(key, value)` with the key's text and the value, tags looked
// through; a key must be a scalar.
template <class OnField> Status walk_mapping(const yaml::Value &mapping, OnField &&field)
{
    for (const auto &[key, value] : mapping.as_mapping()) {
        const yaml::Value &name = key.untagged();
        // A mapping or sequence used as a key fails the whole walk, and the first error a callback
        // returns also stops it through VRW_TRY.
        if (!is_scalar(name)) {
            return fail("setting names must be scalars");
        }
        VRW_TRY(field(name.source_text(), value.untagged()));
    }
    return {};
}

Result<AutoSyncConfig> deserialize_auto_sync_config(const yaml::Value &node)
{
    // Starting from the defaults means any key left out keeps false or "changed", and an empty
    // value returns them untouched.
    AutoSyncConfig config = default_auto_sync();
    if (is_empty_plain(node)) {
        return config;
    }
    if (!node.is_mapping()) {
        return fail("`auto_sync` must be a mapping");
    }
    bool seen_enabled = false;
    bool seen_mode = false;
    auto walked = walk_mapping(node, [&](std::string_view key, const yaml::Value &value) -> Status {
        if (key == "enabled") {
            // std::exchange sets the flag and returns its old value, so only a second occurrence
            // reports a duplicate.
            if (std::exchange(seen_enabled, true)) {
                return duplicate_field(key);
            }
            auto enabled = read_bool(value, "auto_sync.enabled");
            VRW_TRY(enabled);
            config.enabled = *enabled;
        } else if (key == "mode") {
            if (std::exchange(seen_mode, true)) {
                return duplicate_field(key);
            }
            auto mode = read_text(value, "auto_sync.mode");
            VRW_TRY(mode);
            config.mode = std::move(*mode);
        }
        return {};
    });
    VRW_TRY(walked);
    return config;
}

} // namespace

std::string default_sync_mode()
{
    return "changed";
}

AutoSyncConfig default_auto_sync()
{
    return {false, default_sync_mode()};
}

Result<std::string> serialize_github_config(const GithubConfig &config)
{
    using yaml::Value;
    const Value auto_sync = Value::mapping({
        {Value::string("enabled"), Value::boolean(config.auto_sync.enabled)},
        {Value::string("mode"), Value::string(config.auto_sync.mode)},
    });
    const Value root = Value::mapping({
        {Value::string("enabled"), Value::boolean(config.enabled)},
        {Value::string("repo"), Value::string(config.repo)},
        {Value::string("auto_sync"), auto_sync},
    });
    // On an emit failure the result carries k_render_github_config.
    return context::fixed(yaml::emit(root), k_render_github_config);
}

Result<GithubConfig> deserialize_github_config(std::string_view text)
{
    auto document = yaml::parse_with_styles(text);
    VRW_TRY(document);
    GithubConfig config;
    // With no document in the text root stays null, every field stays unset, and parsing ends on
    // the missing `enabled` failure.
    const yaml::Value *root = *document ? &(*document)->untagged() : nullptr;
    // An empty plain root passes here just like no document and also ends on the missing `enabled`
    // failure.
    if (root != nullptr && !is_empty_plain(*root) && !root->is_mapping()) {
        return fail("the settings must be a mapping");
    }
    std::optional<bool> enabled;
    std::optional<std::string> repo;
    bool seen_auto_sync = false;
    if (root != nullptr && root->is_mapping()) {
        auto walked = walk_mapping(*root, [&](std::string_view key, const yaml::Value &value) -> Status {
            if (key == "enabled") {
                if (enabled) {
                    return duplicate_field(key);
                }
                auto flag = read_bool(value, key);
                VRW_TRY(flag);
                enabled = *flag;
            } else if (key == "repo") {
                if (repo) {
                    return duplicate_field(key);
                }
                auto repo_text = read_text(value, key);
                VRW_TRY(repo_text);
                repo = std::move(*repo_text);
            } else if (key == "auto_sync") {
                // `auto_sync` has a default rather than an optional, so a separate flag records
                // whether it was seen.
                if (std::exchange(seen_auto_sync, true)) {
                    return duplicate_field(key);
                }
                auto auto_sync = deserialize_auto_sync_config(value);
                VRW_TRY(auto_sync);
                config.auto_sync = std::move(*auto_sync);
            }
            return {};
        });
        VRW_TRY(walked);
    }
    // Checked after the walk, in this order, so `enabled` is reported missing before `repo`.
    if (!enabled) {
        return fail("missing field `enabled`");
    }
    if (!repo) {
        return fail("missing field `repo`");
    }
    config.enabled = *enabled;
    config.repo = std::move(*repo);
    return config;
}

} // namespace vrw::github
