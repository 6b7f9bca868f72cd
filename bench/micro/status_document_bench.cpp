// The status reader and writer on the three shapes of status file that repositories hold.
#include "model/status_document.hpp"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

using namespace vrw;

// As `vrw new` writes it.
constexpr std::string_view k_fresh =
    "---\n"
    "status: open\n"
    "summary: Billing Export is active and ready for implementation.\n"
    "updated: 2025-03-07\n"
    "---\n"
    "\n"
    "# Status\n"
    "\n"
    "This workstream is active. Keep this file current so command-line workflows\n"
    "can understand the current state of the work and any linked PRs.\n";

// As `vrw status set ... --pr` writes it, with a quoted summary.
constexpr std::string_view k_with_prs = "---\n"
                                        "status: completed\n"
                                        "summary: \"Billing Export: ledger work #12 in progress\"\n"
                                        "updated: 2025-03-07\n"
                                        "prs:\n"
                                        "- 12\n"
                                        "- 7\n"
                                        "\n"
                                        "---\n"
                                        "\n"
                                        "# Status\n";

// After `vrw github sync`, with the issue links and other keys of the team's own.
constexpr std::string_view k_with_extra = "---\n"
                                          "status: open\n"
                                          "summary: Billing Export shipped behind the cache flag.\n"
                                          "updated: 2025-03-07\n"
                                          "prs: [3, 5]\n"
                                          "github:\n"
                                          "  issue:\n"
                                          "    id: 4000000012\n"
                                          "    number: 1012\n"
                                          "    url: https://github.com/example/shop/issues/1012\n"
                                          "labels: [billing, export]\n"
                                          "owner: alice\n"
                                          "\n"
                                          "---\n"
                                          "\n"
                                          "# Status\n";

// Index 0 gives the fresh shape, 1 the shape with PRs, and any other value the shape with extra
// keys. shape_name maps indices the same way, so each run's label names the text it measured.
std::string_view shape(std::int64_t index)
{
    return index == 0 ? k_fresh : index == 1 ? k_with_prs : k_with_extra;
}

const char *shape_name(std::int64_t index)
{
    return index == 0 ? "fresh" : index == 1 ? "prs" : "extra";
}

// Parses the in-memory text only, with no file access, so it measures the parser apart from the
// I/O that parse_file adds.
void parse_text(benchmark::State &state)
{
    const std::string_view text = shape(state.range(0));
    state.SetLabel(shape_name(state.range(0)));
    // The path is only passed along with the text; nothing is opened at it.
    const fs::path path = "workflow/workstreams/001-billing-export/STATUS.md";
    for (auto _ : state) {
        auto document = model::parse_status_text(text, path);
        benchmark::DoNotOptimize(document);
    }
    // Reports throughput as text length times iterations. For example, 1000 iterations over a
    // 300-byte text count as 300000 bytes.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(parse_text)->DenseRange(0, 2);

// A scratch file in the temporary folder, removed at the end.
class ScratchFile {
  public:
    // The name holds only the process id, so two ScratchFiles alive at once in one process would
    // share one file, and the first destructor would remove it for both.
    explicit ScratchFile(std::string_view text)
        : m_path(fs::temp_directory_path() / ("vrw-bench-" + std::to_string(::getpid()) + ".md"))
    {
        // The temporary stream is destroyed at the end of this statement, which closes the file
        // before the constructor returns.
        std::ofstream(m_path, std::ios::binary) << text;
    }
    // The result of unlink is ignored, so the destructor does not fail if the file is already
    // gone.
    ~ScratchFile() { ::unlink(m_path.c_str()); }
    const fs::path &path() const { return m_path; }

  private:
    fs::path m_path;
};

// Reading from disk as `status list` does: open, read, check UTF-8, parse.
void parse_file(benchmark::State &state)
{
    state.SetLabel(shape_name(state.range(0)));
    // The file is written once, before timing starts, so each iteration times only opening,
    // reading, checking and parsing.
    const ScratchFile file(shape(state.range(0)));
    for (auto _ : state) {
        auto document = model::parse_status_file(file.path());
        benchmark::DoNotOptimize(document);
    }
}
BENCHMARK(parse_file)->DenseRange(0, 2);

void render(benchmark::State &state)
{
    state.SetLabel(shape_name(state.range(0)));
    // The Result is dereferenced without a check, so this relies on every shape parsing
    // successfully.
    const model::StatusDocument document = *model::parse_status_text(shape(state.range(0)), "STATUS.md");
    for (auto _ : state) {
        auto text = model::render_status_file(document);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(render)->DenseRange(0, 2);

// Rendering and replacing the file, as `status set` ends.
void write(benchmark::State &state)
{
    state.SetLabel(shape_name(state.range(0)));
    const ScratchFile file(shape(state.range(0)));
    // The document is read once, untimed; the loop then times only rendering and replacing the
    // file.
    const model::StatusDocument document = *model::parse_status_file(file.path());
    for (auto _ : state) {
        // Each iteration writes over the same scratch file. After the first pass the file holds
        // this document's rendering, so later passes rewrite the same content and do the same
        // work.
        auto written = model::write_status_file(file.path().parent_path(), document, file.path());
        benchmark::DoNotOptimize(written);
    }
}
// Runs once per shape, as in the other three benchmarks.
BENCHMARK(write)->DenseRange(0, 2);

} // namespace
