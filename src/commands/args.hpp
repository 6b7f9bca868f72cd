#pragma once

// The argument records that the command line fills, one per command, and the parsed command itself.

#include "command_output.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vrw::commands {

struct NewArgs {
    std::string name;
};

struct ContractInitArgs {
    std::string workstream;
};
struct ContractValidateArgs {
    std::string target;
};
// `openapi` and `asyncapi` share their subcommands: init or validate.
using ContractCommand = std::variant<ContractInitArgs, ContractValidateArgs>;
struct OpenApiArgs {
    ContractCommand command;
};
struct AsyncApiArgs {
    ContractCommand command;
};

struct SchemaNewArgs {
    std::string workstream;
    std::string name;
};
struct SchemaArgs {
    std::variant<SchemaNewArgs, ContractValidateArgs> command;
};

struct StatusSetArgs {
    std::string reference; // the workstream, or for `patch status set` the patch
    std::string status;
    std::optional<std::string> summary;
    std::vector<std::uint64_t> prs;
    bool clear_prs = false;
};
struct StatusListArgs {
    std::optional<std::string> status;
};
using StatusCommand = std::variant<StatusSetArgs, StatusListArgs>;

struct StatusArgs {
    std::optional<std::string> workstream;
    std::optional<StatusCommand> command;
};

struct PatchNewArgs {
    std::string name;
};
struct PatchStatusArgs {
    std::optional<std::string> patch;
    std::optional<StatusCommand> command;
};
struct PatchArgs {
    std::variant<PatchNewArgs, PatchStatusArgs> command;
};

struct HooksInstallArgs {
    bool force = false;
};
struct HooksArgs {
    HooksInstallArgs install; // `install` is the one subcommand
};

struct GithubInitArgs {
    std::optional<std::string> repo;
    bool enable_auto_sync = false;
};
struct GithubSyncArgs {
    std::optional<std::string> target;
    bool all = false;
    bool changed = false;
    std::optional<std::string> status;
    bool dry_run = false;
};
struct GithubArgs {
    std::variant<GithubInitArgs, GithubSyncArgs> command;
};

struct ValidateArgs {
    std::optional<std::string> target;
};

struct InitCommand {};
struct UiCommand {};

// The one subcommand given on the command line, with its arguments, in the order of the help listing.
using Command = std::variant<InitCommand, NewArgs, OpenApiArgs, AsyncApiArgs, SchemaArgs, UiCommand,
                             PatchArgs, StatusArgs, HooksArgs, GithubArgs, ValidateArgs>;

} // namespace vrw::commands
