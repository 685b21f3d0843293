#pragma once

// Included by res/string_table.h, after the English table.
//
// The Italian entries of the string table (101-110, 112, 113); every other entry is English in
// both languages. Texts are single-byte Latin-1, so accented letters are written as escapes
// (\xE0 is a-grave); a literal that goes on with a hex digit after one is split in two.
namespace res {

inline constexpr StringEntry kItalianStringTable[] = {
    {IDS_ABOUTBOX, "&Informazioni su Kestiv-USB..."},
    {IDS_DISCONNECTED, "Disconnesso"},
    {IDS_CONNECTED_TO, "Connesso a "},
    {IDS_DIVISION_FACTOR_LIMIT, "Il Fattore divisione deve essere minore di 0.5"},
    {IDS_NO_OUTPUT_OPTION, "Selezionare un'opzione di Uscita analogica (scheda Modalit\xE0)"},
    {IDS_NO_INPUT_OPTION, "Selezionare un'opzione di Ingresso (scheda Modalit\xE0)"},
    {IDS_TAB_READINGS, "Letture"},
    {IDS_TAB_FACTORS, "Fattori"},
    {IDS_TAB_MODE, "Modalit\xE0"},
    {IDS_RESET_QUESTION, "Azzerare davvero i valori Max. e Min.\ne il Conteggio totale?"},
    {IDS_RESET_CAPTION, "Azzeramento"},
};

inline constexpr std::span<const StringEntry> kItalianStrings{kItalianStringTable};

}  // namespace res
