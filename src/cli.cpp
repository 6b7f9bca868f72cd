#include "cli.hpp"

#include "help.hpp"
#include "platform/filesystem.hpp"
#include "platform/unicode.hpp"

#include <CLI/CLI.hpp>
#include <charconv>
#include <ostream>

namespace vrw {

namespace {

constexpr const char *k_command_name = "varnel-workflow";
constexpr const char *k_about = "Lightweight workflow CLI for planning with AI assistance";
constexpr const char *k_after_help = "Install:\n"
                                     "  pipx install varnel-workflow\n"
                                     "  pip install varnel-workflow\n"
                                     "\n"
                                     "Common commands:\n"
                                     "  vrw init\n"
                                     "  vrw new \"feature name\"\n"
                                     "  vrw patch new \"small fix\"\n"
                                     "  vrw validate\n"
                                     "  vrw hooks install\n"
                                     "  vrl\n";

// Every text value must be valid UTF-8.
const CLI::Validator k_utf8_text(
    [](std::string &value) {
        return unicode::is_valid_utf8(value) ? std::string() : std::string("invalid UTF-8 was detected");
    },
    "", "utf8");

// An unsigned 64-bit decimal number. CLI11's own conversion accepts -1, octal, hex and overflow silently.
const CLI::Validator k_u64_decimal(
    [](std::string &value) -> std::string {
        if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) {
            return "invalid digit found in '" + value + "'";
        }
        std::uint64_t number = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
        if (ec != std::errc{} || end != value.data() + value.size()) {
            return "number too large to fit in target type";
        }
        value = std::to_string(number); // canonical, so that leading zeros are not read as octal
        return {};
    },
    "", "u64");

// Storage that the parser fills; `command_from_matches` turns it into the one Command.
struct Matches {
    NewArgs new_args;
    std::string contract_workstream;
    std::string contract_target;
    SchemaNewArgs schema_new;
    std::string status_ref;
    StatusSetArgs status_set;
    StatusListArgs status_list;
    PatchNewArgs patch_new;
    HooksInstallArgs hooks_install;
    GithubInitArgs github_init;
    GithubSyncArgs github_sync;
    ValidateArgs validate;
    std::vector<std::string> help_path;
    const CLI::Option *status_reference = nullptr;
    const CLI::Option *patch_reference = nullptr;
};

CLI::Option *text_positional(CLI::App *app, const char *name, std::string &value, const char *help)
{
    return app->add_option(name, value, help)->type_name(name)->check(k_utf8_text);
}

CLI::Option *optional_text(CLI::App *app, const char *name, std::optional<std::string> &value,
                           const char *help, const char *type_name)
{
    return app->add_option(name, value, help)->type_name(type_name)->check(k_utf8_text);
}

// A command that needs one subcommand: with none, the parser shows this command's help on standard error.
CLI::App *add_group_command(CLI::App *parent, const char *name, const char *about)
{
    CLI::App *app = parent->add_subcommand(name, about);
    app->require_subcommand(1);
    return app;
}

// `set` and `list`, shared by `status` and `patch status`. A reference given before them makes them a usage
// error: the reference and the subcommands exclude one another.
void add_status_subcommands(CLI::App *status, CLI::Option *reference, Matches &m)
{
    status->require_subcommand(0, 1);
    CLI::App *set = status->add_subcommand("set", "Update workstream status metadata");
    text_positional(set, "WORKSTREAM", m.status_set.workstream, "Workstream id or folder name to update")
        ->required();
    text_positional(set, "STATUS", m.status_set.status, "New status value")->required();
    optional_text(set, "--summary", m.status_set.summary, "Optional replacement summary", "SUMMARY");
    set->add_option("--pr", m.status_set.prs, "Related pull request number; repeat to set multiple PRs")
        ->type_name("PRS")
        ->allow_extra_args(false)
        ->transform(k_u64_decimal);
    set->add_flag("--clear-prs", m.status_set.clear_prs, "Remove existing linked pull request numbers")
        ->disable_flag_override();
    CLI::App *list = status->add_subcommand("list", "List workstreams, optionally filtered by status");
    optional_text(list, "--status", m.status_list.status, "Optional status value to filter by", "STATUS");

    for (CLI::App *sub : {set, list}) {
        sub->preparse_callback([reference, sub](std::size_t) {
            if (reference->count() > 0) {
                throw CLI::ExtrasError("unexpected subcommand '" + sub->get_name() + "' after " +
                                           reference->get_type_name(),
                                       CLI::ExitCodes::ExtrasError);
            }
        });
    }
    // `++` lets a word come back to the parent after a subcommand; the exclusion holds that way round too.
    status->callback([reference, status] {
        if (reference->count() > 0 && !status->get_subcommands().empty()) {
            throw CLI::ExtrasError("unexpected argument " + reference->get_type_name() +
                                       " together with a subcommand",
                                   CLI::ExitCodes::ExtrasError);
        }
    });
}

void add_contract_subcommands(CLI::App *contract, Matches &m)
{
    CLI::App *init =
        contract->add_subcommand("init", "Scaffold the standard contract artifact for a workstream");
    text_positional(init, "WORKSTREAM", m.contract_workstream, "Workstream id or folder name")->required();
    CLI::App *validate = contract->add_subcommand(
        "validate", "Validate a contract file or the default contract artifact for a workstream");
    text_positional(validate, "TARGET", m.contract_target,
                    "Workstream id, folder name, or explicit contract file path")
        ->required();
}

void build_subcommands(CLI::App &app, Matches &m)
{
    app.add_subcommand("init", "Initialize the minimum workflow structure in the current repository");

    CLI::App *new_cmd = app.add_subcommand("new", "Create a new workstream in an initialized repository");
    text_positional(new_cmd, "NAME", m.new_args.name, "Human-readable workstream name")->required();

    add_contract_subcommands(add_group_command(&app, "openapi", "Scaffold or validate OpenAPI contracts"), m);
    add_contract_subcommands(add_group_command(&app, "asyncapi", "Scaffold or validate AsyncAPI contracts"),
                             m);

    CLI::App *schema = add_group_command(&app, "schema", "Scaffold or validate JSON Schema artifacts");
    CLI::App *schema_new =
        schema->add_subcommand("new", "Create a new JSON Schema artifact for a workstream");
    text_positional(schema_new, "WORKSTREAM", m.schema_new.workstream, "Workstream id or folder name")
        ->required();
    text_positional(schema_new, "NAME", m.schema_new.name, "Human-readable schema name")->required();
    CLI::App *schema_validate =
        schema->add_subcommand("validate", "Validate one schema file or all schemas for a workstream");
    text_positional(schema_validate, "TARGET", m.contract_target,
                    "Workstream id, folder name, or explicit contract file path")
        ->required();

    app.add_subcommand("ui", "Open the interactive terminal UI");

    CLI::App *patch = add_group_command(&app, "patch", "Create or inspect lightweight tracked patches");
    CLI::App *patch_new = patch->add_subcommand("new", "Create a new patch in an initialized repository");
    text_positional(patch_new, "NAME", m.patch_new.name, "Human-readable patch name")->required();
    CLI::App *patch_status = patch->add_subcommand("status", "Read or update patch status metadata");
    CLI::Option *patch_reference =
        text_positional(patch_status, "PATCH", m.status_ref, "Patch id or file name to inspect");
    m.patch_reference = patch_reference;
    add_status_subcommands(patch_status, patch_reference, m);

    CLI::App *status = app.add_subcommand("status", "Read or update workstream status metadata");
    CLI::Option *status_reference =
        text_positional(status, "WORKSTREAM", m.status_ref, "Workstream id or folder name to inspect");
    m.status_reference = status_reference;
    add_status_subcommands(status, status_reference, m);

    CLI::App *hooks = add_group_command(
        &app, "hooks", "Install bundled git hooks for status reminders and metadata refreshes");
    CLI::App *install =
        hooks->add_subcommand("install", "Install the bundled git hooks into the current repository");
    install->add_flag("--force", m.hooks_install.force, "Overwrite existing hook files when they differ")
        ->disable_flag_override();

    CLI::App *github = add_group_command(&app, "github", "Configure and sync optional GitHub issue mirrors");
    CLI::App *github_init =
        github->add_subcommand("init", "Initialize optional GitHub issue support for this repository");
    optional_text(github_init, "--repo", m.github_init.repo,
                  "Explicit GitHub repository in owner/name format", "REPO");
    github_init
        ->add_flag("--enable-auto-sync", m.github_init.enable_auto_sync,
                   "Enable the bundled GitHub Actions auto-sync workflow")
        ->disable_flag_override();
    CLI::App *sync =
        github->add_subcommand("sync", "Create or update mirrored GitHub issues from repo artifacts");
    CLI::Option_group *scope = sync->add_option_group("scope");
    optional_text(scope, "TARGET", m.github_sync.target, "Workstream or patch reference to sync", "TARGET");
    scope->add_flag("--all", m.github_sync.all, "Sync all tracked workstreams and patches")
        ->disable_flag_override();
    scope
        ->add_flag("--changed", m.github_sync.changed,
                   "Sync only tracked items changed in the current git diff range")
        ->disable_flag_override();
    scope->require_option(0, 1);
    optional_text(sync, "--status", m.github_sync.status, "Optional status filter", "STATUS");
    sync->add_flag("--dry-run", m.github_sync.dry_run,
                   "Print planned operations without mutating GitHub or repo metadata")
        ->disable_flag_override();

    CLI::App *validate =
        app.add_subcommand("validate", "Run umbrella validation across tracked workflow artifacts");
    optional_text(validate, "TARGET", m.validate.target,
                  "Optional workstream or patch reference to validate instead of the whole repository",
                  "TARGET");

    CLI::App *help = app.add_subcommand("help", "Print this message or the help of the given subcommand(s)");
    help->add_option("COMMAND", m.help_path, "The subcommand whose help to print")->type_name("COMMAND");
}

void build_cli_command(CLI::App &app, Matches &m)
{
    // The formatter and help flag are copied into subcommands when they are created, so they come first.
    app.formatter(help_formatter());
    app.set_help_flag("-h,--help", "Print help");
    app.set_version_flag("-V,--version", std::string(k_command_name) + " 0.2.0", "Print version");
    app.require_subcommand(1);
    build_subcommands(app, m);
    app.footer(k_after_help); // after the subcommands, which would otherwise each repeat it
}

std::optional<StatusCommand> status_subcommand(const CLI::App *status, const Matches &m)
{
    if (status->got_subcommand("set")) {
        return m.status_set;
    }
    if (status->got_subcommand("list")) {
        return m.status_list;
    }
    return std::nullopt;
}

std::optional<std::string> reference(const CLI::Option *option, const Matches &m)
{
    return option->count() > 0 ? std::optional<std::string>(m.status_ref) : std::nullopt;
}

ContractCommand contract_command(const CLI::App *app, const Matches &m)
{
    if (app->got_subcommand("init")) {
        return ContractInitArgs{m.contract_workstream};
    }
    return ContractValidateArgs{m.contract_target};
}

// Builds the Command of the subcommand that the parser matched.
Cli command_from_matches(const CLI::App &app, const Matches &m)
{
    const auto selected = app.get_subcommands();
    if (selected.empty()) {
        throw CLI::RequiredError("a subcommand is required but one was not provided");
    }
    const CLI::App *sub = selected.front();
    const std::string &name = sub->get_name();
    if (name == "init") {
        return {InitCommand{}};
    }
    if (name == "new") {
        return {m.new_args};
    }
    if (name == "openapi") {
        return {OpenApiArgs{contract_command(sub, m)}};
    }
    if (name == "asyncapi") {
        return {AsyncApiArgs{contract_command(sub, m)}};
    }
    if (name == "schema") {
        if (sub->got_subcommand("new")) {
            return {SchemaArgs{m.schema_new}};
        }
        return {SchemaArgs{ContractValidateArgs{m.contract_target}}};
    }
    if (name == "ui") {
        return {UiCommand{}};
    }
    if (name == "patch") {
        if (sub->got_subcommand("new")) {
            return {PatchArgs{m.patch_new}};
        }
        const CLI::App *status = sub->get_subcommand("status");
        return {PatchArgs{PatchStatusArgs{reference(m.patch_reference, m), status_subcommand(status, m)}}};
    }
    if (name == "status") {
        return {StatusArgs{reference(m.status_reference, m), status_subcommand(sub, m)}};
    }
    if (name == "hooks") {
        return {HooksArgs{m.hooks_install}};
    }
    if (name == "github") {
        if (sub->got_subcommand("init")) {
            return {GithubArgs{m.github_init}};
        }
        return {GithubArgs{m.github_sync}};
    }
    if (name == "validate") {
        return {m.validate};
    }
    throw CLI::ExtrasError("the subcommand '" + name + "' wasn't recognized", CLI::ExitCodes::ExtrasError);
}

} // namespace

