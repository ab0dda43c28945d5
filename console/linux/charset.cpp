#include "console/linux/charset.h"

#include <array>
#include <cctype>
#include <clocale>
#include <cstring>
#include <string_view>

#include <iconv.h>
#include <langinfo.h>

namespace {

/*** Stand-ins where the set has no character ***/

// The terminal's line-drawing set (selected with ESC ( 0): the pieces it has
// for each code page 437 byte, double lines drawn single; 0 where it has none.
constexpr char line_drawing_of(std::uint8_t byte)
{
    constexpr std::string_view pieces_b0_df = "aaaxuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";
    if (byte >= 0xB0 && byte < 0xB0 + pieces_b0_df.size()) return pieces_b0_df[byte - 0xB0];
    switch (byte) {
    case 0x04: return '`';  // diamond
    case 0x9C: return '}';  // pound sign
    case 0xE3: return '{';  // pi
    case 0xF1: return 'g';  // plus-minus
    case 0xF2: return 'z';  // greater or equal
    case 0xF3: return 'y';  // less or equal
    case 0xF8: return 'f';  // degree
    case 0xFA: return '~';  // centred dot
    default: return 0;
    }
}

// A close ASCII character for every byte, the last resort.
constexpr std::string_view ascii_stand_ins =
    " oO*****#oOmfdd*><|!PS_|^v><L-^v"                                  // 0x00-0x1F
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_" // 0x20-0x5F
    "`abcdefghijklmnopqrstuvwxyz{|}~^"                                   // 0x60-0x7F
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"                                   // 0x80-0x9F
    "aiounNao?--%%!<>"                                                   // 0xA0-0xAF
    "###|++++++|+++++++++-++++++++=+++++++++++++#_||~"                   // 0xB0-0xDF
    "aBGpSsutFTOd8fen=+><()/~o..vn2# ";                                  // 0xE0-0xFF
static_assert(ascii_stand_ins.size() == 256);

/*** Tables ***/

std::array<glyph, 256> set_glyphs;
std::array<std::uint8_t, 128> set_typed_high;

bool is_utf8_name(const char* codeset)
{
    char folded[16] = {};
    std::size_t n = 0;
    for (const char* p = codeset; *p && n + 1 < sizeof folded; ++p) {
        if (*p != '-' && *p != '_') folded[n++] = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    }
    return std::strcmp(folded, "utf8") == 0;
}

// One character through iconv; the number of bytes it gave (0 when the
// conversion failed).
std::size_t convert(iconv_t cd, const char* in, std::size_t in_len, char* out, std::size_t out_len)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state
    char* from = const_cast<char*>(in);
    char* to = out;
    std::size_t out_left = out_len;
    if (iconv(cd, &from, &in_len, &to, &out_left) == static_cast<std::size_t>(-1)) return 0;
    return out_len - out_left;
}

// The set's own byte for a character, 0 when it has none. Bytes 0x80-0x9F
// are control codes on most terminals (0x9B starts a sequence): never used.
std::uint8_t own_byte(iconv_t to_set, char32_t code_point)
{
    char in[4] = {static_cast<char>(code_point & 0xFF), static_cast<char>((code_point >> 8) & 0xFF),
                  static_cast<char>((code_point >> 16) & 0xFF), 0};
    char out[8];
    if (convert(to_set, in, sizeof in, out, sizeof out) != 1) return 0;
    auto b = static_cast<std::uint8_t>(out[0]);
    return b >= 0xA0 ? b : 0;
}

glyph glyph_of(iconv_t to_set, std::uint8_t byte)
{
    if (byte >= 0x20 && byte < 0x7F) return {{static_cast<char>(byte)}, 1, false};
    if (std::uint8_t own = own_byte(to_set, cp437_code_point(byte))) return {{static_cast<char>(own)}, 1, false};
    if (char piece = line_drawing_of(byte)) return {{piece}, 1, true};
    return {{ascii_stand_ins[byte]}, 1, false};
}

std::uint8_t typed_byte(iconv_t from_set, std::uint8_t byte)
{
    const char in[1] = {static_cast<char>(byte)};
    unsigned char out[8];
    if (convert(from_set, in, 1, reinterpret_cast<char*>(out), sizeof out) != 4) return 0;
    std::uint32_t code_point = out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<std::uint32_t>(out[3]) << 24);
    return code_point < 0x80 ? 0 : cp437_from_code_point(code_point);
}

terminal_charset utf8_set() { return {cp437_utf8_glyphs(), nullptr}; }

} // namespace

terminal_charset charset_named(const char* codeset)
{
    if (is_utf8_name(codeset)) return utf8_set();
    iconv_t to_set = iconv_open(codeset, "UTF-32LE");
    iconv_t from_set = iconv_open("UTF-32LE", codeset);
    bool known = to_set != reinterpret_cast<iconv_t>(-1) && from_set != reinterpret_cast<iconv_t>(-1);
    if (known) {
        for (int b = 0; b < 256; ++b) set_glyphs[static_cast<std::size_t>(b)] = glyph_of(to_set, static_cast<std::uint8_t>(b));
        for (int b = 0x80; b < 0x100; ++b)
            set_typed_high[static_cast<std::size_t>(b - 0x80)] = typed_byte(from_set, static_cast<std::uint8_t>(b));
    }
    if (to_set != reinterpret_cast<iconv_t>(-1)) iconv_close(to_set);
    if (from_set != reinterpret_cast<iconv_t>(-1)) iconv_close(from_set);
    if (!known) return utf8_set();
    return {set_glyphs, &set_typed_high};
}

terminal_charset charset_of_locale()
{
    static bool learnt = false;
    static terminal_charset set = utf8_set();
    if (!learnt) {
        learnt = true;
        std::setlocale(LC_CTYPE, "");
        set = charset_named(nl_langinfo(CODESET));
    }
    return set;
}
