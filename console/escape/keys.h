// The keys of a terminal that sends bytes: the byte-to-key loop shared by
// the back ends that speak escape sequences (the Linux terminal, the
// browser's). The back end reads bytes; the decoder makes keys of them.
#pragma once

#include <cstdint>

#include "console/escape/key_decoder.h"
#include "console/key_source.h"

enum class read_status {
    byte,
    timeout,
    // The back end noted an interrupt (a signal, Ctrl+C, a resize) for its
    // safe point, which the console passes before it waits again.
    interrupted,
    // The terminal went away; noted like an interrupt: the safe point ends
    // the program, as a hang-up ends a terminal program.
    closed,
};

// What a back end gives its key loop.
class terminal_input {
public:
    // Waits for one byte of key input; timeout_ms < 0 waits without end.
    // Shows everything drawn before it waits. Takes no byte the program does
    // not ask for: what follows the last answer stays for the shell.
    virtual read_status read_byte(std::uint8_t& byte, int timeout_ms) = 0;
    // Typed bytes 0x80-0xFF in the terminal's character set; nullptr while
    // it sends UTF-8.
    virtual const key_charset* typed_charset() = 0;

protected:
    ~terminal_input() = default;
};

class escape_keys final : public key_source {
public:
    constexpr explicit escape_keys(terminal_input& input) : input_(&input) {}

    bool take_key(key_press& key) override { return decoder_.take(key); }
    // Blocks in the back end's read: waiting costs nothing. Returns without
    // a key when the back end noted something for its safe point.
    void wait_for_key() override;

private:
    // How long a lone Esc waits for the rest of a sequence: long enough for
    // a sequence to arrive whole, short enough that Esc feels immediate.
    static constexpr int esc_wait_ms = 50;

    terminal_input* input_;
    key_decoder decoder_;
};