std::string display_name_from(int argc, const char *const *argv)
{
    if (argc < 1 || argv[0] == nullptr || !unicode::is_valid_utf8(argv[0])) {
        return k_command_name;
    }
    // The last component, ignoring trailing separators and "." components as path libraries commonly do.
    std::string last;
    for (const fs::path &component : fs::path(argv[0]).relative_path()) {
        if (!component.empty() && component != ".") {
            last = component.string();
        }
    }
    if (last.empty() || last == "..") {
        return k_command_name;
    }
    return last;
}

std::variant<Cli, int> parse_cli(int argc, const char *const *argv, std::ostream &out, std::ostream &err)
{
    const std::string program = display_name_from(argc, argv);
    Matches matches;
    CLI::App app(k_about, program);
    build_cli_command(app, matches);

    if (argc <= 1) {
        err << app.help();
        return 2;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        if (e.get_exit_code() == 0) {
            return app.exit(e, out, err); // help and version
        }
        const CLI::App *failed = deepest_selected(app);
        const bool missing_subcommand = dynamic_cast<const CLI::RequiredError *>(&e) != nullptr &&
                                        failed->get_require_subcommand_min() > 0 &&
                                        app.remaining_size(true) == 0;
        if (missing_subcommand) {
            err << app.help();
            return 2;
        }
        if (app.remaining_size(true) > 0) {
            // CLI11 checks for a missing subcommand before surplus words; name the word instead.
            return usage_error(app, program, CLI::ExtrasError(app.remaining(true)).what(), err);
        }
        return usage_error(app, program, e.what(), err);
    }
    if (app.got_subcommand("help")) {
        return print_help_of(app, program, matches.help_path, out, err);
    }
    try {
        return command_from_matches(app, matches);
    } catch (const CLI::ParseError &e) {
        return usage_error(app, program, e.what(), err);
    }
}

} // namespace vrw
