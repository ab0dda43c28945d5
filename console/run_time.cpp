/*
 * Buffered text streams sit over the process's standard handles, and io_result is the shared error
 * number of the write and read statements. Once it is set, ready_for_output and ready_for_input
 * refuse all further work until io_check clears it and turns it into a run-time error. run_error
 * and halt_program both end through program_end, which runs the registered finaliser, writes the
 * report when error_location is set, releases faults and exits. The generator combines three
 * congruential sequences into a fraction. It notices a seed set from outside by comparing the seed
 * with the last one it stored itself.
 */
#include "console/run_time.h"

#include <cstring>

#include "console/process.h"

text_stream std_input;
text_stream std_output;
text_stream report_output;
text_stream error_output;

// Zero means no error; the first nonzero number is kept until io_check reads and clears it.
std::uint16_t io_result = 0;
std::uint16_t exit_status = 0;
std::uint16_t error_code = 0;
// Set only by run_error; program_end writes the report only when it holds a value.
std::optional<std::uint32_t> error_location;

namespace {

const void* main_body_return_address = nullptr;
// One slot: each at_program_end call replaces the last.
program_finaliser finalise_program = nullptr;
statement_step end_statement = nullptr;

/*** Streams ***/

bool ready_for_output(text_stream& s)
{
    // While an error is pending every write is skipped, so the number of the first failure is the
    // one reported.
    if (io_result != 0) return false;
    if (s.mode == stream_mode::output) return true;
    // Writing to an input stream gives 105; writing to a closed stream gives 103.
    io_result = s.mode == stream_mode::input ? 105 : 103;
    return false;
}

bool ready_for_input(text_stream& s)
{
    if (io_result != 0) return false;
    if (s.mode == stream_mode::input) return true;
    // Reading from an output stream gives 104; reading from a closed stream gives 103.
    io_result = s.mode == stream_mode::output ? 104 : 103;
    return false;
}

void put_bytes(text_stream& s, const char* data, std::size_t len)
{
    while (len > 0) {
        // For example, with a buffer of 256 and position 250, six bytes fit now and the rest go in
        // after in_out has emptied the buffer.
        std::size_t room = static_cast<std::size_t>(s.buffer_size - s.position);
        std::size_t n = len < room ? len : room;
        std::memcpy(s.buffer + s.position, data, n);
        s.position += static_cast<std::int32_t>(n);
        data += n;
        len -= n;
        // The buffer is emptied only when bytes remain, so a buffer filled exactly stays until the
        // next write or flush.
        if (len > 0) s.in_out(s);
    }
}

void put_blanks(text_stream& s, std::int32_t count)
{
    static constexpr char blanks[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                        ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    // Padding goes out in chunks of at most 16; a count of 20 sends 16 blanks, then 4.
    while (count > 0) {
        std::int32_t n = count < 16 ? count : 16;
        put_bytes(s, blanks, static_cast<std::size_t>(n));
        count -= n;
    }
}

void bind_plain(text_stream& s, int handle, stream_mode mode)
{
    // Clears the buffer and the functions left over from any earlier binding before the new ones
    // are set.
    reset_stream(s);
    s.handle = handle;
    s.mode = mode;
    if (mode == stream_mode::output) {
        s.in_out = file_write;
        s.flush = file_write;
    } else {
        s.in_out = file_read;
    }
}

// Whether a byte waits at the position: false only at the end of input,
// since advance refills the buffer as soon as it is used up.
bool have_byte(text_stream& s) { return s.position < s.end; }

void advance(text_stream& s)
{
    ++s.position;
    // At the end of input file_read leaves end and position at 0, so have_byte turns false.
    if (s.position >= s.end) s.in_out(s);
}

constexpr bool is_separator(std::uint8_t c) { return c == 9 || c == 10 || c == 13 || c == 32; }

constexpr std::size_t number_text_size = 255;

// The text of the next answer: separators and empty lines skipped, then up
// to the next separator. Empty only at the end of input.
std::string_view take_number_text(text_stream& s, char (&text)[number_text_size])
{
    // On the first read end is still 0, so the buffer is filled before anything is looked at.
    if (s.position >= s.end) s.in_out(s);
    while (have_byte(s) && is_separator(s.buffer[s.position])) advance(s);
    std::size_t len = 0;
    // At most number_text_size bytes are taken; further bytes of the same word stay in the stream
    // for the next call.
    while (have_byte(s) && !is_separator(s.buffer[s.position]) && len < number_text_size) {
        text[len++] = static_cast<char>(s.buffer[s.position]);
        advance(s);
    }
    return {text, len};
}

int digit_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    // 99 is at least any base, so parse_number rejects the character.
    return 99;
}

/*** Report and end ***/

void write_hex8(text_stream& s, std::uint32_t value)
{
    char text[8];
    // Always eight digits, leading zeros kept: 0x1A gives 0000001A.
    for (int i = 7; i >= 0; --i) {
        text[i] = "0123456789ABCDEF"[value & 15u];
        value >>= 4;
    }
    write_str(0, s, std::string_view(text, 8));
}

void write_report()
{
    // The error line is followed by two back-trace lines: the failing place, then the main body's
    // return.
    write_str(0, report_output, "Runtime error ");
    write_int(0, report_output, error_code);
    write_str(0, report_output, " at 0x");
    write_hex8(report_output, *error_location);
    write_line(report_output);
    write_str(0, report_output, "  0x");
    write_hex8(report_output, *error_location);
    write_line(report_output);
    write_str(0, report_output, "  0x");
    write_hex8(report_output, code_location(main_body_return_address));
    write_line(report_output);
    write_line(report_output);
}

/*** Faults ***/

[[noreturn]] void report_fault(std::uint16_t number, const void* address)
{
    run_error(number, code_location(address));
}

// The generator's arithmetic is exact with a 64-bit significand, rounded to
// nearest; invalid operation, division by zero and overflow raise faults.
// Only for the generator's few operations: the rest of the process (the C
// library, what the platform loads) keeps its own mode.
class numeric_mode {
public:
#if defined(__x86_64__) || defined(__i386__)
    // Keeps the process's control word so the destructor can restore it, then loads the
    // generator's.
    numeric_mode()
    {
        __asm__ volatile("fnstcw %0" : "=m"(saved_));
        const unsigned short ours = 0x1332;
        __asm__ volatile("fldcw %0" : : "m"(ours) : "memory");
    }
    ~numeric_mode()
    {
        // Pending exception flags are cleared first, so a flag left by the generator's arithmetic
        // does not carry over into the restored mode.
        __asm__ volatile("fnclex" : : : "memory");
        __asm__ volatile("fldcw %0" : : "m"(saved_) : "memory");
    }
    numeric_mode(const numeric_mode&) = delete;
    numeric_mode& operator=(const numeric_mode&) = delete;

private:
    unsigned short saved_ = 0;
#endif
};

/*** Generator ***/

// The seed a program may set, the one the generator last left, and the two
// it keeps of its own, made from the first when it changes.
struct generator_state {
    std::uint32_t rand_seed = 0;
    std::uint32_t last_seed = 0;
    bool seeds_unset = true;
    std::uint32_t seed2 = 0;
    std::uint32_t seed3 = 0;
};

generator_state generator;

// True on first use, or when rand_seed differs from the value the generator last stored. For
// example, if the generator left 123 and set_random_seed(5) was called, the seeds are made anew
// from 5.
bool seeds_need_init()
{
    if (!generator.seeds_unset && generator.rand_seed == generator.last_seed) return false;
    generator.seeds_unset = false;
    generator.last_seed = generator.rand_seed;
    return true;
}

void seed_init();

// Every product below stays within 32 bits: the moduli bound the factors.
static_assert(1000003ull * 998u < (1ull << 32));
static_assert(65000ull * 65000u < (1ull << 32));
static_assert(500009ull * 706u < (1ull << 32));
static_assert(600011ull * 774u < (1ull << 32));
static_assert(765241ull * 871u < (1ull << 32));

std::uint32_t seed_step(std::uint32_t l)
{
    if (seeds_need_init()) seed_init();
    generator.rand_seed = ((generator.rand_seed + 1) * 998u) % 1000003u;
    generator.last_seed = generator.rand_seed;
    // An l of 0 gives 0 rather than dividing by zero. For seed 0: (0+1)*998 % 1000003 = 998, so l
    // = 65000 gives 998.
    return l == 0 ? 0 : generator.rand_seed % l;
}

void seed_init()
{
    // Reduced first so that (seed+1)*998 stays within 32 bits, as the static_asserts require.
    generator.rand_seed = generator.rand_seed % 1000003u;
    std::uint32_t a = seed_step(65000);
    std::uint32_t b = seed_step(65000);
    generator.seed2 = (a * b) % 600011u;
    a = seed_step(65000);
    b = seed_step(65000);
    generator.seed3 = (a * b) % 765241u;
}

} // namespace

