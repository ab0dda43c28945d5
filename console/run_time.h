// Run-time services: text streams and the write and read statements, the
// number syntax, the test after every statement, run-time errors and their
// report, the program's end, and the pseudo-random generator. They stand on
// the process alone (process.h): the console above binds its devices to the
// streams and registers what it does where a statement and the program end.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

enum class stream_mode : std::uint8_t { closed, input, output };

constexpr std::int32_t stream_buffer_size = 256;

struct text_stream;
using stream_function = void (*)(text_stream&);

struct text_stream {
    int handle = -1;
    stream_mode mode = stream_mode::closed;
    std::int32_t buffer_size = stream_buffer_size;
    std::int32_t position = 0;  // output: bytes waiting; input: next byte
    std::int32_t end = 0;       // input: valid bytes
    std::uint8_t buffer[stream_buffer_size]{};
    stream_function in_out = nullptr;
    stream_function flush = nullptr;
    stream_function close = nullptr;
};

extern text_stream std_input;
extern text_stream std_output;
extern text_stream report_output;
extern text_stream error_output;

extern std::uint16_t io_result;
extern std::uint16_t exit_status;
extern std::uint16_t error_code;
// Offset of the failing place from the program's load address.
extern std::optional<std::uint32_t> error_location;

// A stream back to its closed, empty state (handle kept).
void reset_stream(text_stream& stream);

// The run-time part of start-up: the fault handler and the
// standard streams on the process's handles. main_body_return is where the
// program's main body returns to, the one line of the error report's
// back-trace.
void run_time_init(const void* main_body_return);

// Run by program_end before the report, which must find the terminal given
// back; start-up registers the console's give-back. One slot: only the
// console has an end step.
using program_finaliser = void (*)();
void at_program_end(program_finaliser finaliser);

// Where a statement ends, the program may end, stop or follow the console's
// new size for what happened outside it: start-up registers the console's
// safe point here. Without one, the end of a statement is only its end.
using statement_step = void (*)();
void at_statement_end(statement_step step);
void statement_end();

[[noreturn]] void program_end();
[[noreturn]] void halt_program(std::uint8_t code);
[[noreturn]] void run_error(std::uint16_t code, std::uint32_t location);

void write_str(std::int32_t width, text_stream& stream, std::string_view text);
void write_char(std::int32_t width, text_stream& stream, char c);
void write_int(std::int32_t width, text_stream& stream, std::int32_t value);
void write_end(text_stream& stream);
void write_line(text_stream& stream);
std::int32_t read_int(text_stream& stream);
// Reads one answer as read_int does, but an answer that is no number is no
// error: false, and the caller asks again. The end of input is no answer
// either and stays an error, 106, as for read_int.
bool read_answer(text_stream& stream, std::int32_t& value);
void read_line_end(text_stream& stream);

// Tests io_result after a statement; the statement's place is where this
// call returns to.
void io_check();

// One item of a write or line statement on std_output, with width 0.
inline void write_item(std::string_view text) { write_str(0, std_output, text); }
inline void write_item(std::int32_t value) { write_int(0, std_output, value); }
inline void write_item(char c) { write_char(0, std_output, c); }

// One call is one statement: the items in order, the end of the statement
// (write_end, or write_line with its line end), io_check, and the statement's
// end, where what happened outside is acted on. Forced inline, so that
// io_check returns into the caller's code and a report names the caller's
// statement.
template <typename... Items>
[[gnu::always_inline]] inline void write_statement(const Items&... items)
{
    (write_item(items), ...);
    write_end(std_output);
    io_check();
    statement_end();
}

// With no items: the empty line.
template <typename... Items>
[[gnu::always_inline]] inline void line_statement(const Items&... items)
{
    (write_item(items), ...);
    write_line(std_output);
    io_check();
    statement_end();
}

// The number syntax of the answers: optional blanks and tabs, optional
// sign, optional "$" (base 16) or "%" (base 2), one or more digits.
bool parse_number(std::string_view text, std::int32_t& value);

// Decimal text of a value into out (at least 11 bytes); returns its length.
std::size_t format_int(std::int32_t value, char* out);

// The generator's seed, set from outside: a seed other than where the
// generator left it starts that seed's sequence. Never set, the sequence is
// that of seed 0.
void set_random_seed(std::uint32_t seed);
// A seed that differs from run to run, for data no lesson has prepared.
void seed_random_from_process();
long double random_fraction();
std::int32_t random_below(std::int32_t l);

// Offset of a code address from the program's load address.
std::uint32_t code_location(const void* address);

// Plain file functions of the standard streams.
void file_write(text_stream& stream);
void file_read(text_stream& stream);
