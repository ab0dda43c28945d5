/*
 * Feeds a key script to the console as its key source: take_key hands keys out in order and
 * records the cursor at each take. wait_for_key runs a test's pause function, or once the script
 * is spent marks it dry and adds a key of code 13.
 */
#include "tests/support/scripted_keys.h"

#include "console/console_screen.h"

void scripted_keys::play(std::vector<key_press> script)
{
    keys = std::move(script);
    next = 0;
    pause_after = static_cast<std::size_t>(-1);
    during_pause = nullptr;
    cursor_at_take.clear();
    ran_dry = false;
    use_key_source(this);
}

bool scripted_keys::take_key(key_press& key)
{
    // At pause_after, keys stop until wait_for_key clears the pause.
    if (next == keys.size() || next == pause_after) return false;
    cursor_at_take.emplace_back(console_cursor().col, console_cursor().row);
    key = keys[next++];
    return true;
}

void scripted_keys::wait_for_key()
{
    if (next == pause_after) {
        pause_after = static_cast<std::size_t>(-1);
        if (during_pause) during_pause();
        return;
    }
    if (next < keys.size()) return;
    ran_dry = true;
    keys.push_back(char_key(13));
}

std::vector<int> key_codes(std::vector<key_press> keys)
{
    scripted_keys script;
    script.play(std::move(keys));
    std::vector<int> codes;
    while (key_available()) codes.push_back(read_key());
    return codes;
}
