#pragma once

#include "platform/ui_seam.h"
#include "ui/types.h"

// Every message, notification and command number of the system, in one place. The numbers are
// the system's own; handlers and tests compare against these names only.
namespace ui {

// Window messages.
inline constexpr UINT WM_SHOWWINDOW = 0x0018;    // wParam: shown (1) or hidden (0)
inline constexpr UINT WM_CLOSE = 0x0010;         // close box; by default becomes IDCANCEL
inline constexpr UINT WM_NOTIFY = 0x004E;        // lParam: NMHDR*
inline constexpr UINT WM_INITDIALOG = 0x0110;    // the dialog's controls exist; OnInitDialog
inline constexpr UINT WM_COMMAND = 0x0111;       // wParam: MAKEWPARAM(id, code); lParam: Control*
inline constexpr UINT WM_SYSCOMMAND = 0x0112;    // wParam: command id (masked with 0xFFF0)
inline constexpr UINT WM_TIMER = 0x0113;         // wParam: timer id
inline constexpr UINT WM_HSCROLL = 0x0114;       // wParam: MAKEWPARAM(code, pos); lParam: Control*
inline constexpr UINT WM_VSCROLL = 0x0115;       // as WM_HSCROLL
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;   // lParam: client x (low word), y (high word)
inline constexpr UINT WM_DEVICECHANGE = 0x0219;  // wParam: DBT_DEVICEARRIVAL or ..REMOVECOMPLETE
inline constexpr UINT WM_USER = 0x0400;

// The system's own messages.
inline constexpr UINT WM_PAGE_POLL = WM_USER + 100;            // 1124: one poll of a page
inline constexpr UINT WM_INSTRUMENTS_CHANGED = WM_USER + 102;  // 1126: wParam 0 or a DBT_ code

// Device events (wParam of WM_DEVICECHANGE and WM_INSTRUMENTS_CHANGED).
inline constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
inline constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;

// Timer and command identifiers of the pages.
inline constexpr UINT_PTR IDT_POLL = 1224;
inline constexpr UINT ID_PAGE_LOAD = 1040;
inline constexpr UINT ID_PAGE_SAVE = 1041;

// Dialog results and the standard command identifiers.
using quorvel::IDCANCEL;
using quorvel::IDNO;
using quorvel::IDOK;
using quorvel::IDYES;

// Notification codes carried in the high word of WM_COMMAND's wParam.
inline constexpr UINT BN_CLICKED = 0;
inline constexpr UINT EN_SETFOCUS = 0x0100;
inline constexpr UINT EN_KILLFOCUS = 0x0200;
inline constexpr UINT EN_CHANGE = 0x0300;
inline constexpr UINT CBN_SELCHANGE = 1;
inline constexpr UINT CBN_SETFOCUS = 3;
inline constexpr UINT CBN_KILLFOCUS = 4;
inline constexpr UINT CBN_EDITCHANGE = 5;
inline constexpr UINT CBN_DROPDOWN = 7;
inline constexpr UINT CBN_CLOSEUP = 8;

// Notification codes of WM_NOTIFY (NMHDR::code).
inline constexpr int TCN_SELCHANGE = -551;    // the tab header changed
inline constexpr int TCN_SELCHANGING = -552;  // about to change; a result of 1 refuses it

// Scroll codes of a trackbar (low word of WM_VSCROLL's wParam).
inline constexpr UINT TB_LINEUP = 0;
inline constexpr UINT TB_LINEDOWN = 1;
inline constexpr UINT TB_PAGEUP = 2;
inline constexpr UINT TB_PAGEDOWN = 3;
inline constexpr UINT TB_THUMBPOSITION = 4;
inline constexpr UINT TB_THUMBTRACK = 5;
inline constexpr UINT TB_TOP = 6;
inline constexpr UINT TB_BOTTOM = 7;
inline constexpr UINT TB_ENDTRACK = 8;

// System menu commands (WM_SYSCOMMAND).
inline constexpr UINT IDM_ABOUTBOX = 0x0010;
inline constexpr UINT SC_CLOSE = 0xF060;

// Return values of list operations.
inline constexpr int CB_ERR = -1;

// Message box styles and answers (shared with the core).
using quorvel::MB_ICONERROR;
using quorvel::MB_ICONINFORMATION;
using quorvel::MB_ICONQUESTION;
using quorvel::MB_ICONWARNING;
using quorvel::MB_OK;
using quorvel::MB_YESNO;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ICONEXCLAMATION = MB_ICONWARNING;
inline constexpr unsigned MB_ICONSTOP = MB_ICONERROR;

}  // namespace ui
