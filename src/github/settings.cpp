#include "github/settings.hpp"

#include "context.hpp"
#include "platform/yaml.hpp"

#include <yaml.h>

#include <optional>
#include <utility>

namespace vrw::github {

namespace {

// The settings file is read from libyaml's node graph rather than from the YAML value tree, because its rules
// depend on how a scalar was written: `repo` and `mode` take a scalar's text as written (a plain 1.50 stays
// "1.50"), `enabled` accepts only plain booleans, and an empty `auto_sync` differs from one written `null`.
// The graph also follows aliases without expanding them.
class NodeGraph {
  public:
    NodeGraph() = default;
    NodeGraph(const NodeGraph &) = delete;
    NodeGraph &operator=(const NodeGraph &) = delete;
    ~NodeGraph()
    {
        if (m_loaded) {
            yaml_document_delete(&m_document);
        }
    }

    // Loads the one document of `text`; fails on a syntax error or a second document.
    Status load(std::string_view text)
    {
        // The YAML layer's reader first: it refuses what libyaml's loader would take too long over (deep
        // nesting, aliases that expand too far) and repeated keys, as every YAML read of this program does.
        if (auto checked = yaml::parse(text); !checked) {
            return fail(std::move(checked.error()));
        }
        yaml_parser_t parser;
        if (yaml_parser_initialize(&parser) == 0) {
            return fail("cannot initialise the YAML parser");
        }
        yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char *>(text.data()),
                                     text.size());
        Status status = load_one(parser);
        yaml_parser_delete(&parser);
        return status;
    }

    // The root node; none for an empty stream.
    const yaml_node_t *root() { return yaml_document_get_root_node(&m_document); }
    const yaml_node_t *node(int index) { return yaml_document_get_node(&m_document, index); }

  private:
    Status load_one(yaml_parser_t &parser)
    {
        if (yaml_parser_load(&parser, &m_document) == 0) {
            return fail(problem(parser));
        }
        m_loaded = true;
        if (root() == nullptr) {
            return {};
        }
        yaml_document_t next;
        if (yaml_parser_load(&parser, &next) == 0) {
            return fail(problem(parser));
        }
        const bool second = yaml_document_get_root_node(&next) != nullptr;
        yaml_document_delete(&next);
        if (second) {
            return fail("more than one YAML document");
        }
        return {};
    }

    static std::string problem(const yaml_parser_t &parser)
    {
        return std::string(parser.problem != nullptr ? parser.problem : "invalid YAML") + " at line " +
               std::to_string(parser.problem_mark.line + 1);
    }

    yaml_document_t m_document{};
    bool m_loaded = false;
};

std::string_view scalar_text(const yaml_node_t &node)
{
    return {reinterpret_cast<const char *>(node.data.scalar.value), node.data.scalar.length};
}

bool is_empty_plain(const yaml_node_t &node)
{
    return node.type == YAML_SCALAR_NODE && node.data.scalar.style == YAML_PLAIN_SCALAR_STYLE &&
           node.data.scalar.length == 0;
}

Result<std::string> read_text(const yaml_node_t &node, std::string_view field)
{
    if (node.type != YAML_SCALAR_NODE) {
        return fail("`" + std::string(field) + "` must be a scalar");
    }
    return std::string(scalar_text(node));
}

Result<bool> read_bool(const yaml_node_t &node, std::string_view field)
{
    if (node.type == YAML_SCALAR_NODE && node.data.scalar.style == YAML_PLAIN_SCALAR_STYLE) {
        const std::string_view text = scalar_text(node);
        if (text == "true" || text == "True" || text == "TRUE") {
            return true;
        }
        if (text == "false" || text == "False" || text == "FALSE") {
            return false;
        }
    }
    return fail("`" + std::string(field) + "` must be a boolean");
}

// Walks a mapping's entries, calling `field(key, value)` for each; a key must be a scalar.
template <class OnField> Status walk_mapping(NodeGraph &graph, const yaml_node_t &mapping, OnField &&field)
{
    for (const yaml_node_pair_t *pair = mapping.data.mapping.pairs.start;
         pair < mapping.data.mapping.pairs.top; ++pair) {
        const yaml_node_t *key = graph.node(pair->key);
        const yaml_node_t *value = graph.node(pair->value);
        if (key == nullptr || value == nullptr || key->type != YAML_SCALAR_NODE) {
            return fail("setting names must be scalars");
        }
        if (auto status = field(scalar_text(*key), *value); !status) {
            return status;
        }
    }
    return {};
}

std::unexpected<Error> repeated(std::string_view field)
{
    return fail("duplicate field `" + std::string(field) + "`");
}

Result<AutoSyncConfig> deserialize_auto_sync_config(NodeGraph &graph, const yaml_node_t &node)
{
    AutoSyncConfig config = default_auto_sync();
    if (is_empty_plain(node)) {
        return config;
    }
    if (node.type != YAML_MAPPING_NODE) {
        return fail("`auto_sync` must be a mapping");
    }
    bool seen_enabled = false;
    bool seen_mode = false;
    auto walked = walk_mapping(graph, node, [&](std::string_view key, const yaml_node_t &value) -> Status {
        if (key == "enabled") {
            if (std::exchange(seen_enabled, true)) {
                return repeated(key);
            }
            auto enabled = read_bool(value, "auto_sync.enabled");
            if (!enabled) {
                return fail(std::move(enabled.error()));
            }
            config.enabled = *enabled;
        } else if (key == "mode") {
            if (std::exchange(seen_mode, true)) {
                return repeated(key);
            }
            auto mode = read_text(value, "auto_sync.mode");
            if (!mode) {
                return fail(std::move(mode.error()));
            }
            config.mode = std::move(*mode);
        }
        return {};
    });
    if (!walked) {
        return fail(std::move(walked.error()));
    }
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
    return context::fixed(yaml::emit(root), context::k_render_github_config);
}

Result<GithubConfig> deserialize_github_config(std::string_view text)
{
    NodeGraph graph;
    if (auto loaded = graph.load(text); !loaded) {
        return fail(std::move(loaded.error()));
    }
    GithubConfig config;
    const yaml_node_t *root = graph.root();
    if (root != nullptr && !is_empty_plain(*root) && root->type != YAML_MAPPING_NODE) {
        return fail("the settings must be a mapping");
    }
    std::optional<bool> enabled;
    std::optional<std::string> repo;
    bool seen_auto_sync = false;
    if (root != nullptr && root->type == YAML_MAPPING_NODE) {
        auto walked =
            walk_mapping(graph, *root, [&](std::string_view key, const yaml_node_t &value) -> Status {
                if (key == "enabled") {
                    if (enabled) {
                        return repeated(key);
                    }
                    auto flag = read_bool(value, key);
                    if (!flag) {
                        return fail(std::move(flag.error()));
                    }
                    enabled = *flag;
                } else if (key == "repo") {
                    if (repo) {
                        return repeated(key);
                    }
                    auto repo_text = read_text(value, key);
                    if (!repo_text) {
                        return fail(std::move(repo_text.error()));
                    }
                    repo = std::move(*repo_text);
                } else if (key == "auto_sync") {
                    if (std::exchange(seen_auto_sync, true)) {
                        return repeated(key);
                    }
                    auto auto_sync = deserialize_auto_sync_config(graph, value);
                    if (!auto_sync) {
                        return fail(std::move(auto_sync.error()));
                    }
                    config.auto_sync = std::move(*auto_sync);
                }
                return {};
            });
        if (!walked) {
            return fail(std::move(walked.error()));
        }
    }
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
