// Frame cost of the terminal UI: one frame (look at the previewed document's stamp, read it and render its
// Markdown when it changed, draw the three panes, diff against the previous frame) for a 1 MB and a 100 KB
// document at 120x40, with the document unchanged (and last written long ago) and changed before every frame,
// and the bytes that redraws with nothing changed write.
//
// `make bench` builds and runs it (build/bench/bench/vrw_tui_frame_bench).

#include "platform/atomic_file.hpp"
#include "platform/filesystem.hpp"
#include "platform/heap.hpp"
#include "tui/render.hpp"
#include "tui/toolkit/terminal.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vrw;
using namespace vrw::tui;

constexpr int k_frames = 200;

// Counts what the terminal writes; the screen is 120x40.
class CountingBackend final : public Backend {
  public:
    explicit CountingBackend(std::size_t &bytes) : m_bytes(bytes) {}
    Status write(std::string_view bytes) override
    {
        m_bytes += bytes.size();
        return {};
    }
    Result<Size> size() override { return Size{120, 40}; }

  private:
    std::size_t &m_bytes;
};

// A planning document of about `target` bytes: headings, paragraphs with inline styles, lists, quotes, fenced
// code and rules, repeated.
std::string document(std::size_t target)
{
    const std::string section =
        "## Section\n\nThe export job reads **every invoice** of the period and writes *one line* per "
        "invoice "
        "with `amount`, `currency` and the customer's name; long lines like this one are wrapped by the "
        "preview when they are drawn.\n\n- first point\n- second point with `code`\n  - nested point\n\n1. "
        "step one\n2. step two\n\n> A quoted remark about the design.\n\n```cpp\nint main()\n{\n    return "
        "export_invoices(period);\n}\n```\n\n---\n\n";
    std::string text = "# Billing exports\n\n";
    while (text.size() < target) {
        text += section;
    }
    return text;
}

struct Timings {
    double mean = 0;
    double median = 0;
    double p95 = 0;
    double max = 0;
};

Timings summarize(std::vector<double> times)
{
    std::ranges::sort(times);
    double total = 0;
    for (const double time : times) {
        total += time;
    }
    const std::size_t n = times.size();
    return {total / static_cast<double>(n), times[n / 2], times[n * 95 / 100], times.back()};
}

void print(const char *what, std::size_t bytes, const Timings &t)
{
    std::printf("document of %zu bytes at 120x40, %d frames, %s: mean %.2f ms, median %.2f ms, p95 %.2f ms, "
                "max %.2f ms\n",
                bytes, k_frames, what, t.mean, t.median, t.p95, t.max);
}

// Draws `k_frames` frames previewing a document of about `size` bytes as `vrw ui` does (the rendered lines
// kept from frame to frame), first with the file unchanged, then with one byte of it changed before every
// frame (untimed), and prints their times.
void bench_document(std::size_t size)
{
    char folder_template[] = "/tmp/vrw-bench-XXXXXX";
    if (::mkdtemp(folder_template) == nullptr) {
        std::exit(1);
    }
    const fs::path folder = folder_template;
    std::string text = document(size);
    if (!replace_file(folder / "spec.md", text)) {
        std::exit(1);
    }
    // A document that nobody is editing: its stamp has settled, so unchanged frames do not read it.
    fs::last_write_time(folder / "spec.md", fs::file_time_type::clock::now() - std::chrono::hours(1));

    TuiState state;
    TrackedItem item;
    item.path = folder;
    item.name = "001-billing-exports";
    item.status = "open";
    state.items = {item};
    state.artifact_index = 1; // spec.md

    std::size_t written = 0;
    auto terminal = Terminal::create(std::make_unique<CountingBackend>(written));
    PreviewCache preview;
    const auto draw = [&state, &preview](Frame &frame) { draw_ui(frame, state, preview); };
    (void)terminal->draw(draw); // the first frame writes every cell
    const std::size_t first_frame_bytes = written;

    const auto timed_frame = [&] {
        const auto start = std::chrono::steady_clock::now();
        (void)terminal->draw(draw);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    std::vector<double> unchanged;
    written = 0;
    const std::size_t renders_before = preview.renders();
    const std::size_t reads_before = preview.reads();
    for (int i = 0; i < k_frames; ++i) {
        unchanged.push_back(timed_frame());
    }
    const std::size_t idle_bytes = written;
    const std::size_t idle_renders = preview.renders() - renders_before;
    const std::size_t idle_reads = preview.reads() - reads_before;

    // A letter deep in the document flips case: the same length, different bytes, off screen.
    const std::size_t flipped = text.size() / 2;
    while (!std::isalpha(static_cast<unsigned char>(text[flipped]))) {
        text[flipped] = 'x';
    }
    std::vector<double> changed;
    for (int i = 0; i < k_frames; ++i) {
        text[flipped] = static_cast<char>(text[flipped] ^ 0x20);
        if (!replace_file(folder / "spec.md", text)) {
            std::exit(1);
        }
        changed.push_back(timed_frame());
    }
    print("unchanged", text.size(), summarize(unchanged));
    print("changed before every frame", text.size(), summarize(changed));
    std::printf(
        "  the first frame wrote %zu bytes; the %d redraws with nothing changed wrote %zu bytes, read "
        "the document %zu times and rendered it %zu times\n",
        first_frame_bytes, k_frames, idle_bytes, idle_reads, idle_renders);
    fs::remove_all(folder);
}

} // namespace

int main()
{
    keep_freed_memory(); // as `vrw` does at start
    bench_document(1 << 20);
    bench_document(100 << 10);
    return 0;
}
