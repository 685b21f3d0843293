#pragma once

#include <cstdint>

// The basic types of the window layer: message parameters, results and rectangles.
namespace ui {

using UINT = unsigned;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;

constexpr WORD LOWORD(std::uintptr_t v) {
    return static_cast<WORD>(v & 0xFFFF);
}
constexpr WORD HIWORD(std::uintptr_t v) {
    return static_cast<WORD>((v >> 16) & 0xFFFF);
}
constexpr WPARAM MAKEWPARAM(unsigned low, unsigned high) {
    return static_cast<WPARAM>((low & 0xFFFF) | ((high & 0xFFFF) << 16));
}

// Pointers travel in a message's lParam, as the window messages define it: WM_NOTIFY's header,
// the control that sends WM_COMMAND or a scroll message. These two are the only conversions
// between a pointer and a message parameter; the layer sends such messages synchronously, so
// the pointer is valid while the handler uses it.
template <class T>
LPARAM PointerParam(T* pointer) {
    return reinterpret_cast<LPARAM>(pointer);
}
template <class T>
T* ParamPointer(LPARAM lParam) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the integer is a pointer made by PointerParam.
    return reinterpret_cast<T*>(lParam);
}

// A rectangle whose right and bottom edges lie just outside it, so Width() is right - left.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    constexpr int Width() const { return right - left; }
    constexpr int Height() const { return bottom - top; }
    constexpr bool operator==(const Rect&) const = default;
};

struct Point {
    int x = 0;
    int y = 0;
    constexpr bool operator==(const Point&) const = default;
};

class Control;

// The header of a WM_NOTIFY message; lParam points at it.
struct NMHDR {
    Control* hwndFrom = nullptr;  // the control that notifies
    UINT_PTR idFrom = 0;          // its identifier
    int code = 0;                 // the notification code (TCN_...)
};

}  // namespace ui
