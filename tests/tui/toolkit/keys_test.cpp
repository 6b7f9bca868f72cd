#include "tui/toolkit/keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vrw::tui {
namespace {

constexpr KeyModifiers k_none = KeyModifiers::none;
constexpr KeyModifiers k_shift = KeyModifiers::shift;
constexpr KeyModifiers k_alt = KeyModifiers::alt;
constexpr KeyModifiers k_control = KeyModifiers::control;

KeyEvent code(KeyCode key_code, KeyModifiers modifiers = k_none)
{
    return KeyEvent{key_code, 0, modifiers, KeyKind::press};
}
KeyEvent character(char32_t cp, KeyModifiers modifiers = k_none)
{
    return KeyEvent{KeyCode::character, cp, modifiers, KeyKind::press};
}

TEST(Keys, DecodesTheFirstKeyOfABuffer)
{
    struct Case {
        std::string bytes;
        KeyEvent key;
        std::size_t length;
    };
    const Case cases[] = {
        {"q", character(U'q'), 1},
        {"Qx", character(U'Q'), 1},
        {" ", character(U' '), 1},
        {"\xC3\xA9", character(U'é'), 2},
        {"\xE4\xB8\xAD!", character(U'中'), 3},
        {"\xF0\x9F\x98\x80", character(U'\U0001F600'), 4},
        {"\r", code(KeyCode::enter), 1},
        {"\t", code(KeyCode::tab), 1},
        {"\x1b[Z", code(KeyCode::back_tab, k_shift), 3},
        {"\x1b\x1b", code(KeyCode::esc), 1},
        {"\x1b\x1b[A", code(KeyCode::esc), 1},
        {"\x1b[A", code(KeyCode::up), 3},
        {"\x1b[B", code(KeyCode::down), 3},
        {"\x1b[C", code(KeyCode::right), 3},
        {"\x1b[D", code(KeyCode::left), 3},
        {"\x1bOA", code(KeyCode::up), 3},
        {"\x1bOB", code(KeyCode::down), 3},
        {"\x1bOC", code(KeyCode::right), 3},
        {"\x1bOD", code(KeyCode::left), 3},
        {"\x1b[1;5A", code(KeyCode::up, k_control), 6},
        {"\x1b[1;2D", code(KeyCode::left, k_shift), 6},
        {"\x1b[1;7C", code(KeyCode::right, k_alt | k_control), 6},
        {"\x03", character(U'c', k_control), 1},
        {"\x11", character(U'q', k_control), 1},
        {"\n", character(U'j', k_control), 1},
        {std::string(1, '\0'), character(U' ', k_control), 1},
        {"\x1c", character(U'4', k_control), 1},
        {"\x1bq", character(U'q', k_alt), 2},
        {"\x1b\r", code(KeyCode::enter, k_alt), 2},
        // Recognised and of no use: consumed whole so none of it shows up as characters.
        {"\x1b[5~", code(KeyCode::other), 4},
        {"\x1b[15;2~j", code(KeyCode::other, k_shift), 7},
        {"\x1b[<0;3;4M", code(KeyCode::other), 9},
        {"\x1b[I", code(KeyCode::other), 3},
        {"\x1bOP", code(KeyCode::other), 3},
        {"\x7f", code(KeyCode::other), 1},
        {"\x1b[1\x07", code(KeyCode::other), 3}, // broken sequence: the control byte is decoded next
        {"\xC2\x9B", code(KeyCode::other), 2},   // C1 control
        {"\xFF", code(KeyCode::other), 1},
        {"\xE4\x41", code(KeyCode::other), 1},
    };
    for (const Case &c : cases) {
        const DecodedKey decoded = decode_key(c.bytes);
        ASSERT_EQ(decoded.status, DecodedKey::Status::key) << c.bytes;
        EXPECT_EQ(decoded.key, c.key) << c.bytes;
        EXPECT_EQ(decoded.length, c.length) << c.bytes;
    }
}

TEST(Keys, SequencesCutOffByTheEndOfTheBufferAreIncomplete)
{
    // A lone ESC too: it may be the first byte of an arrow key whose rest comes with the next read.
    for (const char *bytes : {"\x1b", "\x1b[", "\x1b[1;5", "\x1bO", "\xE4\xB8", "\xF0\x9F\x98", "\x1b\xC3"}) {
        EXPECT_EQ(decode_key(bytes).status, DecodedKey::Status::incomplete) << bytes;
    }
}

TEST(Keys, ASequenceThatNeverEndsIsDroppedOnceLong)
{
    // Up to 256 bytes an unfinished sequence may still be completed by the next read.
    const std::string unfinished = "\x1b[" + std::string(254, '8');
    EXPECT_EQ(decode_key(unfinished).status, DecodedKey::Status::incomplete);
    // Beyond that its first 256 bytes are one key, and the rest decodes on its own.
    const DecodedKey dropped = decode_key(unfinished + "88j");
    ASSERT_EQ(dropped.status, DecodedKey::Status::key);
    EXPECT_EQ(dropped.key.code, KeyCode::other);
    EXPECT_EQ(dropped.length, 256U);
}

// What a decoder fed `reads` one after the other gives.
std::vector<KeyEvent> keys_of(const std::vector<std::string> &reads)
{
    KeyDecoder decoder;
    std::vector<KeyEvent> keys;
    for (const std::string &bytes : reads) {
        decoder.feed(bytes, keys);
    }
    return keys;
}

TEST(KeyDecoder, PastedTextGivesNoKeys)
{
    const std::string start(k_paste_start);
    const std::string end(k_paste_end);
    struct Case {
        const char *what;
        std::vector<std::string> reads;
        std::vector<KeyEvent> keys;
    };
    const Case cases[] = {
        {"one read", {"j" + start + "see status" + end + "k"}, {character(U'j'), character(U'k')}},
        {"split across reads, marks included",
         {"a\x1b[20", "0~se", "e st", "atus\x1b[2", "01~", "k"},
         {character(U'a'), character(U'k')}},
        {"the closing mark a byte per read",
         {start + "s", "\x1b", "[", "2", "0", "1", "~", "q"},
         {character(U'q')}},
        {"escape sequences and a broken closing mark inside",
         {start + "\x1b[A\x1bq\x1b\x1b[20\x1b[201x\x1b[200~s" + end + "q"},
         {character(U'q')}},
        {"an ESC at the end of a read inside", {start + "s\x1b", "q", end, "j"}, {character(U'j')}},
        {"two pastes in one read",
         {start + "a" + end + "b" + start + "c" + end + "d"},
         {character(U'b'), character(U'd')}},
        {"a paste never closed", {start + "s", std::string(100000, 's'), "q\r\x1b[A"}, {}},
        {"a closing mark alone is a key of no use", {end + "j"}, {code(KeyCode::other), character(U'j')}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(keys_of(c.reads), c.keys) << c.what;
    }
}

TEST(KeyDecoder, KeepsNothingOfAPasteBetweenReads)
{
    KeyDecoder decoder;
    std::vector<KeyEvent> keys;
    decoder.feed(std::string(k_paste_start) + "s\x1b[", keys);
    // No cut-off sequence waits for its rest inside a paste, however its last read ended.
    EXPECT_FALSE(decoder.waiting());
    for (int i = 0; i < 1000; ++i) {
        decoder.feed(std::string(1024, 's'), keys);
    }
    decoder.feed(std::string(k_paste_end) + "\x1b", keys);
    EXPECT_TRUE(keys.empty());
    // After the paste, a cut-off sequence is kept as before, and a lone ESC is Esc once given up on.
    EXPECT_TRUE(decoder.waiting());
    decoder.give_up(keys);
    EXPECT_FALSE(decoder.waiting());
    EXPECT_EQ(keys, std::vector<KeyEvent>{code(KeyCode::esc)});
}

} // namespace
} // namespace vrw::tui
