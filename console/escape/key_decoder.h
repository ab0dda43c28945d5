// Key decoding: the bytes a terminal sends for its keys become the keys the
// line editor reads, a character or a key without one named by its PC code.
// The decoder is pure: it is fed bytes and told of pauses, and knows no device.
#pragma once

#include <array>
#include <cstdint>

#include "console/key_source.h"
#include "console/pc_keys.h"

// For a terminal whose character set is not UTF-8: entry i is the code page
// 437 byte of the character that typed byte 128 + i stands for, 0 where code
// page 437 has no such character.
using key_charset = std::array<std::uint8_t, 128>;

// Fed the terminal's input one byte at a time, and told when no byte came
// within the Esc wait, it queues the keys those bytes stand for. Whatever
// arrives, a byte that cannot belong to the sequence under way ends it, so
// the next well-formed key always comes through.
class key_decoder {
public:
    // Typed bytes from 128 on stand for the table's characters from now on;
    // without a table (nullptr, the start) they are UTF-8. The table must
    // outlive the decoder's use of it.
    void use_charset(const key_charset* charset) { charset_ = charset; }

    void feed(std::uint8_t byte);
    // No byte came within the Esc wait: a lone Esc is the Esc key, and an
    // unfinished sequence is dropped.
    void time_out();
    // True while a sequence is under way, so the caller waits only the Esc
    // wait for its next byte.
    bool in_sequence() const { return state_ != state::ground; }

    bool has_key() const { return count_ > 0; }
    bool take(key_press& key);

private:
    enum class state : std::uint8_t { ground, escape, escape_escape, csi, ss3, linux_fkey, utf8 };

    static constexpr int max_params = 4;
    static constexpr int queue_size = 4;

    void start(state s, bool alt);
    void emit(const key_press& key);
    void emit_typed(std::uint8_t c, std::uint8_t modifiers);
    void emit_keypad(std::uint8_t final_byte, std::uint8_t modifiers);
    void feed_ground(std::uint8_t byte);
    void feed_escape(std::uint8_t byte);
    void feed_escape_escape(std::uint8_t byte);
    void feed_csi(std::uint8_t byte);
    void feed_ss3(std::uint8_t byte);
    void feed_linux_fkey(std::uint8_t byte);
    void feed_utf8(std::uint8_t byte);
    void start_utf8(std::uint8_t lead);
    void add_param_byte(std::uint8_t byte);
    void finish_csi(std::uint8_t final_byte);
    void finish_ss3(std::uint8_t final_byte);
    std::uint8_t modifiers_of(int index) const;
    std::uint8_t alt_modifier() const { return alt_ ? key_mod::alt : 0; }

    const key_charset* charset_ = nullptr;

    state state_ = state::ground;
    bool alt_ = false;  // the sequence came after an extra Esc: Alt held

    // Sequence parameters: up to max_params numbers, -1 where absent.
    int params_[max_params] = {-1, -1, -1, -1};
    int param_count_ = 0;
    bool private_ = false;       // a parameter byte other than digits and ';'
    bool intermediate_ = false;  // an intermediate byte came

    std::uint32_t code_point_ = 0;
    int utf8_left_ = 0;
    std::uint8_t utf8_low_ = 0x80;  // range of the next continuation byte
    std::uint8_t utf8_high_ = 0xBF;

    key_press queue_[queue_size];
    int first_ = 0;
    int count_ = 0;
};
