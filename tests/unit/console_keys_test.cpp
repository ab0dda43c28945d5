// The console's keys on a platform of the tests' own: a terminal's bytes
// through the decoder, Windows' keys as they come, and before the program
// waits everything drawn goes out and a new size is followed first.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/console_keys.h"
#include "console/console_screen.h"
#include "console/pc_keys.h"
#include "console/session.h"
#include "tests/support/fake_platform.h"

namespace {

class ConsoleKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(session_open(), console_status::ok);
        console_attach(session_screen(), 80, 25);
        // The program's one key source: what a test before left goes.
        key_press left;
        while (console_keys().take_key(left)) {
        }
    }

    // The bytes, one a read, whether the read would wait or not; then
    // nothing.
    void typed(std::vector<console_input> inputs)
    {
        script = std::move(inputs);
        platform.read = [this](int) {
            if (next == script.size()) return console_input{};
            return script[next++];
        };
    }

    std::vector<key_press> keys_until_dry()
    {
        std::vector<key_press> keys;
        key_press key;
        while (next < script.size()) {
            console_keys().wait_for_key();
            while (console_keys().take_key(key)) keys.push_back(key);
        }
        return keys;
    }

    fake_platform& platform = reset_fake_platform();
    std::vector<console_input> script;
    std::size_t next = 0;
};

TEST_F(ConsoleKeys, ATerminalsBytesGoThroughTheDecoder)
{
    typed({byte_input(0x1b), byte_input('['), byte_input('A'), byte_input('7')});
    EXPECT_EQ(keys_until_dry(), (std::vector{special_key(named_key::up), char_key('7')}));
    EXPECT_EQ(platform.waits, 0) << "the bytes were there: nothing to wait for";
}

// The page hands each key over whole: an Esc that ended its key is the Esc
// key at once, and the next byte a key of its own.
TEST_F(ConsoleKeys, AnEscThatEndedItsKeyIsEscAtOnce)
{
    typed({byte_input(0x1b, true), byte_input('[', true)});
    EXPECT_EQ(keys_until_dry(), (std::vector{char_key(27), char_key('[')}));
    EXPECT_EQ(platform.waits, 0);
}

TEST_F(ConsoleKeys, ALoneEscWaitsForTheRestOnlyAWhile)
{
    int waited_for = 0;
    platform.read = [&](int timeout_ms) {
        if (timeout_ms == 0 && platform.reads == 1) return byte_input(0x1b);
        if (timeout_ms != 0) waited_for = timeout_ms;
        return console_input{};
    };
    console_keys().wait_for_key();
    key_press key;
    ASSERT_TRUE(console_keys().take_key(key));
    EXPECT_EQ(key, char_key(27));
    EXPECT_GT(waited_for, 0);
}

TEST_F(ConsoleKeys, WindowsKeysComeAsTheyAre)
{
    const key_press home = special_key(named_key::home, key_mod::shift);
    typed({key_input(home)});
    EXPECT_EQ(keys_until_dry(), std::vector{home});
}

TEST_F(ConsoleKeys, EverythingDrawnGoesOutBeforeTheWait)
{
    session_flush();  // the first screen, and the terminal learnt
    session_screen().put_cell(0, 0, 'Q', 0x70);
    bool shown_before_waiting = false;
    platform.read = [&](int timeout_ms) {
        if (timeout_ms == 0) return console_input{};
        shown_before_waiting = platform.written.find('Q') != std::string::npos;
        return byte_input('1');
    };
    console_keys().wait_for_key();
    EXPECT_TRUE(shown_before_waiting);
    EXPECT_EQ(platform.waits, 1);
}

// A console resized under a large buffer says nothing of it: the size the
// flush found is followed before the program waits.
TEST_F(ConsoleKeys, ANewSizeFoundByTheFlushIsFollowedBeforeTheWait)
{
    platform.size = {60, 20};
    platform.read = [](int timeout_ms) { return timeout_ms == 0 ? console_input{} : byte_input('1'); };
    console_keys().wait_for_key();
    EXPECT_EQ(platform.waits, 0);
    EXPECT_TRUE(console_size_changed());
}

TEST_F(ConsoleKeys, SomethingNotedEndsTheWaitWithoutAKey)
{
    typed({noted_input()});
    console_keys().wait_for_key();
    key_press key;
    EXPECT_FALSE(console_keys().take_key(key));
}

} // namespace
