#include "console/windows/seen_console.h"

#include <windows.h>

#include <bit>
#include <cstddef>
#include <iterator>
#include <string_view>

#include "console/windows/console_rules.h"

namespace {

// A pipe's name, for a pipe of an emulated terminal.
bool named_as_emulated_terminal(HANDLE h)
{
    // FILE_NAME_INFO and room for a name of MAX_PATH characters.
    alignas(FILE_NAME_INFO) std::byte room[sizeof(FILE_NAME_INFO) + MAX_PATH * sizeof(WCHAR)];
    auto* info = reinterpret_cast<FILE_NAME_INFO*>(room);
    if (!GetFileInformationByHandleEx(h, FileNameInfo, info, sizeof room)) return false;
    const std::u16string_view name(reinterpret_cast<const char16_t*>(info->FileName),
                                   info->FileNameLength / sizeof(WCHAR));
    return is_emulated_terminal_pipe(name);
}

std_handle_kind kind_of(DWORD which)
{
    const HANDLE h = GetStdHandle(which);
    DWORD mode = 0;
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return std_handle_kind::other;
    if (GetConsoleMode(h, &mode)) return std_handle_kind::console;
    if (GetFileType(h) == FILE_TYPE_PIPE && named_as_emulated_terminal(h)) return std_handle_kind::emulated_terminal_pipe;
    return std_handle_kind::other;
}

// The class of a pseudo-console's stand-in window.
constexpr std::wstring_view pseudo_console_class = L"PseudoConsoleWindow";

// The window functions are USER32's, which the programs need nowhere else:
// loaded only for this question, and a window that can't be asked about
// counts as shown.
console_window window_of_console()
{
    const HWND window = GetConsoleWindow();
    if (window == nullptr) return console_window::none;
    const HMODULE user = LoadLibraryW(L"user32.dll");
    if (user == nullptr) return console_window::visible;
    using class_name_fn = int(WINAPI*)(HWND, LPWSTR, int);
    using visible_fn = BOOL(WINAPI*)(HWND);
    const auto class_name = std::bit_cast<class_name_fn>(GetProcAddress(user, "GetClassNameW"));
    const auto visible = std::bit_cast<visible_fn>(GetProcAddress(user, "IsWindowVisible"));
    wchar_t name[64] = {};
    const int length = class_name ? class_name(window, name, static_cast<int>(std::size(name))) : 0;
    const bool shown = visible == nullptr || visible(window);
    FreeLibrary(user);
    if (std::wstring_view(name, static_cast<std::size_t>(length)) == pseudo_console_class)
        return console_window::pseudo_console;
    return shown ? console_window::visible : console_window::hidden;
}

} // namespace

bool anybody_sees_the_console()
{
    const standard_handles handles{kind_of(STD_INPUT_HANDLE), kind_of(STD_OUTPUT_HANDLE), kind_of(STD_ERROR_HANDLE)};
    return console_seen(handles, window_tells_who_sees(handles) ? window_of_console() : console_window::none);
}
