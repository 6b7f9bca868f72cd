/*
 * Handles `schema`: `new` scaffolds a JSON Schema inside a workstream; otherwise the target is
 * validated, and every validated file is listed under a count line.
 */
#include "commands/schema.hpp"

#include "contracts/json_schema.hpp"
#include "contracts/scaffold.hpp"

namespace vrw::commands {

Result<CommandOutput> run_schema(const CommandPlace &place, const SchemaArgs &args)
{
    if (const auto *create = std::get_if<SchemaNewArgs>(&args.command)) {
        const auto path = contracts::scaffold_json_schema(place.root, create->workstream, create->name);
        VRW_TRY(path);
        return CommandOutput{"Created JSON Schema: " + display_path(*path),
                             "Next step: edit the schema and run `vrw schema "
                             "validate <workstream-or-path>`."};
    }
    const auto &validate = std::get<ContractValidateArgs>(args.command);
    // The contract code resolves a relative target against `place.cwd`, so the same text can name
    // different files from different directories.
    const auto paths = contracts::validate_json_schemas(place.root, place.cwd, validate.target);
    VRW_TRY(paths);
    CommandOutput lines;
    // One count line plus one per file: two schemas give three lines.
    lines.reserve(paths->size() + 1);
    lines.push_back("Validated " + std::to_string(paths->size()) + " JSON Schema file(s).");
    for (const fs::path &path : *paths) {
        lines.push_back("- " + display_path(path));
    }
    return lines;
}

} // namespace vrw::commands