/*** Public operations ***/

void reset_stream(text_stream& stream)
{
    int handle = stream.handle;
    stream = text_stream{};
    stream.handle = handle;
}

void file_write(text_stream& s)
{
    std::int32_t n = process_write(s.handle, s.buffer, s.position);
    // A short write sets 101 unless an earlier error is pending; the buffer is emptied either way.
    if (n != s.position && io_result == 0) io_result = 101;
    s.position = 0;
}

void file_read(text_stream& s)
{
    // end becomes 0 at the end of input or when the read fails.
    s.end = process_read(s.handle, s.buffer, s.buffer_size);
    s.position = 0;
}

std::uint32_t code_location(const void* address)
{
    // No address (a platform that can't tell where code stands): no offset.
    if (!address) return 0;
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) - process_image_base());
}

void run_time_init(const void* main_body_return)
{
    main_body_return_address = main_body_return;
    // Faults are caught before any stream is bound, so a fault during binding is already reported.
    process_catch_faults(report_fault);
    bind_plain(std_input, std_input_handle, stream_mode::input);
    bind_plain(std_output, std_output_handle, stream_mode::output);
    // report_output shares the output handle with std_output but keeps its own buffer.
    bind_plain(report_output, std_output_handle, stream_mode::output);
    bind_plain(error_output, std_error_handle, stream_mode::output);
    io_result = 0;
}

