// A key source that plays a script of keys, for the keyboard tests
// and fuzz targets.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "console/keyboard.h"

class scripted_keys final : public key_source {
public:
    scripted_keys() = default;
    scripted_keys(const scripted_keys&) = delete;
    scripted_keys& operator=(const scripted_keys&) = delete;
    // The keyboard must not read from a script that is gone.
    ~scripted_keys() { use_key_source(nullptr); }

    // Makes the keyboard take its keys from the script, from the first on.
    void play(std::vector<key_press> script);

    bool take_key(key_press& key) override;
    // The editor waits for a key the script doesn't have: an Enter ends the
    // line, so a faulty test fails instead of hanging.
    void wait_for_key() override;

    std::vector<key_press> keys;
    std::size_t next = 0;
    // After this many keys the source has none for a moment, and this
    // happens meanwhile (the window resized while the user thinks).
    std::size_t pause_after = static_cast<std::size_t>(-1);
    std::function<void()> during_pause;
    // The cursor record when each key was taken.
    std::vector<std::pair<std::int32_t, std::int32_t>> cursor_at_take;
    bool ran_dry = false;
};

// What read_key returns for the keys, until it has nothing more.
std::vector<int> key_codes(std::vector<key_press> keys);
