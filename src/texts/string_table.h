#pragma once

#include <QCoreApplication>
#include <QString>

#include <string>

#include "texts/resource.h"

// The string table: every fixed text the utility shows, by number. Header-only, so that the core
// (which shows some boxes itself) reads the same table without linking the windows.
//
// The texts are English. Their translations come from the Qt Linguist files (translations/*.ts),
// context "StringTable", with the entry's name as disambiguation, so that each number has a
// translation of its own; lupdate finds them through QT_TRANSLATE_NOOP3.
namespace res {

struct SourceText {
    const char* text;  // English
    const char* key;   // the entry's name (disambiguation)
};

struct StringEntry {
    int id;
    SourceText source;
};

inline constexpr const char* kStringTableContext = "StringTable";

inline constexpr StringEntry kStrings[] = {
    {IDS_ABOUTBOX, QT_TRANSLATE_NOOP3("StringTable", "&About Kestiv-USB...", "IDS_ABOUTBOX")},
    {IDS_DISCONNECTED, QT_TRANSLATE_NOOP3("StringTable", "Disconnected", "IDS_DISCONNECTED")},
    {IDS_CONNECTED_TO, QT_TRANSLATE_NOOP3("StringTable", "Connected to ", "IDS_CONNECTED_TO")},
    {IDS_DIVISION_FACTOR_LIMIT,
     QT_TRANSLATE_NOOP3("StringTable", "Division Factor must be less than 0.5",
                        "IDS_DIVISION_FACTOR_LIMIT")},
    {IDS_NO_OUTPUT_OPTION,
     QT_TRANSLATE_NOOP3("StringTable", "You must select an Analogue Output option (Mode Tab)",
                        "IDS_NO_OUTPUT_OPTION")},
    {IDS_NO_INPUT_OPTION,
     QT_TRANSLATE_NOOP3("StringTable", "You must select an Input option (Mode Tab)",
                        "IDS_NO_INPUT_OPTION")},
    {IDS_TAB_READINGS, QT_TRANSLATE_NOOP3("StringTable", "Readings", "IDS_TAB_READINGS")},
    {IDS_TAB_FACTORS, QT_TRANSLATE_NOOP3("StringTable", "Factors", "IDS_TAB_FACTORS")},
    {IDS_TAB_MODE, QT_TRANSLATE_NOOP3("StringTable", "Mode", "IDS_TAB_MODE")},
    {IDS_TAB_CONNECTION, QT_TRANSLATE_NOOP3("StringTable", "Connection", "IDS_TAB_CONNECTION")},
    {IDS_RESET_QUESTION,
     QT_TRANSLATE_NOOP3("StringTable",
                        "Are you sure that you want to reset\nthe Max.,Min. and Total Count items?",
                        "IDS_RESET_QUESTION")},
    {IDS_RESET_CAPTION, QT_TRANSLATE_NOOP3("StringTable", "Reset", "IDS_RESET_CAPTION")},
    {IDS_MAX_PERIOD_LIMIT,
     QT_TRANSLATE_NOOP3("StringTable", "Max. Period should be no more than 16.5 seconds",
                        "IDS_MAX_PERIOD_LIMIT")},
    {IDS_PORT_UNAVAILABLE,
     QT_TRANSLATE_NOOP3("StringTable", "Port no longer available", "IDS_PORT_UNAVAILABLE")},
    {IDS_NOT_YET_SUPPORTED,
     QT_TRANSLATE_NOOP3("StringTable", "Not yet supported!", "IDS_NOT_YET_SUPPORTED")},
    {IDS_EXCEPTION_RECEIVED,
     QT_TRANSLATE_NOOP3("StringTable", "Exception received", "IDS_EXCEPTION_RECEIVED")},
    {IDS_INVALID_ACCEPT,
     QT_TRANSLATE_NOOP3("StringTable", "Invalid ACCEPT returned", "IDS_INVALID_ACCEPT")},
    {IDS_TOO_MANY_RECEIVERS,
     QT_TRANSLATE_NOOP3("StringTable", "Too many receivers", "IDS_TOO_MANY_RECEIVERS")},
    {IDS_INSERT_ITEM_FAILED + 0,
     QT_TRANSLATE_NOOP3("StringTable", "InsertItem 0 failed", "IDS_INSERT_ITEM_FAILED+0")},
    {IDS_INSERT_ITEM_FAILED + 1,
     QT_TRANSLATE_NOOP3("StringTable", "InsertItem 1 failed", "IDS_INSERT_ITEM_FAILED+1")},
    {IDS_INSERT_ITEM_FAILED + 2,
     QT_TRANSLATE_NOOP3("StringTable", "InsertItem 2 failed", "IDS_INSERT_ITEM_FAILED+2")},
    {IDS_INSERT_ITEM_FAILED + 3,
     QT_TRANSLATE_NOOP3("StringTable", "InsertItem 3 failed", "IDS_INSERT_ITEM_FAILED+3")},
    {IDS_READINGS_NOT_CREATED,
     QT_TRANSLATE_NOOP3("StringTable", "The Readings Dialog was not created",
                        "IDS_READINGS_NOT_CREATED")},
    {IDS_FACTORS_NOT_CREATED,
     QT_TRANSLATE_NOOP3("StringTable", "The Factors Dialog was not created",
                        "IDS_FACTORS_NOT_CREATED")},
    {IDS_MODE_NOT_CREATED,
     QT_TRANSLATE_NOOP3("StringTable", "The Mode Dialog was not created", "IDS_MODE_NOT_CREATED")},
    {IDS_CONNECTION_NOT_CREATED,
     QT_TRANSLATE_NOOP3("StringTable", "The Calibration Dialog was not created",
                        "IDS_CONNECTION_NOT_CREATED")},
    {IDS_WIFI_NEEDS_USB,
     QT_TRANSLATE_NOOP3("StringTable", "You must have a USB connection\nto change Wifi settings.",
                        "IDS_WIFI_NEEDS_USB")},
    {IDS_WIFI_NOT_ACCEPTED,
     QT_TRANSLATE_NOOP3("StringTable", "Wifi settings have not been accepted",
                        "IDS_WIFI_NOT_ACCEPTED")},
    {IDS_ENTER_INTEGER,
     QT_TRANSLATE_NOOP3("StringTable", "Please enter an integer.", "IDS_ENTER_INTEGER")},
    {IDS_UNKNOWN_ERROR,
     QT_TRANSLATE_NOOP3("StringTable", "An unexpected error occurred.", "IDS_UNKNOWN_ERROR")},
    {IDS_APP_TITLE, QT_TRANSLATE_NOOP3("StringTable", "Quorvel", "IDS_APP_TITLE")},
    {IDS_MAX_CHARS,
     QT_TRANSLATE_NOOP3("StringTable", "Enter no more than %d characters.", "IDS_MAX_CHARS")},
};

// Text the utility handles is single-byte (Latin-1); a translation is made of Latin-1 letters
// (the translation checks hold every one to that).
inline std::string Latin1(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The utility's single-byte text as a QString, e.g. for QString::arg.
inline QString FromLatin1(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The translation of an English text in the interface's language (the text itself where there
// is none). Callable from any thread.
inline std::string Translate(const char* context, const char* text,
                             const char* disambiguation = nullptr) {
    return Latin1(QCoreApplication::translate(context, text, disambiguation));
}

// The entry's English text, or null for an unknown id.
inline const SourceText* FindString(int id) {
    for (const StringEntry& e : kStrings) {
        if (e.id == id) {
            return &e.source;
        }
    }
    return nullptr;
}

// The text of entry id in the interface's language; empty for an unknown id, as loading a
// missing entry gives nothing.
inline std::string LoadString(int id) {
    const SourceText* source = FindString(id);
    return source != nullptr ? Translate(kStringTableContext, source->text, source->key)
                             : std::string();
}

}  // namespace res
