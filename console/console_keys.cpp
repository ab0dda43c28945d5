#include "console/console_keys.h"

#include <optional>

#include "console/console_screen.h"
#include "console/escape/key_decoder.h"
#include "console/platform.h"
#include "console/session.h"

namespace {

// How long a lone Esc waits for the rest of a sequence: long enough for a
// sequence to arrive whole, short enough that Esc feels immediate.
constexpr int esc_wait_ms = 50;
constexpr int only_what_is_there = 0;
constexpr int without_end = -1;

class platform_keys final : public key_source {
public:
    bool take_key(key_press& key) override
    {
        if (made_) {
            key = *made_;
            made_.reset();
            return true;
        }
        return decoder_.take(key);
    }

    // Reads until a key is made, or something was noted: then the caller
    // passes the safe point and waits again. Input already there is taken
    // at once; before the program waits for more, everything drawn goes
    // out, once a call: nothing is drawn meanwhile.
    void wait_for_key() override
    {
        bool drawn_out = false;
        if (first_wait_) {
            // The first flush learns the terminal's character set: before
            // its first byte is read.
            first_wait_ = false;
            session_flush();
            drawn_out = true;
            decoder_.use_charset(session_typed_charset());
        }
        while (!made_ && !decoder_.has_key()) {
            console_input in = platform_read_input(only_what_is_there);
            if (in.kind == input_kind::none) {
                if (!drawn_out) session_flush();
                drawn_out = true;
                // The flush found the window resized: the caller follows it
                // first.
                if (console_size_changed()) return;
                in = platform_read_input(decoder_.in_sequence() ? esc_wait_ms : without_end);
            }
            switch (in.kind) {
            case input_kind::none:
                decoder_.time_out();
                break;
            case input_kind::byte:
                decoder_.feed(in.byte);
                if (in.key_ended && decoder_.in_sequence()) decoder_.time_out();
                break;
            case input_kind::key:
                made_ = in.key;
                break;
            case input_kind::noted:
                return;
            }
        }
    }

private:
    key_decoder decoder_;
    std::optional<key_press> made_;
    bool first_wait_ = true;
};

platform_keys keys;

} // namespace

key_source& console_keys() { return keys; }
