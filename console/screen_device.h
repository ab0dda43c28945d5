// The seam between the console screen and what shows its cells: in the
// programs the console session's device (the escape encoder, or the cells
// of Windows' classic console), in the tests an in-memory grid.
#pragma once

#include <cstdint>

struct screen_size {
    int cols;
    int rows;
    bool operator==(const screen_size&) const = default;
};

struct screen_device {
    // Positions are 0-based columns and rows of the whole screen.
    virtual void put_cell(int col, int row, std::uint8_t ch, std::uint8_t attr) = 0;
    // Every row moves up one; the bottom row becomes blanks in fill_attr.
    virtual void scroll_up(std::uint8_t fill_attr) = 0;
    // Every cell becomes a blank in attr.
    virtual void clear(std::uint8_t attr) = 0;
    // Where the visible cursor is to stand when the user next looks.
    virtual void place_cursor(int col, int row) = 0;
    // The size the screen has now; it changes when the user resizes the
    // terminal.
    virtual screen_size size() = 0;
    // The screen becomes `size`: its top `dropped` rows leave it and the
    // others move up as far; cells new to it are blanks in fill_attr. Cells
    // beyond a narrower edge are kept for a wider one.
    virtual void resize(screen_size size, int dropped, std::uint8_t fill_attr) = 0;
    // How many top rows left the window in the change of size being
    // followed: what the console reported where it did, or `by_cursor`, as
    // many as keep the cursor's row in the new window (what a terminal that
    // can't be asked does). Never fewer than `by_cursor`.
    virtual int rows_left(int by_cursor) { return by_cursor; }

protected:
    ~screen_device() = default;
};
