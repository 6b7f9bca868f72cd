/*
 * Declares each command's arguments with CLI11 and ties every command to its record type and
 * handler in one compile-time table. Each declare function adds options to the subcommand it is
 * given, binding them into values owned by a shared_ptr, and returns a RecordMaker closure that,
 * once parsing has filled those values, builds the matching alternative of commands::Command. The
 * shared ownership keeps the values alive after the declaring function has returned. row pairs a
 * name, help text, repository need and declare function with run_record, which takes the typed
 * record back out of the variant for its handler. The static_asserts check that the table has one
 * row per alternative of Command, in the same order, so command_row can index it by
 * Command::index().
 */
#include "command_table.hpp"

#include "commands/contract.hpp"
#include "commands/github.hpp"
#include "commands/hooks.hpp"
#include "commands/init.hpp"
#include "commands/new.hpp"
#include "commands/patch.hpp"
#include "commands/schema.hpp"
#include "commands/status.hpp"
#include "commands/ui.hpp"
#include "commands/validate.hpp"
#include "platform/unicode.hpp"

#include <CLI/CLI.hpp>
#include <array>
#include <charconv>
#include <memory>
#include <type_traits>
#include <utility>

namespace vrw {

namespace {

// Every text value must be valid UTF-8.
const CLI::Validator k_utf8_text(
    [](std::string &value) {
        // A Validator's empty result means the value passes; any other text becomes the usage
        // error CLI11 prints.
        return unicode::is_valid_utf8(value) ? std::string() : std::string("invalid UTF-8 was detected");
    },
    "", "utf8");

// An unsigned 64-bit decimal number. CLI11's own conversion accepts -1, octal, hex and overflow silently.
const CLI::Validator k_u64_decimal(
    [](std::string &value) -> std::string {
        // Only ASCII digits pass this check, so an empty value, a sign, spaces or a "0x" prefix
        // are rejected with the first message, and the one failure left for from_chars is a value
        // above 2^64-1.
        if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) {
            return "invalid digit found in '" + value + "'";
        }
        std::uint64_t number = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
        // For example "18446744073709551616" (2^64) passes the digit check but overflows, so it is
        // reported as too large rather than wrapped.
        if (ec != std::errc{} || end != value.data() + value.size()) {
            return "number too large to fit in target type";
        }
        // For example "007" is rewritten to "7" before CLI11 converts it into the field.
        value = std::to_string(number); // canonical, so that leading zeros are not read as octal
        return {};
    },
    "", "u64");

// The usage name shown for a positional is its own name, and that same name appears in the
// exclusion errors of `status`.
CLI::Option *text_positional(CLI::App *app, const char *name, std::string &value, const char *help)
{
    return app->add_option(name, value, help)->type_name(name)->check(k_utf8_text);
}

// The value stays empty when the option is not given, which commands read as "not given" rather
// than as an empty string.
CLI::Option *optional_text(CLI::App *app, const char *name, std::optional<std::string> &value,
                           const char *help, const char *type_name)
{
    return app->add_option(name, value, help)->type_name(type_name)->check(k_utf8_text);
}

// A flag that takes no value: `--force=false` is a usage error rather than a way to turn it off.
CLI::Option *flag(CLI::App *app, const char *name, bool &value, const char *help)
{
    return app->add_flag(name, value, help)->disable_flag_override();
}

// A command without arguments.
template <typename Record> RecordMaker declare_bare(CLI::App &)
{
    // Nothing is declared; the record is default-constructed each time the maker runs.
    return [] { return commands::Command{Record{}}; };
}

RecordMaker declare_new(CLI::App &command)
{
    // The parser writes into these values after this function returns and the maker reads them
    // later, so both share ownership through the pointer.
    auto args = std::make_shared<commands::NewArgs>();
    text_positional(&command, "NAME", args->name, "Human-readable workstream name")->required();
    // The values are copied into the Command when the maker runs, after parsing.
    return [args] { return commands::Command{*args}; };
}

// The values of a command's two subcommands, of which the parser fills the one given.
template <typename First, typename Second> using Alternatives = std::shared_ptr<std::pair<First, Second>>;

// The record of a command of two subcommands: `Record{first values}` when `first` was given, else
// `Record{second values}`.
template <typename Record, typename First, typename Second>
RecordMaker either_record(Alternatives<First, Second> values, const CLI::App *first)
{
    return [values = std::move(values), first] {
        // Only one of the two subcommands can have been given, because every caller requires
        // exactly one subcommand on the parent; any that is not `first` means `second`.
        return first->parsed() ? commands::Command{Record{values->first}}
                               : commands::Command{Record{values->second}};
    };
}

// The TARGET of the contract commands' `validate`.
void contract_target(CLI::App *validate, std::string &target)
{
    text_positional(validate, "TARGET", target, "Workstream id, folder name, or explicit contract file path")
        ->required();
}

// `init` and `validate`, shared by `openapi` and `asyncapi`, whose records are `Record`.
template <typename Record> RecordMaker declare_yaml_contract(CLI::App &command)
{
    // Exactly one of `init` and `validate` must follow, which either_record relies on.
    command.require_subcommand(1);
    auto values = std::make_shared<std::pair<commands::ContractInitArgs, commands::ContractValidateArgs>>();
    CLI::App *init =
        command.add_subcommand("init", "Scaffold the standard contract artifact for a workstream");
    text_positional(init, "WORKSTREAM", values->first.workstream, "Workstream id or folder name")->required();
    contract_target(
        command.add_subcommand("validate",
                               "Validate a contract file or the default contract artifact for a workstream"),
        values->second.target);
    // `init` is the first alternative; a parsed `validate` makes the record from the second.
    return either_record<Record>(std::move(values), init);
}

RecordMaker declare_schema(CLI::App &command)
{
    command.require_subcommand(1);
    auto values = std::make_shared<std::pair<commands::SchemaNewArgs, commands::ContractValidateArgs>>();
    // Both `new` and `validate` fill SchemaArgs, from SchemaNewArgs or from ContractValidateArgs.
    CLI::App *create = command.add_subcommand("new", "Create a new JSON Schema artifact for a workstream");
    text_positional(create, "WORKSTREAM", values->first.workstream, "Workstream id or folder name")
        ->required();
    text_positional(create, "NAME", values->first.name, "Human-readable schema name")->required();
    contract_target(
        command.add_subcommand("validate", "Validate one schema file or all schemas for a workstream"),
        values->second.target);
    return either_record<commands::SchemaArgs>(std::move(values), create);
}

// What `status` and `patch status` were given: an item reference, or the `set` or `list` subcommand.
struct StatusChoice {
    // Set only when the positional was counted, so a reference that was not given stays distinct
    // from an empty one.
    std::optional<std::string> reference;
    std::optional<commands::StatusCommand> command;
};

// Declares the item reference (`reference_name`) and the `set` and `list` subcommands of `status` or `patch
// status`. A reference given before a subcommand makes it a usage error: the two exclude one another.
std::function<StatusChoice()> declare_status_choice(CLI::App &status, const char *reference_name,
                                                    const char *reference_help)
{
    // All three value sets share one owner, so one shared_ptr kept by the callbacks and the maker
    // keeps them alive together.
    struct Values {
        std::string reference;
        commands::StatusSetArgs set;
        commands::StatusListArgs list;
    };
    auto values = std::make_shared<Values>();
    CLI::Option *reference = text_positional(&status, reference_name, values->reference, reference_help);
    // Zero or one subcommand: a bare `status`, or `status` with a reference, is valid on its own.
    status.require_subcommand(0, 1);
    CLI::App *set = status.add_subcommand("set", "Update workstream status metadata");
    text_positional(set, "WORKSTREAM", values->set.reference, "Workstream id or folder name to update")
        ->required();
    text_positional(set, "STATUS", values->set.status, "New status value")->required();
    optional_text(set, "--summary", values->set.summary, "Optional replacement summary", "SUMMARY");
    // Each `--pr` takes a single number, and the option may repeat, so `--pr 12 --pr 7` fills two
    // numbers; the transform canonicalizes each before conversion.
    set->add_option("--pr", values->set.prs, "Related pull request number; repeat to set multiple PRs")
        ->type_name("PRS")
        ->allow_extra_args(false)
        ->transform(k_u64_decimal);
    flag(set, "--clear-prs", values->set.clear_prs, "Remove existing linked pull request numbers");
    CLI::App *list = status.add_subcommand("list", "List workstreams, optionally filtered by status");
    optional_text(list, "--status", values->list.status, "Optional status value to filter by", "STATUS");

    for (CLI::App *sub : {set, list}) {
        // The preparse callback runs as the subcommand begins, so a reference already counted
        // means it came first: `status W set A done` fails with "unexpected subcommand 'set' after
        // WORKSTREAM".
        sub->preparse_callback([reference, sub](std::size_t) {
            if (reference->count() > 0) {
                throw CLI::ExtrasError("unexpected subcommand '" + sub->get_name() + "' after " +
                                           reference->get_type_name(),
                                       CLI::ExitCodes::ExtrasError);
            }
        });
    }
    // `++` lets a word come back to the parent after a subcommand; the exclusion holds that way round too.
    CLI::App *parent = &status;
    // The parent's callback runs after its whole parse, when a reference and a subcommand can both
    // be present whatever their order.
    status.callback([reference, parent] {
        if (reference->count() > 0 && !parent->get_subcommands().empty()) {
            throw CLI::ExtrasError("unexpected argument " + reference->get_type_name() +
                                       " together with a subcommand",
                                   CLI::ExitCodes::ExtrasError);
        }
    });
    // With neither subcommand parsed, `command` stays empty, as for a bare `status` or `status W`.
    return [values, reference, set, list] {
        StatusChoice choice;
        if (reference->count() > 0) {
            choice.reference = values->reference;
        }
        if (set->parsed()) {
            choice.command = values->set;
        } else if (list->parsed()) {
            choice.command = values->list;
        }
        return choice;
    };
}

RecordMaker declare_patch(CLI::App &command)
{
    // A patch command needs `new` or `status`; the maker below relies on one of them having been
    // given.
    command.require_subcommand(1);
    auto args = std::make_shared<commands::PatchNewArgs>();
    CLI::App *create = command.add_subcommand("new", "Create a new patch in an initialized repository");
    text_positional(create, "NAME", args->name, "Human-readable patch name")->required();
    CLI::App *status = command.add_subcommand("status", "Read or update patch status metadata");
    auto choice = declare_status_choice(*status, "PATCH", "Patch id or file name to inspect");
    return [args, create, choice] {
        // `new` filled `args`; otherwise `status` must have been given, and its choice is read.
        if (create->parsed()) {
            return commands::Command{commands::PatchArgs{*args}};
        }
        StatusChoice given = choice();
        return commands::Command{commands::PatchArgs{
            commands::PatchStatusArgs{std::move(given.reference), std::move(given.command)}}};
    };
}

RecordMaker declare_status(CLI::App &command)
{
    auto choice = declare_status_choice(command, "WORKSTREAM", "Workstream id or folder name to inspect");
    return [choice] {
        StatusChoice given = choice();
        return commands::Command{commands::StatusArgs{std::move(given.reference), std::move(given.command)}};
    };
}

RecordMaker declare_hooks(CLI::App &command)
{
    command.require_subcommand(1);
    // `install` is the only subcommand, so its flag in `args` is all the record carries.
    auto args = std::make_shared<commands::HooksArgs>();
    CLI::App *install =
        command.add_subcommand("install", "Install the bundled git hooks into the current repository");
    flag(install, "--force", args->install.force, "Overwrite existing hook files when they differ");
    return [args] { return commands::Command{*args}; };
}

RecordMaker declare_github(CLI::App &command)
{
    command.require_subcommand(1);
    auto values = std::make_shared<std::pair<commands::GithubInitArgs, commands::GithubSyncArgs>>();
    CLI::App *init =
        command.add_subcommand("init", "Initialize optional GitHub issue support for this repository");
    optional_text(init, "--repo", values->first.repo, "Explicit GitHub repository in owner/name format",
                  "REPO");
    flag(init, "--enable-auto-sync", values->first.enable_auto_sync,
         "Enable the bundled GitHub Actions auto-sync workflow");
    CLI::App *sync =
        command.add_subcommand("sync", "Create or update mirrored GitHub issues from repo artifacts");
    // TARGET, `--all` and `--changed` sit in one group that allows at most one of them, so `sync
    // --all --changed` is a usage error and none at all is allowed.
    CLI::Option_group *scope = sync->add_option_group("scope");
    optional_text(scope, "TARGET", values->second.target, "Workstream or patch reference to sync", "TARGET");
    flag(scope, "--all", values->second.all, "Sync all tracked workstreams and patches");
    flag(scope, "--changed", values->second.changed,
         "Sync only tracked items changed in the current git diff range");
    scope->require_option(0, 1);
    // Declared outside the group, so the status filter combines with any scope.
    optional_text(sync, "--status", values->second.status, "Optional status filter", "STATUS");
    flag(sync, "--dry-run", values->second.dry_run,
         "Print planned operations without mutating GitHub or repo metadata");
    return either_record<commands::GithubArgs>(std::move(values), init);
}

RecordMaker declare_validate(CLI::App &command)
{
    auto args = std::make_shared<commands::ValidateArgs>();
    optional_text(&command, "TARGET", args->target,
                  "Optional workstream or patch reference to validate instead of the whole repository",
                  "TARGET");
    return [args] { return commands::Command{*args}; };
}

// The position of `Record` among the alternatives of `Command`.
template <typename Record, typename Variant> struct AlternativeIndex;
template <typename Record, typename... Records> struct AlternativeIndex<Record, std::variant<Records...>> {
    // A fold over the alternatives: each one that is not Record increments `index` and yields
    // false, and the first match stops the || chain. For std::variant<A, B, C> and B the result is
    // 1; a Record that is absent yields the count, 3.
    static constexpr std::size_t value = [] {
        std::size_t index = 0;
        (void)((std::is_same_v<Record, Records> || (++index, false)) || ...);
        return index;
    }();
};

// The one shape of a command handler: where the command runs and its record.
template <typename Record>
using Handler = Result<CommandOutput> (*)(const commands::CommandPlace &place, const Record &record);

// std::get<Record> finds its alternative because command_row picks the row by the command's own
// index, and the static_asserts tie row i to alternative i.
template <typename Record, Handler<Record> handler>
Result<CommandOutput> run_record(const commands::CommandPlace &place, const commands::Command &command)
{
    return handler(place, std::get<Record>(command));
}

// A row with the position of its record, so that the table's order can be checked when it is compiled.
struct PlacedRow {
    CommandRow row;
    std::size_t alternative;
};

template <typename Record, Handler<Record> handler>
constexpr PlacedRow row(std::string_view name, std::string_view help, RepositoryNeed need,
                        RecordMaker (*declare)(CLI::App &command))
{
    // One run_record instance per row lets the table hold a plain function pointer for every
    // record type.
    return {{name, help, need, declare, &run_record<Record, handler>},
            AlternativeIndex<Record, commands::Command>::value};
}

// Rows must appear in the order of Command's alternatives; the assertions below reject the build
// otherwise.
constexpr std::array k_placed_rows = {
    row<commands::InitCommand, commands::run_init>(
        "init", "Initialize the minimum workflow structure in the current repository", RepositoryNeed::root,
        declare_bare<commands::InitCommand>),
    row<commands::NewArgs, commands::run_new>("new", "Create a new workstream in an initialized repository",
                                              RepositoryNeed::initialized_root, declare_new),
    row<commands::OpenApiArgs, commands::run_openapi>("openapi", "Scaffold or validate OpenAPI contracts",
                                                      RepositoryNeed::initialized_root,
                                                      declare_yaml_contract<commands::OpenApiArgs>),
    row<commands::AsyncApiArgs, commands::run_asyncapi>("asyncapi", "Scaffold or validate AsyncAPI contracts",
                                                        RepositoryNeed::initialized_root,
                                                        declare_yaml_contract<commands::AsyncApiArgs>),
    row<commands::SchemaArgs, commands::run_schema>("schema", "Scaffold or validate JSON Schema artifacts",
                                                    RepositoryNeed::initialized_root, declare_schema),
    row<commands::UiCommand, commands::run_ui>("ui", "Open the interactive terminal UI",
                                               RepositoryNeed::initialized_root,
                                               declare_bare<commands::UiCommand>),
    row<commands::PatchArgs, commands::run_patch>("patch", "Create or inspect lightweight tracked patches",
                                                  RepositoryNeed::initialized_root, declare_patch),
    row<commands::StatusArgs, commands::run_status>("status", "Read or update workstream status metadata",
                                                    RepositoryNeed::initialized_root, declare_status),
    row<commands::HooksArgs, commands::run_hooks>(
        "hooks", "Install bundled git hooks for status reminders and metadata refreshes",
        RepositoryNeed::initialized_root, declare_hooks),
    // `github sync` checks its scope and status filter before it looks for the root.
    row<commands::GithubArgs, commands::run_github>(
        "github", "Configure and sync optional GitHub issue mirrors", RepositoryNeed::none, declare_github),
    row<commands::ValidateArgs, commands::run_validate>(
        "validate", "Run umbrella validation across tracked workflow artifacts",
        RepositoryNeed::initialized_root, declare_validate),
};

// Fails the build when a command is added to Command without a row, or a row without an
// alternative.
static_assert(k_placed_rows.size() == std::variant_size_v<commands::Command>, "one row per command");
// A row out of place fails the build here, rather than running the wrong handler with std::get
// failing at run time.
static_assert(
    [] {
        for (std::size_t i = 0; i < k_placed_rows.size(); ++i) {
            if (k_placed_rows[i].alternative != i) {
                return false;
            }
        }
        return true;
    }(),
    "the rows stand in the order of the alternatives of Command");

// The alternative indices are only needed for the check, so the table handed out holds the rows
// alone.
constexpr std::array<CommandRow, k_placed_rows.size()> k_rows = [] {
    std::array<CommandRow, k_placed_rows.size()> rows{};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i] = k_placed_rows[i].row;
    }
    return rows;
}();

} // namespace

std::span<const CommandRow> command_table()
{
    return k_rows;
}

const CommandRow &command_row(const commands::Command &command)
{
    // The command's alternative index is its row's position, as the assertions above guarantee.
    return k_rows[command.index()];
}

} // namespace vrw
