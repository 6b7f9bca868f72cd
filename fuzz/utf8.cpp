// libFuzzer target: see check_utf8 in checks.hpp.
#include "checks.hpp"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    if (const auto finding = vrw::fuzz::check_utf8(input)) {
        std::fprintf(stderr, "%s\n", finding->c_str());
        std::abort();
    }
    return 0;
}