void at_program_end(program_finaliser finaliser) { finalise_program = finaliser; }

void at_statement_end(statement_step step) { end_statement = step; }

void statement_end()
{
    if (end_statement) end_statement();
}

void program_end()
{
    // The finaliser runs before write_report; faults stay caught until after the report is
    // written.
    if (finalise_program) finalise_program();
    if (error_location) write_report();
    process_release_faults();
    process_exit(exit_status);
}

void halt_program(std::uint8_t code)
{
    exit_status = code;
    program_end();
}

void run_error(std::uint16_t code, std::uint32_t location)
{
    error_code = code;
    // A run-time error's number is also the process's exit status.
    exit_status = code;
    error_location = location;
    program_end();
}

void write_str(std::int32_t width, text_stream& stream, std::string_view text)
{
    if (!ready_for_output(stream)) return;
    std::int32_t len = static_cast<std::int32_t>(text.size());
    // Padding goes on the left, and text is never cut: width 5 with "ab" gives three blanks, then
    // ab.
    if (width > len) put_blanks(stream, width - len);
    put_bytes(stream, text.data(), text.size());
}

void write_char(std::int32_t width, text_stream& stream, char c)
{
    if (!ready_for_output(stream)) return;
    if (width > 1) put_blanks(stream, width - 1);
    // Flushes while one byte or less of room is left, so this byte always fits.
    if (stream.position >= stream.buffer_size - 1) stream.in_out(stream);
    stream.buffer[stream.position++] = static_cast<std::uint8_t>(c);
}

std::size_t format_int(std::int32_t value, char* out)
{
    // INT32_MIN has no positive int32 counterpart to negate, so its text is copied whole.
    if (value == INT32_MIN) {
        std::memcpy(out, "-2147483648", 11);
        return 11;
    }
    char digits[10];
    std::size_t n = 0;
    // For example, -45: magnitude 45, digits stored as "54", written in reverse after the sign as
    // "-45".
    std::uint32_t magnitude = static_cast<std::uint32_t>(value < 0 ? -value : value);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    std::size_t len = 0;
    if (value < 0) out[len++] = '-';
    while (n > 0) out[len++] = digits[--n];
    return len;
}

void write_int(std::int32_t width, text_stream& stream, std::int32_t value)
{
    char text[12];
    std::size_t len = format_int(value, text);
    write_str(width, stream, std::string_view(text, len));
}

void write_end(text_stream& stream)
{
    // Only output streams bound by bind_plain have a flush function.
    if (stream.flush) stream.flush(stream);
}

void write_line(text_stream& stream)
{
    if (!ready_for_output(stream)) return;
    // Every line ends in CR LF and is flushed at once.
    put_bytes(stream, "\r\n", 2);
    if (stream.flush) stream.flush(stream);
}

