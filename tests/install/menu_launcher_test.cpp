// The desktop menu's way of running a program (packaging/run-in-window) in a
// pseudo-terminal read back through a terminal emulator, as the window the
// menu opens would show it: after a wrong answer or Ctrl+C the window stays
// with what the program showed and a line asking for Enter, and Enter
// closes it; a normal end closes it at once.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "harness.h"

namespace e2e {
namespace {

constexpr std::string_view close_prompt = "Tekan Enter untuk menutup jendela ini.";

pty_session from_menu(const char* program)
{
    spawn_options options;
    options.args = {program};
    return pty_session(LAUNCHER_PATH, options);
}

struct held_open_case {
    const char* name;
    const char* program;
    const char* keys;        // at the count prompt
    const char* still_shown;  // what the program showed, still there
    int status;              // the launcher's, after Enter

    friend void PrintTo(const held_open_case& c, std::ostream* out) { *out << c.name; }
};

class held_open : public ::testing::TestWithParam<held_open_case> {};

TEST_P(held_open, until_enter_with_what_the_program_showed)
{
    const held_open_case& c = GetParam();
    pty_session t = from_menu(c.program);
    ASSERT_TRUE(t.wait_for_prompt(" Jumlah data :", {16, 4})) << t.dump();
    t.type(c.keys);
    ASSERT_TRUE(t.wait_for_text(close_prompt)) << t.dump();
    EXPECT_TRUE(t.screen_contains(c.still_shown)) << t.dump();
    EXPECT_TRUE(t.screen_contains(" Jumlah data :")) << t.dump();
    // The window stays: other keys do not close it, Enter does.
    t.type("abc");
    EXPECT_FALSE(t.wait_exit(std::chrono::milliseconds(300))) << t.dump();
    t.type("\r");
    auto e = t.wait_exit();
    ASSERT_TRUE(e) << t.dump();
    EXPECT_FALSE(e->signaled) << describe(*e);
    EXPECT_EQ(e->code, c.status) << describe(*e);
}

INSTANTIATE_TEST_SUITE_P(
    ends, held_open,
    ::testing::Values(held_open_case{"wrong_answer", BUBBLESORT_PATH, "x\r", "Runtime error 106 at 0x", 106},
                      held_open_case{"ctrl_c", BUBBLETRACE_PATH, "\x03", " Jumlah data :", 130}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(normal_end, closes_at_once)
{
    pty_session t = from_menu(BUBBLESORT_PATH);
    ASSERT_TRUE(t.wait_for_prompt(" Jumlah data :", {16, 4})) << t.dump();
    t.type("3\r");
    ASSERT_TRUE(t.wait_for_text(" Pilih :")) << t.dump();
    t.type("1\r");
    ASSERT_TRUE(t.wait_for_text(" Hasil Pengurutan")) << t.dump();
    t.type("\r");
    auto e = t.wait_exit();
    ASSERT_TRUE(e) << t.dump();
    EXPECT_FALSE(e->signaled) << describe(*e);
    EXPECT_EQ(e->code, 0) << describe(*e);
    EXPECT_FALSE(t.screen_contains(close_prompt)) << t.dump();
}

} // namespace
} // namespace e2e
