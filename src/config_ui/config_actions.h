// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <functional>

#include "config/configuration.h"
#include "config/history.h"

class QDialog;
class QMenu;
class QToolButton;
class QWidget;

namespace config {

// The main window's Configuration button and what its menu does: save the connected
// instrument's configuration to a file, compare it with a file, load a file into it, and show
// the history of every instrument (from which an entry can be restored).
//
// Each action takes its turn on the link as the Reset button does, and runs as a handler of the
// main window: while one of its dialogs is open, device changes and End wait until it closes.
class ConfigurationActions : public QObject {
    Q_OBJECT

public:
    enum class FilePurpose { Save, Compare, Load };
    // The file the operator chooses; empty when cancelled.
    using FileChooser = std::function<QString(FilePurpose purpose, const QString& suggested)>;
    // Runs once each of the actions' dialogs is open (tests answer them, grabs take pictures).
    using DialogHook = std::function<void(QDialog& dialog)>;

    explicit ConfigurationActions(QWidget* window);

    // The button with its menu, `side` pixels high, for the main window's row of small buttons.
    QToolButton* CreateButton(QWidget* parent, int side);

    // Empty functions restore the file dialog and the plain dialogs. Return the previous ones.
    static FileChooser SetFileChooser(FileChooser chooser);
    static DialogHook SetDialogHook(DialogHook hook);

signals:
    // An action has returned (queued, after its last dialog closed).
    void actionFinished();

public slots:
    void Save();
    void CompareWithFile();
    void Load();
    void ShowHistory();

private:
    // Shows the comparison, writes the differences on confirmation, reads back and reports.
    void LoadConfiguration(const Configuration& wanted, Source source, const QString& origin,
                           const QString& heading);
    // Asks before values of another instrument go into the connected one; true to go on.
    bool ConfirmOtherInstrument(const Configuration& wanted, const Identity& current);
    QString ChooseFile(FilePurpose purpose, const QString& suggested);
    void UpdateMenu();

    QWidget* m_window;
    QMenu* m_menu = nullptr;
    QString m_lastFolder;
};

// Runs a Qt dialog modally as the window layer runs its own boxes: the handler waiting on it is
// counted, so the main window puts device changes and End off until it has returned.
int RunModal(QDialog& dialog);

}  // namespace config
