// Slugs of the names people type for `new`, `patch new` and `schema new`.
#include "model/naming.hpp"

#include <benchmark/benchmark.h>

#include <array>

namespace {

// Three inputs: short ASCII, long ASCII with padding and punctuation, and non-ASCII letters.
// k_labels must keep the same order.
constexpr std::array<std::string_view, 3> k_names = {
    "Billing export",
    "  API Gen2: Auth! token refresh for the mobile clients, phase 2  ",
    "Ünïcode Straße İstanbul café déjà vu",
};
constexpr std::array<const char *, 3> k_labels = {"short", "long ascii", "non-ascii"};

void slugify(benchmark::State &state)
{
    const std::string_view name = k_names[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(k_labels[static_cast<std::size_t>(state.range(0))]);
    for (auto _ : state) {
        auto slug = vrw::model::slugify(name);
        benchmark::DoNotOptimize(slug);
    }
}
// DenseRange(0, 2) runs the indices 0, 1 and 2, so it must stay within both arrays' three entries.
BENCHMARK(slugify)->DenseRange(0, 2);

} // namespace
