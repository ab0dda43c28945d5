/*
 * Keeps the screen as one flat vector whose rows are kept_cols_ wide, while cols and rows give the
 * visible window. put_cell, scroll_up, clear and resize change the cells and counters that tests
 * read back through at, row_text and transcript. attach_memory_console builds a new screen on each
 * call.
 */
#include "tests/support/memory_screen.h"

#include <algorithm>
#include <memory>

#include "console/console_screen.h"

memory_screen::memory_screen(int c, int r)
    : cols(c), rows(r), reported{c, r}, kept_cols_(c), cells_(static_cast<std::size_t>(c * r))
{
}

// Rows are kept as wide as the widest window so far: cells beyond a
// narrower edge come back when the window widens again.
void memory_screen::resize(screen_size size, int dropped, std::uint8_t fill_attr)
{
    // From 80 kept columns, a window of 40 stays 80 wide, so cells past column 40 survive;
    // widening to 100 then keeps 100.
    const int wider = std::max(kept_cols_, size.cols);
    std::vector<memory_cell> cells(static_cast<std::size_t>(wider * size.rows), memory_cell{' ', fill_attr});
    // Rows dropped off the top go to scrolled_off, cut to the visible columns.
    for (int r = 0; r < dropped && r < rows; ++r) scrolled_off.emplace_back(&at(0, r), &at(0, r) + cols);
    // New row r takes old row r+dropped: with 25 rows and 5 dropped, new rows 0-19 come from old
    // 5-24 and rows 20-24 stay blank in fill_attr.
    for (int r = 0; r < size.rows && r + dropped < rows; ++r) {
        // Copying all kept columns, not just cols, keeps the hidden cells past a narrow edge.
        for (int c = 0; c < kept_cols_; ++c) cells[static_cast<std::size_t>(r * wider + c)] = at(c, r + dropped);
    }
    cells_ = std::move(cells);
    kept_cols_ = wider;
    cols = size.cols;
    rows = size.rows;
}

void memory_screen::put_cell(int col, int row, std::uint8_t ch, std::uint8_t attr)
{
    // Writes outside the window are counted, not stored.
    if (!inside(col, row)) {
        ++outside;
        return;
    }
    cells_[static_cast<std::size_t>(row * kept_cols_ + col)] = {ch, attr};
}

void memory_screen::scroll_up(std::uint8_t fill_attr)
{
    ++scrolls;
    // Only the visible part of the top row is saved, but the whole kept row is removed and a blank
    // one appended.
    scrolled_off.emplace_back(cells_.begin(), cells_.begin() + cols);
    cells_.erase(cells_.begin(), cells_.begin() + kept_cols_);
    cells_.insert(cells_.end(), static_cast<std::size_t>(kept_cols_), memory_cell{' ', fill_attr});
}

void memory_screen::clear(std::uint8_t attr)
{
    for (auto& cell : cells_) cell = {' ', attr};
}

void memory_screen::place_cursor(int col, int row)
{
    ++cursor_places;
    // An outside place is still recorded, only counted.
    if (!inside(col, row)) ++outside;
    cursor_col = col;
    cursor_row = row;
}

const memory_cell& memory_screen::at(int col, int row) const
{
    return cells_.at(static_cast<std::size_t>(row * kept_cols_ + col));
}

namespace {
std::string trimmed(const memory_cell* begin, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) text.push_back(static_cast<char>(begin[i].ch));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}
} // namespace

std::string memory_screen::row_text(int row) const { return trimmed(&at(0, row), cols); }

std::vector<std::string> memory_screen::transcript() const
{
    std::vector<std::string> lines;
    // Old rows are clipped to the current width, so narrowing after a scroll shortens them.
    for (const auto& row : scrolled_off) lines.push_back(trimmed(row.data(), std::min(cols, static_cast<int>(row.size()))));
    for (int r = 0; r < rows; ++r) lines.push_back(row_text(r));
    return lines;
}

memory_screen& attach_memory_console(int cols, int rows)
{
    // Replacing the pointer frees the previous screen, so an earlier returned reference dangles
    // after the next call.
    static std::unique_ptr<memory_screen> screen;
    screen = std::make_unique<memory_screen>(cols, rows);
    console_attach(*screen, cols, rows);
    // The colours are set before clear_screen so that the first clear fills with them.
    set_text_background(7);
    set_text_color(0);
    clear_screen();
    return *screen;
}
