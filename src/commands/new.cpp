/*
 * Creates a numbered workstream through the model and prints its path, plus a hint naming every
 * document a new workstream holds.
 */
#include "commands/new.hpp"

#include "model/creation.hpp"
#include "model/documents.hpp"

namespace vrw::commands {

namespace {

// "STATUS.md, spec.md, ..., and tasks.md": every document of a new workstream.
std::string document_list()
{
    std::string list;
    for (std::size_t i = 0; i < model::k_workstream_documents.size(); ++i) {
        if (i > 0) {
            // Only the last separator becomes ", and ": files A, B, C give "A, B, and C", and a
            // single file gets no separator at all.
            list += i + 1 == model::k_workstream_documents.size() ? ", and " : ", ";
        }
        list += model::k_workstream_documents[i].file;
    }
    return list;
}

} // namespace

Result<CommandOutput> run_new(const CommandPlace &place, const NewArgs &args)
{
    auto path = model::create_workstream(place.root, args.name);
    VRW_TRY(path);
    return CommandOutput{"Created workstream: " + display_path(*path),
                         "Next step: fill in " + document_list()};
}

} // namespace vrw::commands
