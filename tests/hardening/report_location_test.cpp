// A wrong answer's report points into the source: its place at the number
// statement that read the answer, its back-trace at the program's main body.
#include <fstream>
#include <regex>
#include <vector>

#include "session_test.h"
#include "tests/support/code_place.h"

namespace e2e {
namespace {

struct wrong_answer_case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> answers;  // prompt, answer
    const char* statement;  // how the number statement that fails begins
};

void PrintTo(const wrong_answer_case& c, std::ostream* os) { *os << c.name; }

// The lines of the dialogue's source from the one where the statement
// begins to its io_check, numbered from 1; {0, 0} when there is none.
std::pair<int, int> statement_lines(const char* statement)
{
    std::ifstream source(FRAME_SOURCE_PATH);
    std::string text;
    int first = 0;
    for (int number = 1; std::getline(source, text); ++number) {
        if (first == 0 && text.find(statement) != std::string::npos) first = number;
        if (first != 0 && text.find("io_check()") != std::string::npos) return {first, number};
    }
    return {0, 0};
}

class wrong_answers : public session_test, public ::testing::WithParamInterface<wrong_answer_case> {};

TEST_P(wrong_answers, report_the_number_statement_and_the_main_body)
{
    const wrong_answer_case& c = GetParam();
    pty_session& t = start(bubblesort_path);
    for (const auto& [prompt, text] : c.answers) ASSERT_TRUE(answer(t, prompt, text));
    auto e = t.wait_exit();
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, 106) << describe(*e);

    std::smatch m;
    const std::regex report("Runtime error 106 at 0x([0-9A-F]{8})\r+\n  0x\\1\r+\n  0x([0-9A-F]{8})\r+\n");
    ASSERT_TRUE(std::regex_search(t.raw(), m, report)) << t.raw();

    std::string place = source_of(bubblesort_path, m[1]);
    auto [first, last] = statement_lines(c.statement);
    ASSERT_NE(first, 0) << c.statement;
    EXPECT_TRUE(lies_in(place, "sorting/frame.cpp")) << place;
    EXPECT_GE(line_number_of(place), first) << place;
    EXPECT_LE(line_number_of(place), last) << place;

    std::string caller = source_of(bubblesort_path, m[2]);
    EXPECT_TRUE(lies_in(caller, "programs/bubblesort.cpp")) << caller;
}

INSTANTIATE_TEST_SUITE_P(hardening, wrong_answers,
                         ::testing::Values(wrong_answer_case{"at_count", {{" Jumlah data : ", "abc"}}, "n = read_int("},
                                           wrong_answer_case{"at_direction",
                                                             {{" Jumlah data : ", "5"}, {" Pilih : ", "1.5"}},
                                                             "choice = read_int("}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
