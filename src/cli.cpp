/*
 * Builds the command-line grammar with CLI11 from the command table, parses argv, and turns the
 * outcome into either a command record or an exit status. build_cli_command adds one subcommand
 * per table row and keeps, in Declared, each subcommand's pointer beside the closure that will
 * build its record, plus a help subcommand that collects the words after it. parse_cli sends help
 * and version text to `out` and usage errors and bare-command help to `err`. After a clean parse,
 * command_from_matches finds the selected subcommand by pointer and calls its closure, which reads
 * the values the parser filled.
 */
#include "cli.hpp"

#include "command_table.hpp"
#include "help.hpp"
#include "platform/filesystem.hpp"
#include "platform/unicode.hpp"

#include <CLI/CLI.hpp>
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

// What the parser fills: the record maker of each command, and the words after `help`.
struct Declared {
    // Each table subcommand paired with the closure that reads its parsed values; looked up by
    // pointer after parsing, so it must outlive the parse.
    std::vector<std::pair<const CLI::App *, RecordMaker>> commands;
    // Checked after a clean parse: when set and parsed, help is printed for `help_path` and no
    // command record is built.
    const CLI::App *help = nullptr;
    std::vector<std::string> help_path;
};

// Must run before parsing; declaring binds every option to storage that the record makers later
// read.
void build_cli_command(CLI::App &app, Declared &declared)
{
    // The formatter and help flag are copied into subcommands when they are created, so they come first.
    app.formatter(help_formatter());
    app.set_help_flag("-h,--help", "Print help");
    app.set_version_flag("-V,--version", std::string(k_command_name) + " " VRW_VERSION, "Print version");
    // Exactly one subcommand at the top level; giving none makes CLI11 throw a RequiredError,
    // which parse_cli turns into the help text with status 2.
    app.require_subcommand(1);
    for (const CommandRow &row : command_table()) {
        CLI::App *command = app.add_subcommand(std::string(row.name), std::string(row.help));
        // Each row declares its options on its subcommand now and hands back the maker that builds
        // the record once parsing is done.
        declared.commands.emplace_back(command, row.declare(*command));
    }
    CLI::App *help = app.add_subcommand("help", "Print this message or the help of the given subcommand(s)");
    help->add_option("COMMAND", declared.help_path, "The subcommand whose help to print")
        ->type_name("COMMAND");
    declared.help = help;
    app.footer(k_after_help); // after the subcommands, which would otherwise each repeat it
}

// The record of the command that the parser matched.
Cli command_from_matches(const CLI::App &app, const Declared &declared)
{
    const auto selected = app.get_subcommands();
    if (selected.empty()) {
        // Should no subcommand be selected here, it is reported as a missing subcommand, the same
        // usage error the parser itself raises.
        throw CLI::RequiredError("a subcommand is required but one was not provided");
    }
    for (const auto &[command, make_record] : declared.commands) {
        // Matched by pointer identity; help is handled before this is called, so any selected
        // subcommand not in the table falls through to the ExtrasError below.
        if (command == selected.front()) {
            return {make_record()};
        }
    }
    throw CLI::ExtrasError("the subcommand '" + selected.front()->get_name() + "' wasn't recognized",
                           CLI::ExitCodes::ExtrasError);
}

} // namespace

std::string program_name_from(int argc, const char *const *argv)
{
    // A missing, null or non-UTF-8 argv[0] falls back to the fixed command name, so usage texts
    // never carry invalid bytes.
    if (argc < 1 || argv[0] == nullptr || !unicode::is_valid_utf8(argv[0])) {
        return k_command_name;
    }
    // The last component, ignoring trailing separators and "." components as path libraries commonly do.
    std::string last;
    // relative_path drops any root, so "/" alone yields no component and falls back; "./bin/vrw/"
    // gives components "bin", "vrw" and an empty one, leaving "vrw".
    for (const fs::path &component : fs::path(argv[0]).relative_path()) {
        if (!component.empty() && component != ".") {
            last = component.string();
        }
    }
    // ".." names no program, so "tools/.." also gives the fixed name.
    if (last.empty() || last == "..") {
        return k_command_name;
    }
    return last;
}

std::variant<Cli, int> parse_cli(int argc, const char *const *argv, std::ostream &out, std::ostream &err)
{
    const std::string program = program_name_from(argc, argv);
    Declared declared;
    CLI::App app(k_about, program);
    build_cli_command(app, declared);

    // Only the program path was given: the full help goes to `err` with status 2, without running
    // the parser.
    if (argc <= 1) {
        err << app.help();
        return 2;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // CLI11 reports help and version as a ParseError with exit code 0; app.exit prints the
        // requested text and returns that code.
        if (e.get_exit_code() == 0) {
            return app.exit(e, out, err); // help and version
        }
        const CLI::App *failed = deepest_selected(app);
        // A missing subcommand is treated as a request for help only when the error is a
        // RequiredError, the subcommand reached requires a subcommand, and no word was left over.
        const bool missing_subcommand = dynamic_cast<const CLI::RequiredError *>(&e) != nullptr &&
                                        failed->get_require_subcommand_min() > 0 &&
                                        app.remaining_size(true) == 0;
        if (missing_subcommand) {
            err << app.help();
            return 2;
        }
        // With words left over, those words are what the user needs to see, so they replace
        // whatever CLI11 complained about first.
        if (app.remaining_size(true) > 0) {
            // CLI11 checks for a missing subcommand before surplus words; name the word instead.
            return usage_error(app, program, CLI::ExtrasError(app.remaining(true)).what(), err);
        }
        return usage_error(app, program, e.what(), err);
    }
    // `help` selects no command: its words choose the subcommand whose help is printed.
    if (declared.help->parsed()) {
        return print_help_of(app, program, declared.help_path, out, err);
    }
    // A selection that no table row matches surfaces here as a ParseError and is reported as any
    // other usage error.
    try {
        return command_from_matches(app, declared);
    } catch (const CLI::ParseError &e) {
        return usage_error(app, program, e.what(), err);
    }
}

} // namespace vrw
