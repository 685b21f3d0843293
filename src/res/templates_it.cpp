// The Italian templates: the About box, the four pages and the serial-number dialog. They keep
// every identifier, kind and style of the English ones (the pages find their controls by id);
// labels are placed anew where the Italian text is longer. Texts are Latin-1: \xE0 is a-grave.
#include "res/templates.h"

namespace res {
namespace {

// Constant tables describe each Italian dialog and its controls, and one list at the end ties each
// control array to its dialog's id, caption, size, font and styles. Control arrays come first
// because the list refers to them. Everything is built at compile time in static storage, so the
// spans and text pointers inside the list stay valid for the whole run and nobody frees them. The
// tables are private to this unit, and ItalianTemplates is the one way to reach them.
constexpr const char* kArial = "Arial";
constexpr const char* kShellDlg = "MS Shell Dlg";

// The constexpr operator| from the header keeps this a Style. The built-in | would give an
// integer, which does not convert back to the enum without a cast.
constexpr Style kEditStyle = Border | AutoHScroll | TabStop;

// Limits for the page tables in dialog units. The furthest right a control reaches is the input
// frame in kMode, 108 + 95 = 203 of 210; the lowest is the combo box in kConnection, 25 + 63 = 88
// of 95.
constexpr int kPageWidth = 210;
constexpr int kPageHeight = 95;

// The icon row writes None only because iconId comes after style and the values are given by
// position. The rows with -1 cannot be told apart by id: FindControl(-1) would return the first of
// them, here the icon.
constexpr ControlTemplate kAbout[] = {
    {-1, Kind::Icon, "", 14, 14, 21, 20, None, IDR_MAINFRAME},
    {-1, Kind::Static, "Quorvel versione 1.2", 42, 14, 114, 8},
    {-1, Kind::Static, "(C) Gli sviluppatori di Quorvel", 42, 26, 114, 8},
    {1, Kind::PushButton, "OK", 113, 41, 50, 14, DefaultButton | Group | TabStop},
};

// Field labels end 4 units before their field and start 2 units lower: "Frequenza" ends at 30 + 34
// = 64 and its field starts at 68, with tops at 23 and 21. Keep both gaps when a text changes. An
// \xE0 must be followed by something other than a hex digit, because the escape takes in each hex
// digit after it.
constexpr ControlTemplate kReadings[] = {
    {-1, Kind::Static, "Sensibilit\xE0", 4, 73, 44, 9, Group},
    {IDC_SENSITIVITY, Kind::Slider, "", 19, 13, 11, 60, Vertical | TicksBoth | AutoTicks | TabStop},
    {IDC_RATE, Kind::Edit, "", 68, 21, 47, 13, kEditStyle},
    {-1, Kind::Static, "Frequenza", 30, 23, 34, 9, AlignRight | Group},
    {IDC_ANALOGUE, Kind::Edit, "", 68, 42, 47, 13, kEditStyle},
    {-1, Kind::Static, "Analogica", 30, 44, 34, 8, AlignRight | Group},
    {IDC_MAX, Kind::Edit, "", 145, 21, 47, 13, kEditStyle},
    {-1, Kind::Static, "Max.", 121, 23, 20, 9, AlignRight | Group},
    {IDC_MIN, Kind::Edit, "", 145, 42, 47, 13, kEditStyle},
    {-1, Kind::Static, "Min.", 120, 44, 21, 8, AlignRight | Group},
    {IDC_TOTAL, Kind::Edit, "", 145, 63, 47, 13, kEditStyle},
    {-1, Kind::Static, "Totale", 117, 65, 24, 8, AlignRight | Group},
    {IDC_RESET, Kind::PushButton, "Azzera", 75, 64, 37, 11, TabStop},
};

// Two columns of five factors, the labels right-aligned against their fields.
constexpr ControlTemplate kFactors[] = {
    {IDC_RATE_SCALING, Kind::Edit, "", 58, 12, 40, 12, kEditStyle},
    {-1, Kind::Static, "Scala", 4, 10, 50, 8, AlignRight | Group},
    {-1, Kind::Static, "frequenza", 4, 18, 50, 8, AlignRight | Group},
    {IDC_DP_POSITION, Kind::Edit, "", 58, 27, 15, 12, kEditStyle},
    {-1, Kind::Static, "Punto decimale", 2, 29, 52, 8, AlignRight | Group},
    {IDC_OFFSET, Kind::Edit, "", 58, 42, 40, 12, kEditStyle},
    {-1, Kind::Static, "Offset", 4, 44, 50, 8, AlignRight | Group},
    {IDC_LOW_ALARM, Kind::Edit, "", 58, 57, 40, 12, kEditStyle},
    {-1, Kind::Static, "Allarme basso", 4, 59, 50, 8, AlignRight | Group},
    {IDC_HIGH_ALARM, Kind::Edit, "", 58, 72, 40, 12, kEditStyle},
    {-1, Kind::Static, "Allarme alto", 4, 74, 50, 8, AlignRight | Group},
    {IDC_REFERENCE, Kind::Edit, "", 155, 12, 40, 12, kEditStyle},
    {-1, Kind::Static, "Riferimento", 101, 14, 50, 8, AlignRight | Group},
    {IDC_FULLSCALE, Kind::Edit, "", 155, 27, 40, 12, kEditStyle},
    {-1, Kind::Static, "Fondo scala", 101, 29, 50, 8, AlignRight | Group},
    {IDC_TOTAL_SCALING, Kind::Edit, "", 155, 42, 40, 12, kEditStyle},
    {-1, Kind::Static, "Scala totale", 101, 44, 50, 8, AlignRight | Group},
    {IDC_DIVISION_FACTOR, Kind::Edit, "", 155, 57, 40, 12, kEditStyle},
    {-1, Kind::Static, "Fattore divisione", 99, 59, 52, 8, AlignRight | Group},
    {IDC_MAX_PERIOD, Kind::Edit, "", 155, 72, 40, 12, kEditStyle},
    {-1, Kind::Static, "Periodo max.", 101, 74, 50, 8, AlignRight | Group},
};

// The voltage options stand top to bottom as 0-5, 1-5, 0-10, 2-10; their ids follow the codes.
constexpr ControlTemplate kMode[] = {
    {IDC_OUTPUT_0_5V, Kind::RadioButton, "0 - 5V", 23, 23, 34, 10, Group},
    {IDC_OUTPUT_1_5V, Kind::RadioButton, "1 - 5V", 23, 34, 34, 10},
    {IDC_OUTPUT_2_10V, Kind::RadioButton, "2 - 10V", 23, 56, 37, 10},
    {IDC_OUTPUT_0_10V, Kind::RadioButton, "0 - 10V", 23, 45, 37, 10},
    {IDC_OUTPUT_0_20MA, Kind::RadioButton, "0 - 20mA", 61, 23, 38, 10},
    {IDC_OUTPUT_4_20MA, Kind::RadioButton, "4 - 20mA", 61, 34, 37, 10},
    {-1, Kind::GroupBox, "Ingresso", 108, 14, 95, 45},
    {IDC_INPUT_HIGH, Kind::RadioButton, "Alta sensibilit\xE0 (ingr. B)", 112, 23, 88, 10, Group},
    {IDC_INPUT_STD, Kind::RadioButton, "Sensibilit\xE0 std. (ingr. A)", 112, 34, 88, 10},
    {IDC_INPUT_REED, Kind::RadioButton, "Contatto reed (ingr. A)", 112, 45, 88, 10},
    {-1, Kind::GroupBox, "Uscita", 13, 14, 88, 56},
};

// The Connection page in its current layout: the Wi-Fi button left of Connect.
constexpr ControlTemplate kConnection[] = {
    {IDC_SERIAL_NO, Kind::PushButton, "S.N&o.", 11, 9, 10, 6, OwnerDraw | TabStop},
    {-1, Kind::Static, "Selezionare uno strumento dall'elenco:", 14, 15, 160, 8},
    {IDC_INSTRUMENTS, Kind::ComboBox, "", 15, 25, 177, 63, Editable | Sorted | VScroll | TabStop},
    {IDC_HELP_NAME, Kind::PushButton, "?", 2, 25, 9, 10, TabStop},
    {IDC_WIFI_SETUP, Kind::PushButton, "Rete Wi-Fi...", 101, 67, 56, 11, TabStop},
    {IDC_CONNECT, Kind::PushButton, "Connetti", 161, 67, 35, 11, TabStop},
};

// Button and field share the centre line at 50, about the middle of the 99 units: 25 + 50 / 2 and
// 21 + 58 / 2.
constexpr ControlTemplate kSerialNumber[] = {
    {1, Kind::PushButton, "OK", 25, 55, 50, 14, DefaultButton | TabStop},
    {IDC_SERIAL, Kind::Edit, "", 21, 26, 58, 14, kEditStyle},
};

// For the two dialogs with a title bar; the pages use Child and leave their caption empty.
constexpr DialogStyle kModal = Caption | SysMenu | ModalFrame;

// Each array turns into a span that takes its length from the array, so a control can be added
// without changing a count here. Dialog units depend on the font, so another font or point size
// also rescales the controls of that dialog.
constexpr DialogTemplate kItalian[] = {
    {IDD_ABOUTBOX, "Informazioni su Quorvel", 0, 0, 170, 62, kShellDlg, 8, kModal, kAbout},
    {IDD_READINGS, "", 0, 0, kPageWidth, kPageHeight, kArial, 14, Child, kReadings},
    {IDD_FACTORS, "", 0, 0, kPageWidth, kPageHeight, kArial, 14, Child, kFactors},
    {IDD_MODE, "", 0, 0, kPageWidth, kPageHeight, kArial, 14, Child, kMode},
    {IDD_CONNECTION, "", 0, 0, kPageWidth, kPageHeight, kArial, 14, Child, kConnection},
    {IDD_SERIAL_NUMBER, "Numero di serie", 0, 0, 99, 85, kArial, 10, kModal, kSerialNumber},
};

}  // namespace

// The span refers to the static table and copies nothing, so callers may keep it and the control
// pointers found through it.
std::span<const DialogTemplate> ItalianTemplates() {
    return kItalian;
}

}  // namespace res
