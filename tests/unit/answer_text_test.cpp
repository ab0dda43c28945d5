// Answers from a pipe or a file as the text their byte-order mark says they
// are, whatever pieces the reads bring them in.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/answer_text.h"
#include "tests/support/case_names.h"

namespace {

using namespace std::string_view_literals;

struct text_case {
    const char* name;
    std::vector<std::string_view> reads;  // the bytes each read brings
    std::string_view answers;             // what the keyboard gets, in all
};

// What the decoder makes of the reads and then the end of the input, each
// read as large as it allows.
std::string decoded(const std::vector<std::string_view>& reads)
{
    constexpr std::size_t room = 256;
    answer_decoder decoder;
    std::string all;
    std::uint8_t out[room];
    for (std::string_view read : reads) {
        EXPECT_LE(read.size(), decoder.readable(room));
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(read.data());
        all.append(reinterpret_cast<const char*>(out), decoder.decode({bytes, read.size()}, out));
    }
    all.append(reinterpret_cast<const char*>(out), decoder.finish(out));
    all.append(reinterpret_cast<const char*>(out), decoder.finish(out));  // nothing more
    return all;
}

class answer_text : public ::testing::TestWithParam<text_case> {};

TEST_P(answer_text, is_what_its_mark_says)
{
    const text_case& c = GetParam();
    EXPECT_EQ(decoded(c.reads), c.answers);
}

INSTANTIATE_TEST_SUITE_P(
    marks, answer_text,
    ::testing::Values(
        text_case{"no_mark", {"12\r\n2\r\n\r\n"}, "12\r\n2\r\n\r\n"},
        text_case{"utf8_mark_dropped", {"\xEF\xBB\xBF" "12\r\n2\r\n"}, "12\r\n2\r\n"},
        text_case{"utf8_mark_alone_then_answers", {"\xEF\xBB\xBF", "12\r\n"}, "12\r\n"},
        text_case{"utf8_mark_a_byte_a_read", {"\xEF", "\xBB", "\xBF", "7\n"}, "7\n"},
        text_case{"utf8_mark_only", {"\xEF\xBB\xBF"}, ""},
        text_case{"mark_begun_and_ended", {"\xEF\xBB"}, "\xEF\xBB"},
        text_case{"mark_begun_and_left", {"\xEF\xBB", "5\n"}, "\xEF\xBB" "5\n"},
        text_case{"mark_not_at_the_start", {" \xEF\xBB\xBF" "5\n"}, " \xEF\xBB\xBF" "5\n"},
        text_case{"utf8_mark_twice", {"\xEF\xBB\xBF\xEF\xBB\xBF" "5\n"}, "\xEF\xBB\xBF" "5\n"},
        text_case{"utf16le", {"\xFF\xFE" "1\0" "2\0\r\0\n\0" "2\0\r\0\n\0"sv}, "12\r\n2\r\n"},
        text_case{"utf16le_split_inside_units", {"\xFF", "\xFE" "1", "\0" "2\0\r"sv, "\0\n\0"sv}, "12\r\n"},
        text_case{"utf16le_beyond_ascii", {"\xFF\xFE" "\xE9\0" "\xAC\x20" "\x3D\xD8\x00\xDE"sv}, "é€😀"},
        text_case{"utf16le_pair_split", {"\xFF\xFE\x3D\xD8", "\x00\xDE" "5\0"sv}, "😀5"},
        text_case{"utf16le_half_a_pair", {"\xFF\xFE\x3D\xD8" "5\0"sv}, "\uFFFD" "5"},
        text_case{"utf16le_lone_low_surrogate", {"\xFF\xFE\x00\xDE" "5\0"sv}, "\uFFFD" "5"},
        text_case{"utf16le_odd_byte_at_the_end", {"\xFF\xFE" "5\0" "6"sv}, "5\uFFFD"},
        text_case{"utf16le_without_mark", {"5\0\r\0\n\0"sv}, "5\0\r\0\n\0"sv},
        text_case{"utf16be_mark_left_as_it_is", {"\xFE\xFF\0" "5"sv}, "\xFE\xFF\0" "5"sv},
        text_case{"empty", {}, ""}),
    by_case_name{});

// However large the read it allows, what the bytes become fits the room:
// characters that grow the most, and surrogates left without their pair.
TEST(answer_text_room, what_a_read_becomes_fits)
{
    constexpr std::size_t room = 256;
    for (std::string_view unit : {"\xAC\x20"sv, "\x3D\xD8"sv}) {
        answer_decoder decoder;
        std::uint8_t out[room + 16];
        const std::uint8_t mark[] = {0xFF, 0xFE};
        EXPECT_EQ(decoder.decode(mark, out), 0u);
        for (int read = 0; read < 3; ++read) {
            std::string bytes;
            while (bytes.size() + unit.size() <= decoder.readable(room)) bytes += unit;
            // A high surrogate waits from the read before and finds no pair.
            if (read > 0 && unit == "\x3D\xD8"sv) bytes.replace(0, 2, "5\0"sv);
            const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data());
            EXPECT_LE(decoder.decode({in, bytes.size()}, out), room);
        }
    }
}

} // namespace
