// The console session on a platform of the tests' own: the one flush and
// what the platform says of the rest of the output, the one give-back and
// its second entry, and the safe point's answers to what was noted.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <string_view>

#include "console/escape/screen.h"
#include "console/session.h"
#include "tests/support/fake_platform.h"

namespace {

// What gives a UTF-8 terminal its own colours and auto-wrap back.
constexpr std::string_view restore = "\x1b[0m\x1b[?7h";

class Session : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(session_open(), console_status::ok); }

    // A row of text in black on light grey, and in reverse where asked.
    static void draw(int row, std::string_view text, std::uint8_t attr = 0x70)
    {
        for (std::size_t i = 0; i < text.size(); ++i)
            session_screen().put_cell(static_cast<int>(i), row, static_cast<std::uint8_t>(text[i]), attr);
    }

    // A screen with sequences in it: a clear, text in two colours, the
    // cursor placed.
    static void draw_screen()
    {
        session_screen().clear(0x70);
        draw(2, " Jumlah data : 12");
        draw(4, " 70 50  6", 0x07);
        session_screen().place_cursor(17, 2);
    }

    // What the session sends for draw_screen() and a flush, whole.
    static std::string screen_bytes()
    {
        reset_fake_platform();
        EXPECT_EQ(session_open(), console_status::ok);
        draw_screen();
        session_flush();
        std::string bytes = the_fake_platform().written;
        reset_fake_platform();
        EXPECT_EQ(session_open(), console_status::ok);
        return bytes;
    }

    fake_platform& platform = reset_fake_platform();
};

TEST_F(Session, OpensAtThePlatformsSizeAndTakesItsModes)
{
    EXPECT_EQ(session_screen().size(), (screen_size{80, 25}));
    EXPECT_EQ(platform.modes_taken, 1);
    EXPECT_NE(platform.give_back, nullptr);
    EXPECT_EQ(platform.written, "");
}

TEST_F(Session, AFlushSendsTheDrawingAndLooksAtTheSize)
{
    draw_screen();
    session_flush();
    EXPECT_NE(platform.written.find(" Jumlah data : 12"), std::string::npos);
    // The first flush learns the terminal and draws what that changed: from
    // then on, one look at the size a flush.
    const int looks = platform.size_looks;
    session_flush();
    EXPECT_EQ(platform.size_looks, looks + 1);
    EXPECT_EQ(session_screen().size(), (screen_size{80, 25}));
    // Resized under the program: the screen takes the new size, which the
    // console screen then follows.
    platform.size = {60, 20};
    session_flush();
    EXPECT_EQ(session_screen().size(), (screen_size{60, 20}));
    // A size that can't be read changes nothing.
    platform.size = {0, 0};
    session_flush();
    EXPECT_EQ(session_screen().size(), (screen_size{60, 20}));
}

TEST_F(Session, AFlushLooksAtTheSizeBeforeItWrites)
{
    draw_screen();
    session_flush();
    // Resized while the program waited: the flush sees it before its bytes
    // go out, so that the caller follows it before anything more is drawn.
    platform.size = {60, 20};
    screen_size seen_at_the_write{0, 0};
    platform.write = [&](std::span<const char> bytes, write_need) {
        seen_at_the_write = session_screen().size();
        return platform.take(bytes);
    };
    session_screen().put_cell(0, 0, 'x', 0x70);
    session_flush();
    EXPECT_EQ(seen_at_the_write, (screen_size{60, 20}));
}

TEST_F(Session, LearnsTheTerminalOnceBeforeTheFirstKey)
{
    static const std::array<std::uint8_t, 128> latin1{};
    platform.traits.charset.typed_high = &latin1;
    draw_screen();
    // Asked for by the first wait for a key: the screen goes out first.
    EXPECT_EQ(session_typed_charset(), &latin1);
    EXPECT_EQ(platform.learnt, 1);
    EXPECT_NE(platform.written.find(" Jumlah data : 12"), std::string::npos);
    session_flush();
    EXPECT_EQ(session_typed_charset(), &latin1);
    EXPECT_EQ(platform.learnt, 1);
}

TEST_F(Session, APartialWriteGoesOnWithTheRest)
{
    const std::string whole = screen_bytes();
    platform.write = [&](std::span<const char> bytes, write_need) { return platform.take(bytes, 7); };
    draw_screen();
    session_flush();
    EXPECT_EQ(platform.written, whole);
    EXPECT_GT(platform.writes, 3);
}

// A second terminating signal while the terminal does not read: what ends
// the piece the terminal is in goes out, the rest is dropped, and the
// give-back sends the restore sequence alone.
TEST_F(Session, TheUserInsistingCutsAtThePiecesEnd)
{
    const std::string whole = screen_bytes();
    // Inside the reverse video before the compared cells.
    const std::size_t sequence = whole.find("\x1b[7m");
    ASSERT_NE(sequence, std::string::npos);
    const std::size_t cut_at = sequence + 2;
    bool insisted = false;
    platform.write = [&](std::span<const char> bytes, write_need need) {
        if (need == write_need::closing) return platform.take(bytes);
        if (insisted) return write_result{0, write_next::finish_piece};
        insisted = true;
        write_result r = platform.take(bytes, cut_at);
        r.next = write_next::finish_piece;
        return r;
    };
    draw_screen();
    session_flush();
    const std::size_t end = piece_end(whole, cut_at);
    ASSERT_EQ(end, sequence + 4);
    EXPECT_EQ(platform.written, whole.substr(0, end));
    session_give_back();
    EXPECT_EQ(platform.written, whole.substr(0, end) + std::string(restore));
    EXPECT_EQ(platform.modes_restored, 1);
}

