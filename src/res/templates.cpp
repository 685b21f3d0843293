/*
 * Holds the layout of every dialog, tab page and help pop-up as constant tables and hands them out
 * by resource id. A control array lists what stands in one window; kTemplates joins it to a title,
 * size, font, style and translation context. The texts stay English literals in the tables, and
 * TranslatedText looks one up under its template's context when it is asked for. Nothing here
 * changes at run time, so the pointers and spans handed out stay valid as long as the program
 * runs.
 */
#include "res/templates.h"

#include <QtGlobal>

#include "texts/string_table.h"

// The texts are English. Each template is a translation context of its own, named after its
// resource (e.g. "IDD_READINGS"): lupdate finds the texts through QT_TRANSLATE_NOOP, and the
// window layer shows the translation of each (TranslatedText) in the one layout below.
namespace res {
namespace {

// The main window and the four tab pages all use Arial at 14, so that a page matches the window
// around it; change the font or size for all five together.
constexpr const char* kArial = "Arial";
constexpr const char* kShellDlg = "MS Shell Dlg";

// What every edit field here has in common. Single fields add to it, such as Password for a hidden
// entry or Disabled for one that starts out greyed.
constexpr Style kEditStyle = Border | AutoHScroll | TabStop;

// The page templates share one size and font; the tab host lays them over its display area.
constexpr int kPageWidth = 210;
// Controls on a page have to end within this height. The lowest fields of kFactors start at 72 and
// are 12 high, so they end at 84.
constexpr int kPageHeight = 95;

// A row gives id, kind, text, left, top, width and height, then the style and, for an icon, its
// resource id. The id -1 is shared by controls that need no telling apart, so it cannot be used to
// find one. Id 1 is the number Windows gives the OK button (IDOK).
constexpr ControlTemplate kAbout[] = {
    {-1, Kind::Icon, "", 14, 14, 21, 20, None, IDR_MAINFRAME},
    {-1, Kind::Static, QT_TRANSLATE_NOOP("IDD_ABOUTBOX", "Quorvel Version 1.2"), 42, 14, 114, 8},
    {-1, Kind::Static, QT_TRANSLATE_NOOP("IDD_ABOUTBOX", "(C) The Quorvel developers"), 42, 26, 114,
     8},
    {1, Kind::PushButton, QT_TRANSLATE_NOOP("IDD_ABOUTBOX", "OK"), 113, 41, 50, 14,
     DefaultButton | Group | TabStop},
};

// The tab control ends at 238 across and 122 down, inside the 251 by 150 that kTemplates gives
// this window. The status line and the tabs have no text of their own here, so there is nothing to
// translate for them.
constexpr ControlTemplate kMain[] = {
    {IDC_END, Kind::PushButton, QT_TRANSLATE_NOOP("IDD_QUORVEL_DIALOG", "End"), 194, 7, 50, 14,
     DefaultButton | TabStop},
    // The status line shows names the operator typed: an '&' in one is shown as typed.
    {IDC_STATUS, Kind::Static, "", 7, 10, 127, 8, NoPrefix},
    {IDC_TAB, Kind::TabControl, "", 13, 27, 225, 95, TabStop},
};

// Captions are aligned right and end four units before their field: "Rate" runs from 44 to 64 and
// its field starts at 68, "Max." ends at 141 and its field starts at 145. The rows of fields are
// 21 apart, with each caption two units lower than its field. Move a caption and its field
// together to keep this.
constexpr ControlTemplate kReadings[] = {
    {-1, Kind::Static, QT_TRANSLATE_NOOP("IDD_READINGS", "Sensitivity"), 10, 73, 34, 9, Group},
    {IDC_SENSITIVITY, Kind::Slider, "", 19, 13, 11, 60, Vertical | TicksBoth | AutoTicks | TabStop},
    {IDC_RATE, Kind::Edit, "", 68, 21, 47, 13, kEditStyle},
    {-1, Kind::Static, QT_TRANSLATE_NOOP("IDD_READINGS", "Rate"), 44, 23, 20, 9,
     AlignRight | Group},
    {IDC_ANALOGUE, Kind::Edit, "", 68, 42, 47, 13, kEditStyle},
    {-1, Kind::Static, QT_TRANSLATE_NOOP("IDD_READINGS", "Analogue"), 31, 44, 33, 8,
     AlignRight | Group},
    {IDC_MAX, Kind::Edit, "", 145, 21, 47, 13, kEditStyle},
    {-1, Kind::Static, QT_TRANSLATE_NOOP("IDD_READINGS", "Max."), 121, 23, 20, 9,
     AlignRight | Group},
    {IDC_MIN, Kind::Edit, "", 145, 42, 47, 13, kEditStyle},
    {-1, Kind::Static, QT_TRANSLATE_NOOP("IDD_READINGS", "Min."), 120, 44, 21, 8,
     AlignRight | Group},
    {IDC_TOTAL, Kind::Edit, "", 145, 63, 47, 13, kEditStyle},
    {-1, Kind::Static, QT_TRANSLATE_NOOP("IDD_READINGS", "Total"), 120, 65, 21, 8,
     AlignRight | Group},
    {IDC_RESET, Kind::PushButton, QT_TRANSLATE_NOOP("IDD_READINGS", "Reset"), 81, 64, 37, 11,
     TabStop},
};

// Two columns of fields, at 58 and 155, with rows 15 apart from 12 down to 72. A sixth row would
// start at 87 and end at 99, below the page height of 95, so another field needs a new
// arrangement. "Rate" and "Scaling" are two controls that together label one field; each is
// translated on its own.
constexpr ControlTemplate kFactors[] = {
    {IDC_RATE_SCALING, Kind::Edit, "", 58, 12, 40, 12, kEditStyle},
    {-1, Kind::Static, QT_TRANSLATE_NOOP("IDD_FACTORS", "Rate"), 27, 10, 17, 8, Group},
    {-1, Kind::Static, QT_TRANSLATE_NOOP("IDD_FACTORS", "Scaling"), 27, 18, 24, 8, Group},
    {IDC_DP_POSITION, Kind::Edit, "", 58, 27, 15, 12, kEditStyle},
    {-1, Kind::Static, QT_TRANSLATE_NOOP("IDD_FACTORS", "D.P. Position"), 7, 29, 44, 8,
     AlignRight | Group},
    {IDC_OFFSET, Kind::Edit, "", 58, 42, 40, 12, kEditStyle},
    {-1, Kind::Static, QT_TRANSLATE_NOOP("IDD_FACTORS", "Offset"), 31, 44, 18, 8, Group},
    {IDC_LOW_ALARM, Kind::Edit, "", 58, 57, 40, 12, kEditStyle},
    {-1, Kind::Static, QT_TRANSLATE_NOOP("IDD_FACTORS", "Low Alarm"), 19, 59, 33, 8, Group},
    {IDC_HIGH_ALARM, Kind::Edit, "", 58, 72, 40, 12, kEditStyle},
    {-1, Kind::Static, QT_TRANSLATE_NOOP("IDD_FACTORS", "High Alarm"), 19, 74, 35, 8, Group},
    {IDC_REFERENCE, Kind::Edit, "", 155, 12, 40, 12, kEditStyle},
    {-1, Kind::Static, QT_TRANSLATE_NOOP("IDD_FACTORS", "Reference"), 116, 15, 33, 8,
     AlignRight | Group},
    {IDC_FULLSCALE, Kind::Edit, "", 155, 27, 40, 12, kEditStyle},
    {-1, Kind::Static, QT_TRANSLATE_NOOP("IDD_FACTORS", "Fullscale"), 120, 29, 28, 8,
     AlignRight | Group},
    {IDC_TOTAL_SCALING, Kind::Edit, "", 155, 42, 40, 12, kEditStyle},
    {-1, Kind::Static, QT_TRANSLATE_NOOP("IDD_FACTORS", "Total Scaling"), 106, 44, 43, 8,
     AlignRight | Group},
    {IDC_DIVISION_FACTOR, Kind::Edit, "", 155, 57, 40, 12, kEditStyle},
    {-1, Kind::Static, QT_TRANSLATE_NOOP("IDD_FACTORS", "Division Factor"), 103, 59, 48, 8,
     AlignRight | Group},
    {IDC_MAX_PERIOD, Kind::Edit, "", 155, 72, 40, 12, kEditStyle},
    {-1, Kind::Static, QT_TRANSLATE_NOOP("IDD_FACTORS", "Max. Period"), 103, 74, 48, 8,
     AlignRight | Group},
};

// The voltage options stand top to bottom as 0-5, 1-5, 0-10, 2-10; their ids follow the codes.
constexpr ControlTemplate kMode[] = {
    {IDC_OUTPUT_0_5V, Kind::RadioButton, QT_TRANSLATE_NOOP("IDD_MODE", "0 - 5V"), 23, 23, 34, 10,
     Group},
    {IDC_OUTPUT_1_5V, Kind::RadioButton, QT_TRANSLATE_NOOP("IDD_MODE", "1 - 5V"), 23, 34, 34, 10},
    {IDC_OUTPUT_2_10V, Kind::RadioButton, QT_TRANSLATE_NOOP("IDD_MODE", "2 - 10V"), 23, 56, 37, 10},
    {IDC_OUTPUT_0_10V, Kind::RadioButton, QT_TRANSLATE_NOOP("IDD_MODE", "0 - 10V"), 23, 45, 37, 10},
    {IDC_OUTPUT_0_20MA, Kind::RadioButton, QT_TRANSLATE_NOOP("IDD_MODE", "0 - 20mA"), 61, 23, 38,
     10},
    {IDC_OUTPUT_4_20MA, Kind::RadioButton, QT_TRANSLATE_NOOP("IDD_MODE", "4 - 20mA"), 61, 34, 37,
     10},
    {-1, Kind::GroupBox, QT_TRANSLATE_NOOP("IDD_MODE", "Input"), 112, 14, 83, 45},
    {IDC_INPUT_HIGH, Kind::RadioButton, QT_TRANSLATE_NOOP("IDD_MODE", "High sensitivity (I/P B)"),
     116, 23, 76, 10, Group},
    {IDC_INPUT_STD, Kind::RadioButton, QT_TRANSLATE_NOOP("IDD_MODE", "Std.  sensitivity (I/P A)"),
     116, 34, 75, 10},
    {IDC_INPUT_REED, Kind::RadioButton, QT_TRANSLATE_NOOP("IDD_MODE", "Reed Contact  (I/P A)"), 116,
     45, 74, 10},
    {-1, Kind::GroupBox, QT_TRANSLATE_NOOP("IDD_MODE", "Output"), 17, 14, 88, 56},
};

// The Wi-Fi Setup button opens the Wi-Fi dialog; it sits left of Connect.
constexpr ControlTemplate kConnection[] = {
    {IDC_SERIAL_NO, Kind::PushButton, QT_TRANSLATE_NOOP("IDD_CONNECTION", "S.N&o."), 11, 9, 10, 6,
     OwnerDraw | TabStop},
    {-1, Kind::Static,
     QT_TRANSLATE_NOOP("IDD_CONNECTION", "Select an instrument from the list below:"), 14, 15, 142,
     8},
    {IDC_INSTRUMENTS, Kind::ComboBox, "", 15, 25, 177, 63, Editable | Sorted | VScroll | TabStop},
    {IDC_HELP_NAME, Kind::PushButton, QT_TRANSLATE_NOOP("IDD_CONNECTION", "?"), 2, 25, 9, 10,
     TabStop},
    {IDC_WIFI_SETUP, Kind::PushButton, QT_TRANSLATE_NOOP("IDD_CONNECTION", "Wi-Fi Setup..."), 101,
     67, 56, 11, TabStop},
    {IDC_CONNECT, Kind::PushButton, QT_TRANSLATE_NOOP("IDD_CONNECTION", "Connect"), 161, 67, 35, 11,
     TabStop},
};

// The field has no caption of its own: the window title in kTemplates, "Serial Number", says what
// it is. Id 1 is the OK button here too.
constexpr ControlTemplate kSerialNumber[] = {
    {1, Kind::PushButton, QT_TRANSLATE_NOOP("IDD_SERIAL_NUMBER", "OK"), 25, 55, 50, 14,
     DefaultButton | TabStop},
    {IDC_SERIAL, Kind::Edit, "", 21, 26, 58, 14, kEditStyle},
};

// Labels left, fields right; each "?" beside what it explains, a group's "?" on its top edge.
constexpr ControlTemplate kWifiSetup[] = {
    {IDC_ENABLE_WIFI, Kind::CheckBox, QT_TRANSLATE_NOOP("IDD_WIFI_SETUP", "Enable Wifi"), 128, 8,
     68, 10, TextLeft | TabStop},
    {-1, Kind::GroupBox, QT_TRANSLATE_NOOP("IDD_WIFI_SETUP", "Kestiv - Access to Router"), 7, 26,
     191, 78},
    {IDC_HELP_ROUTER, Kind::PushButton, QT_TRANSLATE_NOOP("IDD_WIFI_SETUP", "?"), 180, 24, 12, 11,
     TabStop},
    {-1, Kind::Static, QT_TRANSLATE_NOOP("IDD_WIFI_SETUP", "Wifi SSID"), 16, 44, 58, 8},
    {IDC_SSID, Kind::Edit, "", 78, 42, 110, 12, kEditStyle},
    {-1, Kind::Static, QT_TRANSLATE_NOOP("IDD_WIFI_SETUP", "Security Type"), 16, 64, 58, 8},
    {IDC_SECURITY, Kind::ComboBox, "", 78, 62, 110, 48, Editable | VScroll | TabStop},
    {-1, Kind::Static, QT_TRANSLATE_NOOP("IDD_WIFI_SETUP", "Wifi Password"), 16, 84, 58, 8},
    {IDC_WIFI_PASSWORD, Kind::Edit, "", 78, 82, 110, 12, kEditStyle | Password},
    {-1, Kind::Static, QT_TRANSLATE_NOOP("IDD_WIFI_SETUP", "Port Number"), 16, 118, 58, 8},
    {IDC_PORT, Kind::Edit, "", 78, 116, 40, 12, kEditStyle},
    {IDC_HELP_PORT, Kind::PushButton, QT_TRANSLATE_NOOP("IDD_WIFI_SETUP", "?"), 122, 116, 12, 12,
     TabStop},
    {-1, Kind::Static, QT_TRANSLATE_NOOP("IDD_WIFI_SETUP", "Network"), 16, 138, 58, 8},
    {IDC_NETWORK, Kind::ComboBox, "", 78, 136, 60, 40, Editable | VScroll | TabStop},
    {IDC_HELP_NETWORK, Kind::PushButton, QT_TRANSLATE_NOOP("IDD_WIFI_SETUP", "?"), 142, 136, 12, 12,
     TabStop},
    {IDC_REMOTE_GROUP, Kind::GroupBox,
     QT_TRANSLATE_NOOP("IDD_WIFI_SETUP", "Remote access to controller"), 7, 160, 191, 78},
    {IDC_HELP_REMOTE, Kind::PushButton, QT_TRANSLATE_NOOP("IDD_WIFI_SETUP", "?"), 180, 158, 12, 11,
     TabStop},
    {IDC_IP_ADDRESS_LABEL, Kind::Static, QT_TRANSLATE_NOOP("IDD_WIFI_SETUP", "IP Address"), 16, 178,
     58, 8},
    {IDC_IP_ADDRESS, Kind::Edit, "", 78, 176, 110, 12, kEditStyle},
    {IDC_DNS_ADDRESS_LABEL, Kind::Static, QT_TRANSLATE_NOOP("IDD_WIFI_SETUP", "DNS address"), 16,
     198, 58, 8, Disabled},
    {IDC_DNS_ADDRESS, Kind::Edit, "", 78, 196, 110, 12, kEditStyle | Disabled},
    {IDC_DNS_PASSWORD_LABEL, Kind::Static, QT_TRANSLATE_NOOP("IDD_WIFI_SETUP", "DNS Password"), 16,
     218, 58, 8, Disabled},
    {IDC_DNS_PASSWORD, Kind::Edit, "", 78, 216, 110, 12, kEditStyle | Password | Disabled},
    {1, Kind::PushButton, QT_TRANSLATE_NOOP("IDD_WIFI_SETUP", "Save && Apply"), 34, 252, 62, 16,
     DefaultButton | TabStop},
    {IDC_SAVE_EXIT, Kind::PushButton, QT_TRANSLATE_NOOP("IDD_WIFI_SETUP", "Save && Exit"), 110, 252,
     62, 16, TabStop},
};

// Help pop-ups: one text each (150 has four paragraphs), no border, opened under the mouse.
constexpr ControlTemplate kInfoName[] = {
    {-1, Kind::Static,
     QT_TRANSLATE_NOOP("IDD_INFO_NAME",
                       "If you wish to create a 'friendly name' for the instrument, select the "
                       "instrument and type "
                       "up to 20 characters in the edit box."),
     7, 7, 106, 33},
};
// The pieces of a text are joined by the compiler before anything looks it up, so breaking the
// lines elsewhere keeps its translation. Changing a word or a space makes a new text, which has to
// be translated again.
constexpr ControlTemplate kInfoRouter[] = {
    {-1, Kind::Static,
     QT_TRANSLATE_NOOP("IDD_INFO_ROUTER",
                       "Enter access details for the router that is used by the Kestiv unit to "
                       "access the network"),
     7, 7, 106, 33},
};
// The text area starts at 7 and is 62 high, so it ends at 69 in a window of 75. A longer text, or
// a longer translation, may need a greater height both here and in kTemplates.
constexpr ControlTemplate kInfoPort[] = {
    {-1, Kind::Static,
     QT_TRANSLATE_NOOP(
         "IDD_INFO_PORT",
         "Use a port number in the range 49152 to 65535.  The application will use the specified "
         "port and the next consecutive port number (e.g. 50111 and 50112).  There is no need to "
         "change from the default value unless a port conflict is indicated."),
     7, 7, 133, 62},
};
// This has the width of the port pop-up but less text: the area ends at 51 in a window of 57,
// which leaves the same six units below it.
constexpr ControlTemplate kInfoNetwork[] = {
    {-1, Kind::Static,
     QT_TRANSLATE_NOOP(
         "IDD_INFO_NETWORK",
         "Choose between LAN (internal network) and Internet.  If the internet is used then a "
         "static "
         "IP address or domain name of the router connecting the controller to the internet must "
         "also be supplied."),
     7, 7, 133, 44},
};
// Each paragraph is a control placed by hand, and nothing moves the later ones down. They cover 7
// to 33, 35 to 78, 79 to 130 and 133 to 154 in a window 161 high. If one grows, shift all those
// below it and raise the window's height by as much.
constexpr ControlTemplate kInfoRemote[] = {
    {-1, Kind::Static,
     QT_TRANSLATE_NOOP(
         "IDD_INFO_REMOTE",
         "A static IP address or domain name for the router connecting the controller to the "
         "internet must be specified."),
     7, 7, 146, 26},
    {-1, Kind::Static,
     QT_TRANSLATE_NOOP(
         "IDD_INFO_REMOTE",
         "If a domain name is used, as required for a dynamic (non-static) IP address, then a "
         "domain "
         "name lookup service address must also be specified (e.g. dyn.example.net) along with "
         "its associated password."),
     7, 35, 146, 43},
    {-1, Kind::Static,
     QT_TRANSLATE_NOOP("IDD_INFO_REMOTE",
                       "It is necessary to configure both the controller's router and the Kestiv's "
                       "router to allow "
                       "'Port Forwarding'.  The port chosen (default 50111) and the next "
                       "consecutive port (default "
                       "50112) should be forwarded to Kestiv units and to the controller."),
     7, 79, 146, 51},
    {-1, Kind::Static,
     QT_TRANSLATE_NOOP(
         "IDD_INFO_REMOTE",
         "Consult the router manual(s) for instructions on how to carry out 'Port Forwarding'."),
     7, 133, 146, 21},
};

// For the four windows with a title: About, the main window, the serial number and the Wi-Fi
// setup.
constexpr DialogStyle kModal = Caption | SysMenu | ModalFrame;
// For the five help pop-ups. They have no caption to show a title in, so their titles in
// kTemplates are empty.
constexpr DialogStyle kPopUp = NoBorder | CenterMouse;

// A row gives id, title, position, size, font, font size, style, controls and context. The context
// at the end must be the very name used in QT_TRANSLATE_NOOP for the title and for each control of
// that row: lupdate files the texts under the macro's name, while TranslatedText asks under this
// one, and a difference would leave them without their translation. The pages have the Child style
// and no title. Ids must be unique, since FindTemplate stops at the first match.
constexpr DialogTemplate kTemplates[] = {
    {IDD_ABOUTBOX, QT_TRANSLATE_NOOP("IDD_ABOUTBOX", "About Quorvel"), 0, 0, 170, 62, kShellDlg, 8,
     kModal, kAbout, "IDD_ABOUTBOX"},
    {IDD_QUORVEL_DIALOG, QT_TRANSLATE_NOOP("IDD_QUORVEL_DIALOG", "Kestiv-USB"), 0, 0, 251, 150,
     kArial, 14, kModal, kMain, "IDD_QUORVEL_DIALOG"},
    {IDD_READINGS, "", 0, 0, kPageWidth, kPageHeight, kArial, 14, Child, kReadings, "IDD_READINGS"},
    {IDD_FACTORS, "", 0, 0, kPageWidth, kPageHeight, kArial, 14, Child, kFactors, "IDD_FACTORS"},
    {IDD_MODE, "", 0, 0, kPageWidth, kPageHeight, kArial, 14, Child, kMode, "IDD_MODE"},
    {IDD_CONNECTION, "", 0, 0, kPageWidth, kPageHeight, kArial, 14, Child, kConnection,
     "IDD_CONNECTION"},
    {IDD_SERIAL_NUMBER, QT_TRANSLATE_NOOP("IDD_SERIAL_NUMBER", "Serial Number"), 0, 0, 99, 85,
     kArial, 10, kModal, kSerialNumber, "IDD_SERIAL_NUMBER"},
    {IDD_WIFI_SETUP, QT_TRANSLATE_NOOP("IDD_WIFI_SETUP", "Wifi Setup"), 0, 0, 205, 278, kShellDlg,
     8, kModal, kWifiSetup, "IDD_WIFI_SETUP"},
    {IDD_INFO_NAME, "", 0, 0, 122, 46, kShellDlg, 8, kPopUp, kInfoName, "IDD_INFO_NAME"},
    {IDD_INFO_ROUTER, "", 0, 0, 122, 46, kShellDlg, 8, kPopUp, kInfoRouter, "IDD_INFO_ROUTER"},
    {IDD_INFO_PORT, "", 0, 0, 149, 75, kShellDlg, 8, kPopUp, kInfoPort, "IDD_INFO_PORT"},
    {IDD_INFO_NETWORK, "", 0, 0, 149, 57, kShellDlg, 8, kPopUp, kInfoNetwork, "IDD_INFO_NETWORK"},
    {IDD_INFO_REMOTE, "", 0, 0, 162, 161, kShellDlg, 8, kPopUp, kInfoRemote, "IDD_INFO_REMOTE"},
};

}  // namespace

// Gives a pointer into kTemplates, not a copy: the caller does not free it and has to expect null
// for an id that has no row.
const DialogTemplate* FindTemplate(int id) {
    // The loop variable has to be a reference; with a copy, the address returned would be that of
    // a local gone after the return.
    for (const DialogTemplate& t : kTemplates) {
        if (t.id == id) {
            return &t;
        }
    }
    return nullptr;
}

// A view of the table itself in the order of its rows, for callers that go through all templates
// rather than ask for one.
std::span<const DialogTemplate> AllTemplates() {
    return kTemplates;
}

// The text has to be one from this same template, its title or a control's, because the lookup is
// made under t's context. "Rate" stands in both IDD_READINGS and IDD_FACTORS and can be translated
// differently in each.
std::string TranslatedText(const DialogTemplate& t, const char* text) {
    // Many controls and titles have an empty text; these, and a null pointer, give an empty string
    // without a lookup.
    if (text == nullptr || *text == '\0') {
        return {};
    }
    // The English text is the key, exactly as it stands in the table: "Save && Apply" is looked up
    // with both ampersands.
    return Translate(t.context, text);
}

}  // namespace res
