#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace vrw {

// The lines a successful command prints, each without its line end. They are held as the text that is
// written, each line followed by "\n", in pieces of about 64 KiB: a long listing costs its text and four
// bytes a line, not a string a line, and goes out a piece at a time without being copied.
class CommandOutput {
  public:
    class const_iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        const_iterator() = default;
        std::string_view operator*() const { return (*m_output)[m_index]; }
        const_iterator &operator++()
        {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator old = *this;
            ++m_index;
            return old;
        }
        bool operator==(const const_iterator &other) const { return m_index == other.m_index; }

      private:
        friend class CommandOutput;
        const_iterator(const CommandOutput *output, std::size_t index) : m_output(output), m_index(index) {}
        const CommandOutput *m_output = nullptr;
        std::size_t m_index = 0;
    };
    using value_type = std::string_view;
    using iterator = const_iterator;

    CommandOutput() = default;
    CommandOutput(std::initializer_list<std::string_view> lines);

    void push_back(std::string_view line);
    // Room for `lines` more lines in the index (the text grows a piece at a time).
    void reserve(std::size_t lines) { m_offsets.reserve(m_offsets.size() + lines); }

    std::size_t size() const { return m_offsets.size(); }
    bool empty() const { return m_offsets.empty(); }
    std::string_view operator[](std::size_t index) const;
    std::string_view front() const { return (*this)[0]; }
    std::string_view back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

    // The text as it is written, in pieces.
    const std::vector<std::string> &pieces() const { return m_pieces; }

    bool operator==(const CommandOutput &other) const;

  private:
    // Each line is known by its offset in its piece (a piece is 64 KiB, or one line longer than that that
    // starts it: an offset always fits 32 bits) and each piece by its first line; a line runs to the next
    // line's offset or the piece's end, less its "\n".
    std::vector<std::string> m_pieces;
    std::vector<std::size_t> m_first_lines; // of each piece
    std::vector<std::uint32_t> m_offsets;   // of each line
};

} // namespace vrw
