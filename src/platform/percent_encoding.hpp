#pragma once

// Percent-encoding, as URLs and YAML's verbatim tags write the bytes they do not keep.

#include <string>
#include <string_view>

namespace vrw {

// Appends `text` to `out`, each byte for which `kept(byte)` is false written as '%' and two upper-case
// hexadecimal digits.
template <class Kept> void append_percent_encoded(std::string &out, std::string_view text, Kept &&kept)
{
    static constexpr char k_hex[] = "0123456789ABCDEF";
    for (const char c : text) {
        if (kept(c)) {
            out += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += k_hex[byte >> 4];
            out += k_hex[byte & 0xF];
        }
    }
}

} // namespace vrw
