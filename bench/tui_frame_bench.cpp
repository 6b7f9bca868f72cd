// Frame cost of the terminal UI: one frame (read the previewed document, render its Markdown, draw the three
// panes, diff against the previous frame) for a 1 MB and a 100 KB document at 120x40, and the bytes that
// redraws with nothing changed write.
//
// `make bench` builds and runs it (build/bench/bench/vrw_tui_frame_bench).

#include "platform/filesystem.hpp"
#include "tui/render.hpp"
#include "tui/toolkit/terminal.hpp"

#include <unistd.h>

#include <algorithm>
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

// Draws `k_frames` frames previewing a document of about `size` bytes and prints their times.
void bench_document(std::size_t size)
{
    char folder_template[] = "/tmp/vrw-bench-XXXXXX";
    if (::mkdtemp(folder_template) == nullptr) {
        std::exit(1);
    }
    const fs::path folder = folder_template;
    const std::string text = document(size);
    if (!write_file(folder / "spec.md", text)) {
        std::exit(1);
    }

    TuiState state;
    TrackedItem item;
    item.path = folder;
    item.name = "001-billing-exports";
    item.status = "open";
    state.items = {item};
    state.artifact_index = 1; // spec.md

    std::size_t written = 0;
    auto terminal = Terminal::create(std::make_unique<CountingBackend>(written));
    const auto draw = [&state](Frame &frame) { draw_ui(frame, state); };
    (void)terminal->draw(draw); // the first frame writes every cell
    const std::size_t first_frame_bytes = written;

    std::vector<double> times;
    written = 0;
    for (int i = 0; i < k_frames; ++i) {
        const auto start = std::chrono::steady_clock::now();
        (void)terminal->draw(draw);
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::ranges::sort(times);
    double total = 0;
    for (const double time : times) {
        total += time;
    }
    std::printf("document of %zu bytes at 120x40, %d frames: mean %.2f ms, median %.2f ms, p95 %.2f ms, max "
                "%.2f ms\n",
                text.size(), k_frames, total / k_frames, times[k_frames / 2], times[k_frames * 95 / 100],
                times.back());
    std::printf("  the first frame wrote %zu bytes; the %d redraws with nothing changed wrote %zu bytes\n",
                first_frame_bytes, k_frames, written);
    fs::remove_all(folder);
}

} // namespace

int main()
{
    bench_document(1 << 20);
    bench_document(100 << 10);
    return 0;
}
