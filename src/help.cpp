/*
 * Builds help and usage texts for a CLI11 command tree. make_help stacks the description, the
 * usage line, then aligned Commands, Arguments and Options tables; unnamed subcommands count as
 * option groups, and their options join their command's. usage_error and print_help_of reuse
 * usage. The first names a command by walking up its parents, and the second by walking words down
 * from the top.
 */
#include "help.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <ostream>

namespace vrw {

namespace {

// Help in the layout of common modern command-line programs: description, usage, commands, arguments,
// options, then the after-help text.
class HelpFormatter : public CLI::FormatterBase {
  public:
    // The format mode is ignored, and each section is left out when it is empty, so a command
    // without subcommands prints no Commands heading.
    std::string make_help(const CLI::App *app, std::string name, CLI::AppFormatMode) const override
    {
        std::string help;
        if (!app->get_description().empty()) {
            help += app->get_description() + "\n\n";
        }
        help += "Usage: " + usage(app, name) + "\n";

        Table commands;
        for (const CLI::App *sub : app->get_subcommands({})) {
            if (!sub->get_name().empty()) {
                commands.push_back({sub->get_name(), sub->get_description()});
            }
        }
        Table arguments;
        Table options;
        for (const CLI::Option *opt : all_options(app)) {
            if (opt->get_positional()) {
                arguments.push_back({positional_usage(opt), opt->get_description()});
            } else {
                options.push_back({option_name(opt), opt->get_description()});
            }
        }
        help += section("Commands", commands);
        help += section("Arguments", arguments);
        help += section("Options", options);
        if (!app->get_footer().empty()) {
            help += "\n" + app->get_footer();
        }
        return help;
    }

    // Builds the name, then [OPTIONS] only when an option other than help and version exists, then
    // the positionals in all_options order, then <COMMAND> when a subcommand is required or
    // [COMMAND] when it is optional.
    static std::string usage(const CLI::App *app, const std::string &name)
    {
        std::string line = name;
        const auto options = all_options(app);
        const auto is_real_option = [app](const CLI::Option *o) {
            return !o->get_positional() && o != app->get_help_ptr() && o != app->get_version_ptr();
        };
        if (std::any_of(options.begin(), options.end(), is_real_option)) {
            line += " [OPTIONS]";
        }
        for (const CLI::Option *opt : options) {
            if (opt->get_positional()) {
                line += " " + positional_usage(opt);
            }
        }
        const auto subs = app->get_subcommands([](const CLI::App *sub) { return !sub->get_name().empty(); });
        if (!subs.empty()) {
            line += app->get_require_subcommand_min() > 0 ? " <COMMAND>" : " [COMMAND]";
        }
        return line;
    }

  private:
    using Table = std::vector<std::pair<std::string, std::string>>;

    // The command's own options and those of its option groups, without the groups' own help flags.
    static std::vector<const CLI::Option *> all_options(const CLI::App *app)
    {
        std::vector<const CLI::Option *> options = app->get_options({});
        for (const CLI::App *group : app->get_subcommands({})) {
            if (group->get_name().empty()) {
                for (const CLI::Option *opt : group->get_options({})) {
                    if (opt != group->get_help_ptr()) {
                        options.push_back(opt);
                    }
                }
            }
        }
        // Help and version go last, as users of other programs expect.
        std::stable_partition(options.begin(), options.end(), [app](const CLI::Option *o) {
            return o != app->get_help_ptr() && o != app->get_version_ptr();
        });
        return options;
    }

    // Shows the type name, or the name when there is none, in angle brackets when required and
    // square brackets otherwise: a required FILE reads <FILE>.
    static std::string positional_usage(const CLI::Option *opt)
    {
        const std::string value = opt->get_type_name().empty() ? opt->get_name() : opt->get_type_name();
        return opt->get_required() ? "<" + value + ">" : "[" + value + "]";
    }

    // Short names come first, then long ones. A long-only option starts with four spaces, so its
    // -- lines up with the -- in "-o, --output". A placeholder is added only when the option takes
    // a value and has a type name.
    static std::string option_name(const CLI::Option *opt)
    {
        std::string name;
        for (const std::string &s : opt->get_snames()) {
            name += (name.empty() ? "-" : ", -") + s;
        }
        for (const std::string &l : opt->get_lnames()) {
            name += (name.empty() ? "    --" : ", --") + l;
        }
        if (opt->get_type_size() != 0 && !opt->get_type_name().empty()) {
            name += " <" + opt->get_type_name() + ">";
        }
        return name;
    }

    // Each description starts two columns after the longest left cell: for rows ab and cdef the
    // width is 4, so ab gets 4 spaces and cdef gets 2. A row without a description gets no
    // padding.
    static std::string section(const char *title, const Table &rows)
    {
        if (rows.empty()) {
            return {};
        }
        std::size_t width = 0;
        for (const auto &row : rows) {
            width = std::max(width, row.first.size());
        }
        std::string text = std::string("\n") + title + ":\n";
        for (const auto &[left, right] : rows) {
            text += "  " + left;
            if (!right.empty()) {
                text += std::string(width - left.size() + 2, ' ') + right;
            }
            text += "\n";
        }
        return text;
    }
};

// Joins the names from the command up to the root but leaves out the root's own name: status set
// under the root gives "vrw status set" for the program vrw.
std::string command_path(const CLI::App *app, const std::string &program)
{
    std::string path;
    for (; app->get_parent() != nullptr; app = app->get_parent()) {
        path = " " + app->get_name() + path;
    }
    return program + path;
}

} // namespace

std::shared_ptr<CLI::FormatterBase> help_formatter()
{
    return std::make_shared<HelpFormatter>();
}

std::string usage_line(const CLI::App *app, const std::string &name)
{
    return HelpFormatter::usage(app, name);
}

// Called without a filter, get_subcommands() returns the subcommands that parsing selected;
// following the first one at each level reaches the deepest.
const CLI::App *deepest_selected(const CLI::App &app)
{
    const CLI::App *current = &app;
    while (!current->get_subcommands().empty()) {
        current = current->get_subcommands().front();
    }
    return current;
}

int usage_error(const CLI::App &app, const std::string &program, const std::string &message,
                std::ostream &err)
{
    const CLI::App *failed = deepest_selected(app);
    err << "error: " << message << "\n\nUsage: " << usage_line(failed, command_path(failed, program))
        << "\n\nFor more information, try '--help'.\n";
    return 2;
}

int print_help_of(const CLI::App &app, const std::string &program, const std::vector<std::string> &path,
                  std::ostream &out, std::ostream &err)
{
    const CLI::App *target = &app;
    std::string name = program;
    // Each word must name a named subcommand of the current target. The word help never matches,
    // and when names repeat, the last match wins.
    for (const std::string &word : path) {
        const CLI::App *next = nullptr;
        for (const CLI::App *sub : target->get_subcommands({})) {
            if (!sub->get_name().empty() && sub->get_name() == word && word != "help") {
                next = sub;
            }
        }
        if (next == nullptr) {
            // The usage shown is that of the deepest subcommand the parser selected in app, not of
            // the words walked so far.
            return usage_error(app, program, "unrecognized subcommand '" + word + "'", err);
        }
        target = next;
        name += " " + word;
    }
    // Prints with the top command's formatter, whatever the target's own formatter is, and uses
    // the accumulated name for the usage line.
    out << app.get_formatter()->make_help(target, name, CLI::AppFormatMode::Normal);
    return 0;
}

} // namespace vrw
