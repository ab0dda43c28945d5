// Which source line a place in a program's code comes from, as addr2line
// tells it: for the run-time error report's locations.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

// The "file:line" of the function that holds the code at hex (an offset
// from the program's load address), through any calls inlined into it: the
// last line that addr2line -i prints, without its discriminator.
inline std::string source_of(const std::string& program, const std::string& hex)
{
    std::string command = "addr2line -i -e '" + program + "' 0x" + hex;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return "";
    std::string last;
    char line[512];
    while (std::fgets(line, sizeof line, p)) last = line;
    pclose(p);
    return last.substr(0, last.find_first_of(" \n"));
}

// The line number of a "file:line", 0 when there is none.
inline int line_number_of(const std::string& place)
{
    std::size_t colon = place.rfind(':');
    if (colon == std::string::npos) return 0;
    return std::atoi(place.c_str() + colon + 1);
}

// Whether a "file:line" lies in the file whose path ends in path.
inline bool lies_in(const std::string& place, const std::string& path)
{
    std::string file = place.substr(0, place.rfind(':'));
    return file == path || file.ends_with("/" + path);
}

// The lines of a source file, numbered from 1, from the first that holds
// beginning to the next io_check after it: a statement and its test.
// {0, 0} when there is none.
inline std::pair<int, int> statement_lines(const std::string& source_path, const std::string& beginning)
{
    std::ifstream source(source_path);
    std::string text;
    int first = 0;
    for (int number = 1; std::getline(source, text); ++number) {
        if (first == 0 && text.find(beginning) != std::string::npos) first = number;
        if (first != 0 && text.find("io_check()") != std::string::npos) return {first, number};
    }
    return {0, 0};
}
