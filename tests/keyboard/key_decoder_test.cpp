#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "console/code_page.h"
#include "console/escape/key_decoder.h"
#include "tests/support/scripted_keys.h"

// Failures show keys as the line editor sees them.
void PrintTo(const key_press& k, std::ostream* os)
{
    *os << (k.extended ? "extended " : "char ") << int(k.code) << " mod " << int(k.modifiers);
}

namespace {

using namespace std::string_literals;

// Bytes as they come, in chunks with a pause longer than the Esc wait after
// each: the keys the decoder makes of them.
std::vector<key_press> decode(const std::vector<std::string>& chunks, const key_charset* charset = nullptr)
{
    key_decoder decoder;
    decoder.use_charset(charset);
    std::vector<key_press> keys;
    auto drain = [&] {
        key_press k;
        while (decoder.take(k)) keys.push_back(k);
    };
    for (const std::string& chunk : chunks) {
        for (char b : chunk) {
            decoder.feed(static_cast<std::uint8_t>(b));
            drain();
        }
        decoder.time_out();
        drain();
        EXPECT_FALSE(decoder.in_sequence());
    }
    return keys;
}

std::string printable(const std::vector<std::string>& chunks)
{
    std::string out;
    for (const std::string& chunk : chunks) {
        if (!out.empty()) out += " <pause> ";
        for (char c : chunk) {
            auto b = static_cast<unsigned char>(c);
            if (b == 0x1B) out += "ESC";
            else if (b < 0x20 || b >= 0x7F) out += "\\x" + std::to_string(b);
            else out += c;
        }
    }
    return out;
}

struct decode_case {
    std::vector<std::string> chunks;
    std::vector<int> codes;  // what read_key returns, one after the other
};

void expect_codes(const std::vector<decode_case>& cases, const key_charset* charset = nullptr)
{
    for (const decode_case& c : cases) {
        EXPECT_EQ(key_codes(decode(c.chunks, charset)), c.codes) << printable(c.chunks);
    }
}

TEST(KeyDecoder, CharactersAndControlKeys)
{
    expect_codes({
        {{"a1 Z~"}, {'a', '1', ' ', 'Z', '~'}},
        {{"\r"}, {13}},
        {{"\n"}, {10}},                     // Ctrl+J moves the echo down a row
        {{"\x7f"}, {8}},                    // Backspace as most terminals send it
        {{"\b"}, {8}},
        {{"\t"}, {9}},
        {{"\x13\x19\x1a\x01"}, {19, 25, 26, 1}},
        {{"\0"s}, {0, 3}},                  // Ctrl+@ has no character
        {{"\x1b"}, {27}},                   // a lone Esc after the wait
        {{"\x1b\x1b"}, {27, 27}},
        {{"\x1b", "[A"}, {27, '[', 'A'}},   // Esc, a pause, then typing
    });
}

TEST(KeyDecoder, CursorKeysOfEveryTerminal)
{
    expect_codes({
        // xterm, VTE and the Linux console; application cursor mode
        {{"\x1b[A\x1b[B\x1b[C\x1b[D"}, {0, 72, 0, 80, 0, 77, 0, 75}},
        {{"\x1bOA\x1bOB\x1bOC\x1bOD"}, {0, 72, 0, 80, 0, 77, 0, 75}},
        {{"\x1b[H\x1b[F\x1bOH\x1bOF"}, {0, 71, 0, 79, 0, 71, 0, 79}},
        // tmux, screen and the Linux console; rxvt
        {{"\x1b[1~\x1b[4~\x1b[7~\x1b[8~"}, {0, 71, 0, 79, 0, 71, 0, 79}},
        {{"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"}, {0, 82, 0, 83, 0, 73, 0, 81}},
        {{"\x1b[E\x1bOE"}, {0, 76, 0, 76}},
        {{"\x1b[Z"}, {9}},  // Shift+Tab
    });
}

TEST(KeyDecoder, FunctionKeys)
{
    expect_codes({
        {{"\x1bOP\x1bOQ\x1bOR\x1bOS"}, {0, 59, 0, 60, 0, 61, 0, 62}},
        {{"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~"}, {0, 59, 0, 60, 0, 61, 0, 62, 0, 63}},
        {{"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"}, {0, 64, 0, 65, 0, 66, 0, 67, 0, 68}},
        {{"\x1b[23~\x1b[24~"}, {0, 133, 0, 134}},
        {{"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"}, {0, 59, 0, 60, 0, 61, 0, 62, 0, 63}},  // Linux console
    });
}

TEST(KeyDecoder, ModifiedKeysGiveOtherCodes)
{
    expect_codes({
        // xterm's parameter: 2 Shift, 3 Alt, 5 Ctrl, 6 Ctrl+Shift, 9 Meta
        {{"\x1b[1;2D\x1b[1;2H\x1b[1;2F"}, {0, 75, 0, 71, 0, 79}},  // Shift leaves them as they are
        {{"\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F"}, {0, 115, 0, 116, 0, 119, 0, 117}},
        {{"\x1b[1;3H\x1b[1;3D\x1b[1;9D\x1b[1;6A"}, {0, 151, 0, 155, 0, 155, 0, 141}},
        {{"\x1b[1;2P\x1b[15;5~\x1b[24;2~\x1b[3;5~\x1b[5;3~"}, {0, 84, 0, 98, 0, 136, 0, 147, 0, 153}},
        {{"\x1bO5D\x1bO2P"}, {0, 115, 0, 84}},
        // rxvt: lower-case arrows, "^" Ctrl, "$" Shift, "@" both
        {{"\x1b[a\x1b[d\x1bOd\x1bOc"}, {0, 72, 0, 75, 0, 115, 0, 116}},
        {{"\x1b[7^\x1b[8^\x1b[7$\x1b[8$"}, {0, 119, 0, 117, 0, 71, 0, 79}},
        {{"\x1b[11^\x1b[23$\x1b[25~\x1b[2@"}, {0, 94, 0, 135, 0, 86, 0, 146}},
        // Alt as an Esc before the key
        {{"\x1bx\x1b\x7f\x1b\r"}, {0, 45, 0, 14, 13}},
        {{"\x1b\x1b[H\x1b\x1bOD"}, {0, 151, 0, 155}},
        {{"\x1b["}, {0, 26}},
        {{"\x1bO"}, {0, 24}},
        {{"\x1b\x1bx"}, {27, 0, 45}},
        {{"\x1b\xc3\xa9" "7"}, {'7'}},  // Alt with a key the PC has no place for
    });
}

TEST(KeyDecoder, TellsTheModifiersHeld)
{
    constexpr std::uint8_t shift = key_mod::shift, alt = key_mod::alt, ctrl = key_mod::ctrl;
    const std::vector<std::pair<std::string, key_press>> cases = {
        {"a", char_key('a')},
        {"\x1b[1;2H", extended_key(71, shift)},
        {"\x1b[1;5D", extended_key(115, ctrl)},
        {"\x1b[1;8A", extended_key(152, shift | alt | ctrl)},  // Alt's code wins
        {"\x1b[1;9D", extended_key(155, alt)},                 // Meta is Alt
        {"\x1b\x1b[1;5D", extended_key(155, alt | ctrl)},
        {"\x1b[7@", extended_key(119, ctrl | shift)},
        {"\x1bOb", extended_key(145, ctrl)},
        {"\x1bx", extended_key(45, alt)},
        {"\x1b[Z", char_key(9, shift)},
        {"\x1bO5p", char_key('0', ctrl)},
    };
    for (const auto& [bytes, key] : cases) {
        EXPECT_EQ(decode({bytes}), std::vector{key}) << printable({bytes});
    }
}

TEST(KeyDecoder, KeypadInApplicationMode)
{
    expect_codes({
        {{"\x1bOM\x1b\x1bOM\x1bO5M"}, {13, 13, 13}},
        {{"\x1bOp\x1bOy\x1bOk\x1bOn\x1bOX"}, {'0', '9', '+', '.', '='}},
        {{"\x1bO5p\x1bO2j"}, {'0', '*'}},  // Ctrl and Shift leave them characters
        // With Alt the PC's codes; Alt with a digit starts a character code
        // that no terminal can finish, so it gives nothing.
        {{"\x1b\x1bOj\x1b\x1bOl\x1bO3n\x1bO3X"}, {0, 55, 0, 163, 0, 163, 0, 13}},
        {{"\x1b\x1bOp\x1bO3y" "a"}, {'a'}},
    });
}

TEST(KeyDecoder, UnknownSequencesAreSwallowedWhole)
{
    expect_codes({
        {{"\x1b[200~x\x1b[201~"}, {'x'}},       // bracketed paste marks
        {{"\x1b[?1;2cq"}, {'q'}},               // a device reply
        {{"\x1b[<0;12;7Mz"}, {'z'}},            // a mouse report
        {{"\x1b[I\x1b[O"}, {}},                 // focus in and out
        {{"\x1b[1;5;7;9;11;13;15X1"}, {'1'}},   // more parameters than kept
        {{"\x1b[99~\x1b[1 q\x1b[99999999999~"}, {}},
        {{"\x1bOz\x1bO?A"}, {}},
        {{"\x1b[[Z"}, {}},
        // A byte that cannot be in a sequence ends it and counts as itself.
        {{"\x1b[1\r"}, {13}},
        {{"\x1b[1;5\x1b[D"}, {0, 75}},
        {{"\x1b[\r"}, {0, 26, 13}},
        {{"\x1b[[\x7f"}, {8}},
        // A pause in the middle of a sequence drops what came of it.
        {{"\x1b[1;5", "D"}, {'D'}},
        {{"\x1b[[", "A"}, {'A'}},
    });
}

TEST(KeyDecoder, Utf8CharactersOfTheCodePage)
{
    expect_codes({
        {{"\xc3\xa9\xc3\xa4\xc3\xb1"}, {130, 132, 164}},  // é ä ñ
        {{"\xe2\x94\x82\xc2\xa3"}, {179, 156}},          // │ £
        {{"\xe2\x82\xac\xf0\x9f\x98\x80" "a"}, {'a'}},   // € and an emoji are not in it
        {{"\xc3" "a"}, {'a'}},                            // cut short
        {{"\xa9\xff\xfe\xc0\xaf\xc1\x81" "b"}, {'b'}},     // stray, invalid, overlong
        {{"\xe0\x80\xaf\xed\xa0\x80\xf4\x90\x80\x80" "c"}, {'c'}},
        {{"\xe2\x94", "\x82"}, {}},                       // a pause drops the half
        {{"\xc3\x1b[D"}, {0, 75}},
    });
}

TEST(KeyDecoder, BytesOfAnotherCharacterSetThroughItsTable)
{
    key_charset latin1{};
    for (std::size_t i = 0; i < latin1.size(); ++i) latin1[i] = cp437_from_code_point(static_cast<std::uint32_t>(0x80 + i));
    expect_codes(
        {
            {{"\xe9\xe4\xf1\xa3"}, {130, 132, 164, 156}},  // é ä ñ £
            {{"\xa9" "b"}, {'b'}},                          // © is not in code page 437
            {{"\xc3\xa9"}, {}},                              // no UTF-8 here: Ã and ©
            {{"\x1b\xe9" "7"}, {'7'}},                       // Alt with é, which no PC key types
            {{"\x1b", "\xe9"}, {27, 130}},
            {{"\x1bx\x1b[D\x1b\x1bOH"}, {0, 45, 0, 75, 0, 151}},
        },
        &latin1);
}

TEST(KeyDecoder, WaitsForTheRestOfASequence)
{
    key_decoder decoder;
    for (char b : "\x1b[1;5"s) decoder.feed(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(decoder.in_sequence());
    EXPECT_FALSE(decoder.has_key());
    decoder.feed('D');
    EXPECT_FALSE(decoder.in_sequence());
    key_press key;
    EXPECT_TRUE(decoder.take(key));
    EXPECT_EQ(key, extended_key(115, key_mod::ctrl));
    decoder.time_out();  // nothing under way: nothing happens
    EXPECT_FALSE(decoder.has_key());
}

// Whatever bytes came before, a pause and then a key, or Enter at once,
// come through as that key.
TEST(KeyDecoder, NeverLosesTheNextKey)
{
    const std::string alphabet = "\x1b\x1b\x1b[[O~;1259^$@ADHaPZ\r\x7f\xc3\xe2\xa9\x94\xf0\x80\xff?<"s;
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 12);
    for (int round = 0; round < 5000; ++round) {
        std::string noise;
        for (int i = length(random); i > 0; --i) noise.push_back(alphabet[pick(random)]);

        std::vector<key_press> after_pause = decode({noise, "\x1b[D"});
        ASSERT_FALSE(after_pause.empty()) << printable({noise});
        EXPECT_EQ(after_pause.back(), special_key(named_key::left)) << printable({noise});

        std::vector<int> codes = key_codes(decode({noise + "\r"}));
        ASSERT_FALSE(codes.empty()) << printable({noise});
        EXPECT_EQ(codes.back(), 13) << printable({noise});
    }
}

} // namespace