bool parse_number(std::string_view text, std::int32_t& value)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::uint32_t base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i < text.size() && text[i] == '%') {
        base = 2;
        ++i;
    }
    // Text with nothing after the sign or prefix is no number: "", "-" or "$".
    if (i == text.size()) return false;
    // Decimal allows up to 2147483647, or 2147483648 with a minus. Base 16 and base 2 allow all 32
    // bits, so "$FFFFFFFF" reads as -1.
    const std::uint32_t bound = base != 10 ? 0xFFFFFFFFu : negative ? 0x80000000u : 0x7FFFFFFFu;
    std::uint32_t magnitude = 0;
    for (; i < text.size(); ++i) {
        std::uint32_t digit = static_cast<std::uint32_t>(digit_value(text[i]));
        if (digit >= base) return false;
        // Checked before multiplying. At 214748364 with digit 8, the positive bound gives
        // (2147483647-8)/10 = 214748363, which rejects the digit. The negative bound gives
        // 214748364, which accepts it and yields -2147483648.
        if (magnitude > (bound - digit) / base) return false;
        magnitude = magnitude * base + digit;
    }
    // Two's complement through unsigned negation, so the 0x80000000 magnitude is not negated as a
    // signed value.
    std::uint32_t bits = negative ? 0u - magnitude : magnitude;
    value = static_cast<std::int32_t>(bits);
    return true;
}

std::int32_t read_int(text_stream& s)
{
    if (!ready_for_input(s)) return 0;
    char text[number_text_size];
    std::int32_t value = 0;
    if (!parse_number(take_number_text(s, text), value)) {
        // Covers both an empty text (end of input) and malformed text.
        io_result = 106;
        return 0;
    }
    return value;
}

bool read_answer(text_stream& s, std::int32_t& value)
{
    if (!ready_for_input(s)) return false;
    char text[number_text_size];
    const std::string_view answer = take_number_text(s, text);
    // No text at all: the input has ended, which is no answer either.
    if (answer.empty()) {
        io_result = 106;
        return false;
    }
    return parse_number(answer, value);
}

void read_line_end(text_stream& s)
{
    if (!ready_for_input(s)) return;
    if (s.position >= s.end) {
        s.in_out(s);
        // end 0 after a refill means the input has ended and there is no line end to skip.
        if (s.end == 0) return;
    }
    for (;;) {
        // Consumes up to and including the line end: LF, CR, or CR LF.
        std::uint8_t c = s.buffer[s.position++];
        if (c == 10) return;
        // The refill happens before the byte after a CR is checked, so a CR LF split across two
        // buffers still counts as one line end.
        if (s.position >= s.end) {
            s.in_out(s);
            if (s.end == 0) return;
        }
        if (c == 13) {
            if (s.buffer[s.position] == 10) ++s.position;
            return;
        }
    }
}

// Kept out of line so that __builtin_return_address gives the caller's call site.
[[gnu::noinline]] void io_check()
{
    if (io_result == 0) return;
    std::uint16_t code = io_result;
    // Cleared before run_error, or else ready_for_output would skip every line of the report.
    io_result = 0;
    // One byte back: inside the call of the failing statement, so that a
    // line lookup names that statement and not the next.
    const auto ret = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    run_error(code, ret != 0 ? code_location(reinterpret_cast<const void*>(ret - 1)) : 0);
}

void set_random_seed(std::uint32_t seed) { generator.rand_seed = seed; }

void seed_random_from_process() { set_random_seed(process_random_seed()); }

long double random_fraction()
{
    // The mode stays in force for the whole function and is restored on return.
    [[maybe_unused]] numeric_mode mode;
    if (seeds_need_init()) seed_init();
    // From seed 0: (0+1)*706 % 500009 = 706.
    generator.rand_seed = ((generator.rand_seed + 1) * 706u) % 500009u;
    generator.last_seed = generator.rand_seed;
    generator.seed2 = ((generator.seed2 + 1) * 774u) % 600011u;
    generator.seed3 = ((generator.seed3 + 1) * 871u) % 765241u;
    // Each term lies in [0,1), so x lies in [0,3); truncation keeps the fraction, so 0.5+0.7+0.9 =
    // 2.1 gives 0.1.
    long double x = static_cast<long double>(generator.rand_seed) / 500009.0L + static_cast<long double>(generator.seed2) / 600011.0L;
    x = x + static_cast<long double>(generator.seed3) / 765241.0L;
    // Stored before the mode goes back, so that the arithmetic is done in it.
    volatile long double fraction = x - static_cast<long double>(static_cast<int>(x));
    return fraction;
}

std::int32_t random_below(std::int32_t l)
{
    // For a positive l the result lies in [0, l): a fraction of 0.73 with l = 10 gives 7.3, then
    // 7.
    long double p = random_fraction() * static_cast<long double>(l);
    return static_cast<std::int32_t>(p);
}
