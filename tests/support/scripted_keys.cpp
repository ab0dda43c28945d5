#include "tests/support/scripted_keys.h"

#include "console/console_screen.h"

void scripted_keys::play(std::vector<key_event> script)
{
    events = std::move(script);
    next = 0;
    cursor_at_take.clear();
    ran_dry = false;
    use_key_source(*this);
}

bool scripted_keys::take_event(key_event& event)
{
    if (next == events.size()) return false;
    cursor_at_take.emplace_back(cursor_col, cursor_row);
    event = events[next++];
    return true;
}

void scripted_keys::wait_for_event()
{
    if (next < events.size()) return;
    ran_dry = true;
    events.push_back(char_key(13));
}

std::vector<int> key_codes(std::vector<key_event> events)
{
    scripted_keys script;
    script.play(std::move(events));
    std::vector<int> codes;
    while (key_available()) codes.push_back(read_key());
    return codes;
}