TEST_F(Session, ATerminalGoneTakesNothingMore)
{
    platform.write = [](std::span<const char>, write_need) { return write_result{0, write_next::drop}; };
    draw_screen();
    session_flush();
    session_give_back();
    EXPECT_EQ(platform.written, "");
    // One write for the screen, one for the restore sequence, each given up
    // at once.
    EXPECT_EQ(platform.writes, 3);
    EXPECT_EQ(platform.modes_restored, 1);
}

TEST_F(Session, GivesTheConsoleBackOnce)
{
    draw_screen();
    session_flush();
    session_give_back();
    EXPECT_TRUE(platform.written.ends_with(restore));
    EXPECT_EQ(platform.modes_restored, 1);
    EXPECT_TRUE(platform.closed);
    const std::string after = platform.written;
    session_give_back();
    session_flush();
    platform.notes.end = SIGTERM;
    session_safe_point();
    EXPECT_EQ(platform.written, after);
    EXPECT_EQ(platform.modes_restored, 1);
}

// An abort (or a fault) in the middle of the give-back enters it again from
// its handler, which never returns: the prepared restore sequence and the
// modes, without the encoder.
TEST_F(Session, EnteredAgainItSendsOnlyThePreparedRestore)
{
    draw_screen();
    session_flush();
    const std::size_t before = platform.written.size();
    bool aborted = false;
    platform.write = [&](std::span<const char> bytes, write_need) {
        if (aborted) return platform.take(bytes);
        aborted = true;
        platform.give_back();
        throw platform_ended{SIGABRT};
    };
    EXPECT_THROW(session_give_back(), platform_ended);
    EXPECT_EQ(platform.written.substr(before), restore);
    EXPECT_EQ(platform.modes_restored, 1);
}

// An abort between two writes of a flush: what went out does not go again.
TEST_F(Session, AnAbortInTheMiddleOfAFlushSendsOnlyTheRest)
{
    std::string whole = screen_bytes();
    platform.write = [&](std::span<const char> bytes, write_need) {
        if (platform.writes == 2) {
            platform.give_back();
            throw platform_ended{SIGABRT};
        }
        return platform.take(bytes, 10);
    };
    draw_screen();
    EXPECT_THROW(session_flush(), platform_ended);
    EXPECT_EQ(platform.written, whole + std::string(restore));
    EXPECT_EQ(platform.modes_restored, 1);
}

TEST_F(Session, AnEndNotedEndsTheProgramWithTheConsoleGivenBack)
{
    draw_screen();
    session_flush();
    platform.notes.end = SIGTERM;
    try {
        session_safe_point();
        ADD_FAILURE() << "the program went on";
    } catch (const platform_ended& e) {
        EXPECT_EQ(e.end, SIGTERM);
    }
    EXPECT_TRUE(platform.written.ends_with(restore));
    EXPECT_EQ(platform.modes_restored, 1);
    EXPECT_TRUE(platform.closed);
}

// Stopped, the terminal is the user's; continued, the program takes it
// again and draws its window again from the encoder's copy.
TEST_F(Session, StoppedAndContinuedItTakesTheConsoleAgainAndRedraws)
{
    draw_screen();
    session_flush();
    platform.notes.stop = SIGTSTP;
    session_safe_point();
    EXPECT_EQ(platform.stops, 1);
    EXPECT_EQ(platform.modes_restored, 1);
    EXPECT_TRUE(platform.written.ends_with(restore));
    EXPECT_EQ(platform.modes_taken, 2);
    const std::size_t before = platform.written.size();
    session_flush();
    EXPECT_NE(platform.written.find(" Jumlah data : 12", before), std::string::npos);
}

TEST_F(Session, ContinuedAloneItTakesTheConsoleAgainAndRedraws)
{
    draw_screen();
    session_flush();
    platform.notes.continued = true;
    session_safe_point();
    EXPECT_EQ(platform.stops, 0);
    EXPECT_EQ(platform.modes_taken, 2);
    const std::size_t before = platform.written.size();
    session_flush();
    EXPECT_NE(platform.written.find(" Jumlah data : 12", before), std::string::npos);
}

TEST_F(Session, AResizeNotedIsLookedAt)
{
    platform.size = {100, 30};
    platform.notes.resized = true;
    session_safe_point();
    EXPECT_EQ(session_screen().size(), (screen_size{100, 30}));
}

// Windows' classic console: cells of its own, shown at each flush and given
// back without a byte.
class counted_cells final : public cell_console {
public:
    void put_cell(int, int, std::uint8_t, std::uint8_t) override {}
    void scroll_up(std::uint8_t) override {}
    void clear(std::uint8_t) override {}
    void place_cursor(int, int) override {}
    screen_size size() override { return {80, 25}; }
    void resize(screen_size, int, std::uint8_t) override {}
    void show() override { ++shows; }
    int shows = 0;
};

TEST(SessionOnCells, ShowsTheCellsAndGivesThemBackWithoutBytes)
{
    fake_platform& platform = reset_fake_platform();
    counted_cells cells;
    platform.opening.cells = &cells;
    ASSERT_EQ(session_open(), console_status::ok);
    EXPECT_EQ(&session_screen(), &cells);
    session_flush();
    EXPECT_EQ(cells.shows, 1);
    EXPECT_GE(platform.size_looks, 1);
    session_give_back();
    EXPECT_EQ(cells.shows, 2);
    EXPECT_EQ(platform.modes_restored, 1);
    EXPECT_EQ(platform.written, "");
    EXPECT_EQ(platform.writes, 0);
}

} // namespace
