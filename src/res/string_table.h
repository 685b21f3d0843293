#pragma once

#include <QLocale>

#include <atomic>
#include <span>
#include <string>

#include "res/resource.h"

// The string table: every fixed text the utility shows, by number. Header-only, so that the core
// (which shows some boxes itself) reads the same table without linking the windows.
namespace res {

struct StringEntry {
    int id;
    const char* text;
};

inline constexpr StringEntry kEnglishStrings[] = {
    {IDS_ABOUTBOX, "&About Kestiv-USB..."},
    {IDS_DISCONNECTED, "Disconnected"},
    {IDS_CONNECTED_TO, "Connected to "},
    {IDS_DIVISION_FACTOR_LIMIT, "Division Factor must be less than 0.5"},
    {IDS_NO_OUTPUT_OPTION, "You must select an Analogue Output option (Mode Tab)"},
    {IDS_NO_INPUT_OPTION, "You must select an Input option (Mode Tab)"},
    {IDS_TAB_READINGS, "Readings"},
    {IDS_TAB_FACTORS, "Factors"},
    {IDS_TAB_MODE, "Mode"},
    {IDS_TAB_CONNECTION, "Connection"},
    {IDS_RESET_QUESTION,
     "Are you sure that you want to reset\nthe Max.,Min. and Total Count items?"},
    {IDS_RESET_CAPTION, "Reset"},
    {IDS_MAX_PERIOD_LIMIT, "Max. Period should be no more than 16.5 seconds"},
    {IDS_PORT_UNAVAILABLE, "Port no longer available"},
    {IDS_NOT_YET_SUPPORTED, "Not yet supported!"},
    {IDS_EXCEPTION_RECEIVED, "Exception received"},
    {IDS_INVALID_ACCEPT, "Invalid ACCEPT returned"},
    {IDS_TOO_MANY_RECEIVERS, "Too many receivers"},
    {IDS_INSERT_ITEM_FAILED + 0, "InsertItem 0 failed"},
    {IDS_INSERT_ITEM_FAILED + 1, "InsertItem 1 failed"},
    {IDS_INSERT_ITEM_FAILED + 2, "InsertItem 2 failed"},
    {IDS_INSERT_ITEM_FAILED + 3, "InsertItem 3 failed"},
    {IDS_READINGS_NOT_CREATED, "The Readings Dialog was not created"},
    {IDS_FACTORS_NOT_CREATED, "The Factors Dialog was not created"},
    {IDS_MODE_NOT_CREATED, "The Mode Dialog was not created"},
    {IDS_CONNECTION_NOT_CREATED, "The Calibration Dialog was not created"},
    {IDS_WIFI_NEEDS_USB, "You must have a USB connection\nto change Wifi settings."},
    {IDS_WIFI_NOT_ACCEPTED, "Wifi settings have not been accepted"},
    {IDS_ENTER_INTEGER, "Please enter an integer."},
    {IDS_UNKNOWN_ERROR, "An unexpected error occurred."},
    {IDS_APP_TITLE, "Quorvel"},
    {IDS_MAX_CHARS, "Enter no more than %d characters."},
};

}  // namespace res

// The Italian set covers 101-110, 112 and 113; other entries fall back to English.
#include "res/strings_it.h"

namespace res {

enum class Language { English, Italian };

namespace detail {
inline std::atomic<int>& LanguageCell() {
    static std::atomic<int> cell{QLocale::system().language() == QLocale::Italian
                                     ? static_cast<int>(Language::Italian)
                                     : static_cast<int>(Language::English)};
    return cell;
}
inline const char* Find(std::span<const StringEntry> table, int id) {
    for (const StringEntry& e : table) {
        if (e.id == id) {
            return e.text;
        }
    }
    return nullptr;
}
}  // namespace detail

// The language of the texts and templates: the system's user interface language at start-up,
// Italian or else English.
inline Language CurrentLanguage() {
    return static_cast<Language>(detail::LanguageCell().load(std::memory_order_relaxed));
}
inline void SetLanguage(Language language) {
    detail::LanguageCell().store(static_cast<int>(language), std::memory_order_relaxed);
}

// The text of entry id in the current language (English where that language has none); empty
// for an unknown id, as loading a missing entry gives nothing.
inline std::string LoadString(int id) {
    const char* text = nullptr;
    if (CurrentLanguage() == Language::Italian) {
        text = detail::Find(kItalianStrings, id);
    }
    if (text == nullptr) {
        text = detail::Find(kEnglishStrings, id);
    }
    return text != nullptr ? std::string(text) : std::string();
}

}  // namespace res
