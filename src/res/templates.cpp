#include "res/templates.h"

#include <iterator>

#include "res/string_table.h"

namespace res {
namespace {

constexpr const char* kArial = "Arial";
constexpr const char* kShellDlg = "MS Shell Dlg";

constexpr Style kEditStyle = Border | AutoHScroll | TabStop;

// The page templates share one size and font; the tab host lays them over its display area.
constexpr int kPageWidth = 210;
constexpr int kPageHeight = 95;

constexpr ControlTemplate kAbout[] = {
    {-1, Kind::Icon, "", 14, 14, 21, 20, None, IDR_MAINFRAME},
    {-1, Kind::Static, "Quorvel Version 1.2", 42, 14, 114, 8},
    {-1, Kind::Static, "(C) The Quorvel developers", 42, 26, 114, 8},
    {1, Kind::PushButton, "OK", 113, 41, 50, 14, DefaultButton | Group | TabStop},
};

constexpr ControlTemplate kMain[] = {
    {IDC_END, Kind::PushButton, "End", 194, 7, 50, 14, DefaultButton | TabStop},
    // The status line shows names the operator typed: an '&' in one is shown as typed.
    {IDC_STATUS, Kind::Static, "", 7, 10, 127, 8, NoPrefix},
    {IDC_TAB, Kind::TabControl, "", 13, 27, 225, 95, TabStop},
};

constexpr ControlTemplate kReadings[] = {
    {-1, Kind::Static, "Sensitivity", 10, 73, 34, 9, Group},
    {IDC_SENSITIVITY, Kind::Slider, "", 19, 13, 11, 60, Vertical | TicksBoth | AutoTicks | TabStop},
    {IDC_RATE, Kind::Edit, "", 68, 21, 47, 13, kEditStyle},
    {-1, Kind::Static, "Rate", 44, 23, 20, 9, AlignRight | Group},
    {IDC_ANALOGUE, Kind::Edit, "", 68, 42, 47, 13, kEditStyle},
    {-1, Kind::Static, "Analogue", 31, 44, 33, 8, AlignRight | Group},
    {IDC_MAX, Kind::Edit, "", 145, 21, 47, 13, kEditStyle},
    {-1, Kind::Static, "Max.", 121, 23, 20, 9, AlignRight | Group},
    {IDC_MIN, Kind::Edit, "", 145, 42, 47, 13, kEditStyle},
    {-1, Kind::Static, "Min.", 120, 44, 21, 8, AlignRight | Group},
    {IDC_TOTAL, Kind::Edit, "", 145, 63, 47, 13, kEditStyle},
    {-1, Kind::Static, "Total", 120, 65, 21, 8, AlignRight | Group},
    {IDC_RESET, Kind::PushButton, "Reset", 81, 64, 37, 11, TabStop},
};

constexpr ControlTemplate kFactors[] = {
    {IDC_RATE_SCALING, Kind::Edit, "", 58, 12, 40, 12, kEditStyle},
    {-1, Kind::Static, "Rate", 27, 10, 17, 8, Group},
    {-1, Kind::Static, "Scaling", 27, 18, 24, 8, Group},
    {IDC_DP_POSITION, Kind::Edit, "", 58, 27, 15, 12, kEditStyle},
    {-1, Kind::Static, "D.P. Position", 7, 29, 44, 8, AlignRight | Group},
    {IDC_OFFSET, Kind::Edit, "", 58, 42, 40, 12, kEditStyle},
    {-1, Kind::Static, "Offset", 31, 44, 18, 8, Group},
    {IDC_LOW_ALARM, Kind::Edit, "", 58, 57, 40, 12, kEditStyle},
    {-1, Kind::Static, "Low Alarm", 19, 59, 33, 8, Group},
    {IDC_HIGH_ALARM, Kind::Edit, "", 58, 72, 40, 12, kEditStyle},
    {-1, Kind::Static, "High Alarm", 19, 74, 35, 8, Group},
    {IDC_REFERENCE, Kind::Edit, "", 155, 12, 40, 12, kEditStyle},
    {-1, Kind::Static, "Reference", 116, 15, 33, 8, AlignRight | Group},
    {IDC_FULLSCALE, Kind::Edit, "", 155, 27, 40, 12, kEditStyle},
    {-1, Kind::Static, "Fullscale", 120, 29, 28, 8, AlignRight | Group},
    {IDC_TOTAL_SCALING, Kind::Edit, "", 155, 42, 40, 12, kEditStyle},
    {-1, Kind::Static, "Total Scaling", 106, 44, 43, 8, AlignRight | Group},
    {IDC_DIVISION_FACTOR, Kind::Edit, "", 155, 57, 40, 12, kEditStyle},
    {-1, Kind::Static, "Division Factor", 103, 59, 48, 8, AlignRight | Group},
    {IDC_MAX_PERIOD, Kind::Edit, "", 155, 72, 40, 12, kEditStyle},
    {-1, Kind::Static, "Max. Period", 103, 74, 48, 8, AlignRight | Group},
};

// The voltage options stand top to bottom as 0-5, 1-5, 0-10, 2-10; their ids follow the codes.
constexpr ControlTemplate kMode[] = {
    {IDC_OUTPUT_0_5V, Kind::RadioButton, "0 - 5V", 23, 23, 34, 10, Group},
    {IDC_OUTPUT_1_5V, Kind::RadioButton, "1 - 5V", 23, 34, 34, 10},
    {IDC_OUTPUT_2_10V, Kind::RadioButton, "2 - 10V", 23, 56, 37, 10},
    {IDC_OUTPUT_0_10V, Kind::RadioButton, "0 - 10V", 23, 45, 37, 10},
    {IDC_OUTPUT_0_20MA, Kind::RadioButton, "0 - 20mA", 61, 23, 38, 10},
    {IDC_OUTPUT_4_20MA, Kind::RadioButton, "4 - 20mA", 61, 34, 37, 10},
    {-1, Kind::GroupBox, "Input", 112, 14, 83, 45},
    {IDC_INPUT_HIGH, Kind::RadioButton, "High sensitivity (I/P B)", 116, 23, 76, 10, Group},
    {IDC_INPUT_STD, Kind::RadioButton, "Std.  sensitivity (I/P A)", 116, 34, 75, 10},
    {IDC_INPUT_REED, Kind::RadioButton, "Reed Contact  (I/P A)", 116, 45, 74, 10},
    {-1, Kind::GroupBox, "Output", 17, 14, 88, 56},
};

// The Wi-Fi Setup button opens the Wi-Fi dialog; it sits left of Connect.
constexpr ControlTemplate kConnection[] = {
    {IDC_SERIAL_NO, Kind::PushButton, "S.N&o.", 11, 9, 10, 6, OwnerDraw | TabStop},
    {-1, Kind::Static, "Select an instrument from the list below:", 14, 15, 142, 8},
    {IDC_INSTRUMENTS, Kind::ComboBox, "", 15, 25, 177, 63, Editable | Sorted | VScroll | TabStop},
    {IDC_HELP_NAME, Kind::PushButton, "?", 2, 25, 9, 10, TabStop},
    {IDC_WIFI_SETUP, Kind::PushButton, "Wi-Fi Setup...", 101, 67, 56, 11, TabStop},
    {IDC_CONNECT, Kind::PushButton, "Connect", 161, 67, 35, 11, TabStop},
};

constexpr ControlTemplate kSerialNumber[] = {
    {1, Kind::PushButton, "OK", 25, 55, 50, 14, DefaultButton | TabStop},
    {IDC_SERIAL, Kind::Edit, "", 21, 26, 58, 14, kEditStyle},
};

// Labels left, fields right; each "?" beside what it explains, a group's "?" on its top edge.
constexpr ControlTemplate kWifiSetup[] = {
    {IDC_ENABLE_WIFI, Kind::CheckBox, "Enable Wifi", 128, 8, 68, 10, TextLeft | TabStop},
    {-1, Kind::GroupBox, "Kestiv - Access to Router", 7, 26, 191, 78},
    {IDC_HELP_ROUTER, Kind::PushButton, "?", 180, 24, 12, 11, TabStop},
    {-1, Kind::Static, "Wifi SSID", 16, 44, 58, 8},
    {IDC_SSID, Kind::Edit, "", 78, 42, 110, 12, kEditStyle},
    {-1, Kind::Static, "Security Type", 16, 64, 58, 8},
    {IDC_SECURITY, Kind::ComboBox, "", 78, 62, 110, 48, Editable | VScroll | TabStop},
    {-1, Kind::Static, "Wifi Password", 16, 84, 58, 8},
    {IDC_WIFI_PASSWORD, Kind::Edit, "", 78, 82, 110, 12, kEditStyle | Password},
    {-1, Kind::Static, "Port Number", 16, 118, 58, 8},
    {IDC_PORT, Kind::Edit, "", 78, 116, 40, 12, kEditStyle},
    {IDC_HELP_PORT, Kind::PushButton, "?", 122, 116, 12, 12, TabStop},
    {-1, Kind::Static, "Network", 16, 138, 58, 8},
    {IDC_NETWORK, Kind::ComboBox, "", 78, 136, 60, 40, Editable | VScroll | TabStop},
    {IDC_HELP_NETWORK, Kind::PushButton, "?", 142, 136, 12, 12, TabStop},
    {IDC_REMOTE_GROUP, Kind::GroupBox, "Remote access to controller", 7, 160, 191, 78},
    {IDC_HELP_REMOTE, Kind::PushButton, "?", 180, 158, 12, 11, TabStop},
    {IDC_IP_ADDRESS_LABEL, Kind::Static, "IP Address", 16, 178, 58, 8},
    {IDC_IP_ADDRESS, Kind::Edit, "", 78, 176, 110, 12, kEditStyle},
    {IDC_DNS_ADDRESS_LABEL, Kind::Static, "DNS address", 16, 198, 58, 8, Disabled},
    {IDC_DNS_ADDRESS, Kind::Edit, "", 78, 196, 110, 12, kEditStyle | Disabled},
    {IDC_DNS_PASSWORD_LABEL, Kind::Static, "DNS Password", 16, 218, 58, 8, Disabled},
    {IDC_DNS_PASSWORD, Kind::Edit, "", 78, 216, 110, 12, kEditStyle | Password | Disabled},
    {1, Kind::PushButton, "Save && Apply", 34, 252, 62, 16, DefaultButton | TabStop},
    {IDC_SAVE_EXIT, Kind::PushButton, "Save && Exit", 110, 252, 62, 16, TabStop},
};

// Help pop-ups: one text each (150 has four paragraphs), no border, opened under the mouse.
constexpr ControlTemplate kInfoName[] = {
    {-1, Kind::Static,
     "If you wish to create a 'friendly name' for the instrument, select the instrument and type "
     "up to 20 characters in the edit box.",
     7, 7, 106, 33},
};
constexpr ControlTemplate kInfoRouter[] = {
    {-1, Kind::Static,
     "Enter access details for the router that is used by the Kestiv unit to access the network", 7,
     7, 106, 33},
};
constexpr ControlTemplate kInfoPort[] = {
    {-1, Kind::Static,
     "Use a port number in the range 49152 to 65535.  The application will use the specified "
     "port and the next consecutive port number (e.g. 50111 and 50112).  There is no need to "
     "change from the default value unless a port conflict is indicated.",
     7, 7, 133, 62},
};
constexpr ControlTemplate kInfoNetwork[] = {
    {-1, Kind::Static,
     "Choose between LAN (internal network) and Internet.  If the internet is used then a static "
     "IP address or domain name of the router connecting the controller to the internet must "
     "also be supplied.",
     7, 7, 133, 44},
};
constexpr ControlTemplate kInfoRemote[] = {
    {-1, Kind::Static,
     "A static IP address or domain name for the router connecting the controller to the "
     "internet must be specified.",
     7, 7, 146, 26},
    {-1, Kind::Static,
     "If a domain name is used, as required for a dynamic (non-static) IP address, then a domain "
     "name lookup service address must also be specified (e.g. dyn.example.net) along with "
     "its associated password.",
     7, 35, 146, 43},
    {-1, Kind::Static,
     "It is necessary to configure both the controller's router and the Kestiv's router to allow "
     "'Port Forwarding'.  The port chosen (default 50111) and the next consecutive port (default "
     "50112) should be forwarded to Kestiv units and to the controller.",
     7, 79, 146, 51},
    {-1, Kind::Static,
     "Consult the router manual(s) for instructions on how to carry out 'Port Forwarding'.", 7, 133,
     146, 21},
};

constexpr DialogStyle kModal = Caption | SysMenu | ModalFrame;
constexpr DialogStyle kPopUp = NoBorder | CenterMouse;

constexpr DialogTemplate kEnglish[] = {
    {IDD_ABOUTBOX, "About Quorvel", 0, 0, 170, 62, kShellDlg, 8, kModal, kAbout},
    {IDD_QUORVEL_DIALOG, "Kestiv-USB", 0, 0, 251, 150, kArial, 14, kModal, kMain},
    {IDD_READINGS, "", 0, 0, kPageWidth, kPageHeight, kArial, 14, Child, kReadings},
    {IDD_FACTORS, "", 0, 0, kPageWidth, kPageHeight, kArial, 14, Child, kFactors},
    {IDD_MODE, "", 0, 0, kPageWidth, kPageHeight, kArial, 14, Child, kMode},
    {IDD_CONNECTION, "", 0, 0, kPageWidth, kPageHeight, kArial, 14, Child, kConnection},
    {IDD_SERIAL_NUMBER, "Serial Number", 0, 0, 99, 85, kArial, 10, kModal, kSerialNumber},
    {IDD_WIFI_SETUP, "Wifi Setup", 0, 0, 205, 278, kShellDlg, 8, kModal, kWifiSetup},
    {IDD_INFO_NAME, "", 0, 0, 122, 46, kShellDlg, 8, kPopUp, kInfoName},
    {IDD_INFO_ROUTER, "", 0, 0, 122, 46, kShellDlg, 8, kPopUp, kInfoRouter},
    {IDD_INFO_PORT, "", 0, 0, 149, 75, kShellDlg, 8, kPopUp, kInfoPort},
    {IDD_INFO_NETWORK, "", 0, 0, 149, 57, kShellDlg, 8, kPopUp, kInfoNetwork},
    {IDD_INFO_REMOTE, "", 0, 0, 162, 161, kShellDlg, 8, kPopUp, kInfoRemote},
};

const DialogTemplate* Find(std::span<const DialogTemplate> set, int id) {
    for (const DialogTemplate& t : set) {
        if (t.id == id) {
            return &t;
        }
    }
    return nullptr;
}

}  // namespace

const DialogTemplate* FindTemplate(int id) {
    if (CurrentLanguage() == Language::Italian) {
        if (const DialogTemplate* t = Find(ItalianTemplates(), id)) {
            return t;
        }
    }
    return Find(kEnglish, id);
}

std::span<const DialogTemplate> EnglishTemplates() {
    return kEnglish;
}

}  // namespace res
