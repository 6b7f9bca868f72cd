#include "contracts/yaml_contract.hpp"

#include "contracts/contract_paths.hpp"
#include "platform/error_context.hpp"
#include "platform/unicode.hpp"

namespace vrw::contracts {

namespace {

constexpr context::PathMessage invalid_yaml{"Invalid YAML in "};

// The value of the member whose key is the string `field`, tags looked through; none when there is no such
// member.
const yaml::Value *member(const yaml::Value &mapping, std::string_view field)
{
    for (const auto &[key, value] : mapping.as_mapping()) {
        if (key.is_string() && key.as_string() == field) {
            return &value.untagged();
        }
    }
    return nullptr;
}

// The file's path as messages show it, from its text: no path is built where no message is.
std::string shown(std::string_view file)
{
    return unicode::lossy_utf8(file);
}

Result<std::string> string_field(const yaml::Value &mapping, std::string_view field, std::string_view file)
{
    const yaml::Value *value = member(mapping, field);
    if (value == nullptr || !value->is_string()) {
        return fail("Missing required string field `" + std::string(field) + "` in " + shown(file));
    }
    return value->as_string();
}

// The member `field` when it is a mapping; the mapping is shared, not copied.
Result<const yaml::Value *> mapping_field(const yaml::Value &mapping, std::string_view field,
                                          std::string_view file)
{
    const yaml::Value *value = member(mapping, field);
    if (value == nullptr || !value->is_mapping()) {
        return fail("Missing required mapping field `" + std::string(field) + "` in " + shown(file));
    }
    return value;
}

bool is_mapping_member(const yaml::Value &mapping, std::string_view field)
{
    const yaml::Value *value = member(mapping, field);
    return value != nullptr && value->is_mapping();
}

// The members that OpenAPI and AsyncAPI documents share: the version member, and `info` with `title` and
// `version`. Returns the version text.
Result<std::string> check_common_members(const yaml::Value &document, std::string_view version_field,
                                         std::string_view file)
{
    auto version = string_field(document, version_field, file);
    VRW_TRY(version);
    const auto info = mapping_field(document, "info", file);
    VRW_TRY(info);
    VRW_TRY(string_field(**info, "title", file));
    VRW_TRY(string_field(**info, "version", file));
    return version;
}

// `text`, read from `file`, as a YAML document whose top level, tags looked through, is a mapping.
Result<yaml::Value> parse_yaml_mapping(std::string_view text, std::string_view file)
{
    // The checks look at the top level and one level below it (`info`); deeper collections are read and
    // checked but not kept.
    auto document = yaml::parse_outline(text, 2);
    if (!document) {
        return fail(invalid_yaml(std::move(document.error()), fs::path(file)));
    }
    // An empty stream holds no value at all, so no mapping either.
    if (!*document || !(*document)->untagged().is_mapping()) {
        return fail("Expected a YAML mapping at the top level in " + shown(file));
    }
    return (*document)->untagged();
}

} // namespace

Result<yaml::Value> read_yaml_mapping(const fs::path &cwd, const fs::path &file)
{
    const auto text = context::failed_to_read(read_text_file(cwd / file), file);
    VRW_TRY(text);
    return parse_yaml_mapping(*text, file.native());
}

namespace {

Status check_openapi(const yaml::Value &document, std::string_view file)
{
    const auto version = check_common_members(document, "openapi", file);
    VRW_TRY(version);
    VRW_TRY(mapping_field(document, "paths", file));
    // Only the major version is checked, and only once every member is known to be there.
    if (!version->starts_with('3')) {
        return fail("Expected an OpenAPI 3.x document in " + shown(file) + ", found `" + *version + "`.");
    }
    return {};
}

Status check_asyncapi(const yaml::Value &document, std::string_view file)
{
    const auto version = check_common_members(document, "asyncapi", file);
    VRW_TRY(version);
    if (!is_mapping_member(document, "channels") && !is_mapping_member(document, "operations")) {
        return fail("AsyncAPI document " + shown(file) +
                    " must include at least one of `channels` or `operations`.");
    }
    if (!version->starts_with('2') && !version->starts_with('3')) {
        return fail("Expected an AsyncAPI 2.x or 3.x document in " + shown(file) + ", found `" + *version +
                    "`.");
    }
    return {};
}

Status check_contract(const Result<yaml::Value> &document, ContractKind kind, std::string_view file)
{
    VRW_TRY(document);
    return kind == ContractKind::openapi ? check_openapi(*document, file) : check_asyncapi(*document, file);
}

} // namespace

Status check_contract_text(std::string_view text, ContractKind kind, std::string_view file)
{
    return check_contract(parse_yaml_mapping(text, file), kind, file);
}

Result<std::vector<fs::path>> validate_yaml_contract(const fs::path &root, const fs::path &cwd,
                                                     ContractKind kind, std::string_view target)
{
    const auto file = resolve_contract_path(root, cwd, target, kind);
    VRW_TRY(file);
    VRW_TRY(check_contract(read_yaml_mapping(cwd, *file), kind, file->native()));
    return std::vector<fs::path>{relative_to(root, *file)};
}

} // namespace vrw::contracts
