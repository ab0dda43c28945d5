// The run-time error report as the programs write it, for the tests that
// read it back: "Runtime error N at 0x" and 8 hexadecimal digits, the same
// digits again, one back-trace line, an empty line.
#pragma once

#include <cstddef>
#include <optional>
#include <regex>
#include <string>

struct error_report {
    int number;
    std::string place;   // the failing statement, as 8 hexadecimal digits
    std::string caller;  // the back-trace line's digits
    std::size_t at;      // where the report begins in the text
};

// The report that ends `text`. Its lines end in "\r\n" as the programs send
// them; a terminal's own carriage returns, or rows of a screen joined with
// "\n", read the same.
inline std::optional<error_report> report_at_end(const std::string& text)
{
    static const std::regex pattern(
        "Runtime error ([0-9]+) at 0x([0-9A-F]{8})\r*\n  0x\\2\r*\n  0x([0-9A-F]{8})\r*\n\r*\n$");
    std::smatch m;
    if (!std::regex_search(text, m, pattern)) return std::nullopt;
    return error_report{std::stoi(m[1]), m[2], m[3], static_cast<std::size_t>(m.position(0))};
}
