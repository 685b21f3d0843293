// SPDX-License-Identifier: GPL-3.0-or-later
#include "config_ui/config_actions.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <optional>
#include <utility>

#include "config/apply.h"
#include "config/config_file.h"
#include "config/instrument_access.h"
#include "config/journal.h"
#include "config_ui/compare_dlg.h"
#include "config_ui/history_dlg.h"
#include "link/acknowledged_write.h"
#include "link/instrument_link.h"
#include "live/window_recorder.h"
#include "pages/factors_page.h"
#include "pages/mode_page.h"
#include "pages/readings_page.h"
#include "ui/end_request.h"
#include "ui/message_box.h"
#include "ui/messages.h"
#include "ui/pump.h"

namespace config {

namespace {

// Carries out the configuration menu: saving the connected instrument's values, comparing them
// with a file, loading a file and showing the history. An action finds the link, lets the user
// choose a file and reads the instrument while holding a LinkTurn. Load and a restore from the
// history meet in LoadConfiguration, which reads the current values, shows the differences and
// applies them once accepted. Dialogs run an event loop in which the connection may change or End
// may be asked for, so both are checked again before the link is used.
ConfigurationActions::FileChooser& Chooser() {
    static ConfigurationActions::FileChooser chooser;
    return chooser;
}

// One hook for the whole process, empty until SetDialogHook fills it. While it is empty, RunModal
// just shows the dialog and waits for the user.
ConfigurationActions::DialogHook& Hook() {
    static ConfigurationActions::DialogHook hook;
    return hook;
}

// The link is borrowed, not owned. What was found before a dialog may be out of date after it, so
// callers ask ConnectedInstrument again instead of keeping this.
struct Connected {
    CInstrumentLink* link;
    Identity id;
};

// The link and the instrument on it, when one is connected.
std::optional<Connected> ConnectedInstrument() {
    CInstrumentLink* link = pages::ConnectedLink();
    const std::optional<Identity> id = Journal::Get().Current();
    // Both are needed: a link whose instrument the journal does not know yet counts as not
    // connected.
    if (link == nullptr || !id) {
        return std::nullopt;
    }
    return Connected{link, *id};
}

// End was asked for while a dialog was open: nothing more may start on the link.
bool Ending() {
    return ui::EndRequested();
}

int Box(const QString& text, unsigned style) {
    return ui::MessageBox(text.toLatin1().toStdString(), {}, style);
}

QString When(const QDateTime& t) {
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The mode flag selects the group looked for: true finds items of any kind but Factor, false finds
// factors. With only factors written, true gives false and the Mode page is not reloaded.
bool WroteAny(const std::vector<Item>& written, bool mode) {
    return std::any_of(written.begin(), written.end(), [mode](const Item& item) {
        return (item.kind != Item::Kind::Factor) == mode;
    });
}

// The pages show what the instrument now holds: the Mode page reads the mode (also the
// Readings page's unit and slider follow it), the Factors page its factors when it is shown.
void ReloadPages(const ApplyResult& result) {
    const PageSet pages = Pages();
    if (WroteAny(result.written, true) && pages.pMode != nullptr) {
        pages.pMode->SendMessage(ui::WM_COMMAND, ui::ID_PAGE_LOAD, 0);
    }
    if (WroteAny(result.written, false) && pages.pFactors != nullptr &&
        pages.pFactors->IsWindowVisible()) {
        pages.pFactors->SendMessage(ui::WM_COMMAND, ui::ID_PAGE_LOAD, 0);
    }
}

// Tells tests and grabs that an action has returned.
class Finished {
public:
    explicit Finished(ConfigurationActions* actions) : m_actions(actions) {}
    // Queued, so the signal arrives from the event loop after the action has returned. Being a
    // destructor, it also covers every early return.
    ~Finished() { QMetaObject::invokeMethod(m_actions, "actionFinished", Qt::QueuedConnection); }
    Finished(const Finished&) = delete;
    Finished& operator=(const Finished&) = delete;

private:
    ConfigurationActions* m_actions;
};

// Three sliders with their knobs: the instrument's settings.
QIcon SettingsIcon(int size, const QColor& ink) {
    const qreal dpr = 2.0;
    // The pixmap has twice the pixels in each direction, while drawing keeps to the logical size:
    // for size 16 it is 32 by 32 pixels with coordinates from 0 to 16.
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    const qreal knobs[] = {0.32, 0.68, 0.45};
    for (int i = 0; i < 3; ++i) {
        // The lines lie at 0.22, 0.50 and 0.78 of the height; for size 20 that is 4.4, 10 and
        // 15.6.
        const qreal y = s * (0.22 + 0.28 * i);
        p.setPen(QPen(ink, s * 0.08, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(s * 0.1, y), QPointF(s * 0.9, y));
        p.setPen(QPen(ink, s * 0.07));
        // The white filling hides the line under the knob, so the line has to be drawn first.
        p.setBrush(QColor(255, 255, 255));
        p.drawEllipse(QPointF(s * knobs[i], y), s * 0.11, s * 0.11);
    }
    return QIcon(pixmap);
}

}  // namespace

int RunModal(QDialog& dialog) {
    if (const ConfigurationActions::DialogHook hook = Hook()) {
        // The zero timer fires only once exec runs its loop, so the hook meets a dialog that is
        // already open. The dialog is the timer's context, which drops the call if the dialog is
        // gone by then. The lambda holds a copy of the hook, so setting another one meanwhile does
        // not disturb it.
        QTimer::singleShot(0, &dialog, [&dialog, hook] { hook(dialog); });
    }
    const ui::detail::NestedLoop nested;
    return dialog.exec();
}

ConfigurationActions::ConfigurationActions(QWidget* window)
    : QObject(window), m_window(window), m_lastFolder(QDir::currentPath()) {
    setObjectName(QStringLiteral("configurationActions"));
}

ConfigurationActions::FileChooser ConfigurationActions::SetFileChooser(FileChooser chooser) {
    // Hands back the previous chooser, so that the caller can put it back afterwards.
    return std::exchange(Chooser(), std::move(chooser));
}

ConfigurationActions::DialogHook ConfigurationActions::SetDialogHook(DialogHook hook) {
    return std::exchange(Hook(), std::move(hook));
}

QToolButton* ConfigurationActions::CreateButton(QWidget* parent, int side) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("configuration"));
    button->setText(tr("Configuration"));
    button->setToolTip(
        tr("Configuration: save, compare and load the instrument's settings, and "
           "see the history of their changes"));
    button->setAccessibleName(tr("Configuration"));
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Two thirds of the side in whole pixels: 24 gives 16, and 25 gives 16 as well.
    const int glyph = side * 2 / 3;
    button->setIcon(SettingsIcon(glyph, parent->palette().color(QPalette::ButtonText)));
    button->setIconSize(QSize(glyph, glyph));
    button->setFixedHeight(side);
    button->setMinimumWidth(side);
    button->setFocusPolicy(Qt::NoFocus);

    m_menu = new QMenu(button);
    m_menu->setObjectName(QStringLiteral("configurationMenu"));
    QAction* none =
        m_menu->addAction(tr("No instrument connected: choose one on the Connection "
                             "tab"));
    none->setObjectName(QStringLiteral("notConnected"));
    none->setEnabled(false);
    // Queued: each runs once the menu has closed, not inside its loop.
    const auto add = [this](const QString& text, const char* name,
                            void (ConfigurationActions::*slot)()) {
        QAction* action = m_menu->addAction(text);
        // UpdateMenu finds the actions by these names, so a name changed here has to change there
        // too.
        action->setObjectName(QLatin1StringView(name));
        connect(action, &QAction::triggered, this, slot, Qt::QueuedConnection);
        return action;
    };
    add(tr("&Save configuration..."), "save", &ConfigurationActions::Save);
    add(tr("&Compare with file..."), "compare", &ConfigurationActions::CompareWithFile);
    add(tr("&Load configuration..."), "load", &ConfigurationActions::Load);
    m_menu->addSeparator();
    add(tr("&History..."), "history", &ConfigurationActions::ShowHistory);
    // The state is worked out afresh at each opening, so connecting or disconnecting need not tell
    // the menu. The direct call below sets it before the first opening.
    connect(m_menu, &QMenu::aboutToShow, this, &ConfigurationActions::UpdateMenu);
    UpdateMenu();
    button->setMenu(m_menu);
    return button;
}

// The history action is not touched and stays enabled, because past entries can be viewed without
// an instrument.
void ConfigurationActions::UpdateMenu() {
    const bool connected = ConnectedInstrument().has_value();
    for (QAction* action : m_menu->actions()) {
        const QString name = action->objectName();
        if (name == QLatin1StringView("notConnected")) {
            action->setVisible(!connected);
        } else if (name == QLatin1StringView("save") || name == QLatin1StringView("compare") ||
                   name == QLatin1StringView("load")) {
            action->setEnabled(connected);
        }
    }
}

QString ConfigurationActions::ChooseFile(FilePurpose purpose, const QString& suggested) {
    // A chooser that is set replaces the dialog entirely: its path is returned as it is and the
    // remembered folder stays unchanged.
    if (const FileChooser chooser = Chooser()) {
        return chooser(purpose, suggested);
    }
    const bool save = purpose == FilePurpose::Save;
    QFileDialog dialog(m_window,
                       save                              ? tr("Save configuration")
                       : purpose == FilePurpose::Compare ? tr("Compare with file")
                                                         : tr("Load configuration"),
                       QDir(m_lastFolder).filePath(suggested),
                       tr("Configurations (*.json);;All files (*)"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A name typed without a suffix gets this one: "pump" becomes "pump.json".
    dialog.setDefaultSuffix(QStringLiteral("json"));
    // Cancelling gives an empty path, which the callers take as the sign to stop without a
    // message.
    if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    QString chosen = dialog.selectedFiles().front();
    // Only an accepted choice moves the folder. It is shared by saving, comparing and loading, and
    // starts as the working directory.
    m_lastFolder = QFileInfo(chosen).absolutePath();
    return chosen;
}

void ConfigurationActions::Save() {
    const ui::detail::HandlerScope scope;
    const Finished finished(this);
    std::optional<Connected> c = ConnectedInstrument();
    if (!c) {
        Box(tr("No instrument is connected: choose one on the Connection tab."), ui::MB_OK);
        return;
    }
    // The time goes down to the minute, so two saves of one instrument within the same minute get
    // the same suggestion.
    const QString suggested =
        QStringLiteral("%1-%2.json")
            .arg(HistoryStore::FolderName(c->id.serial),
                 QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmm")));
    const QString path = ChooseFile(FilePurpose::Save, suggested);
    // The instrument is looked up again because the connection may have changed while the dialog
    // was open. The tests run from left to right, so this happens only with a path chosen and no
    // End pending.
    if (path.isEmpty() || Ending() || !(c = ConnectedInstrument())) {
        return;
    }
    ReadResult read;
    {
        // The turn ends with this block, before a message box can wait for the user, so the link
        // is not held meanwhile.
        const LinkTurn turn(*c->link);
        read = ReadConfiguration(*c->link, live::WindowRecorder());
    }
    // An incomplete read stops here, before the file is touched, so a file already at the path
    // keeps its contents.
    if (!read.Complete()) {
        Box(tr("Not every value could be read from %1, so nothing was saved.\n%2")
                .arg(InstrumentText(c->id), read.problems.join(QLatin1Char('\n'))),
            ui::MB_OK | ui::MB_ICONWARNING);
        return;
    }
    QString error;
    // Chosen in the file dialog: a symbolic link there is followed to the file it leads to.
    if (!WriteConfigurationFile(path, read.configuration, &error, quorvel::Links::kFollow)) {
        Box(tr("The configuration was not saved.\n%1").arg(error), ui::MB_OK | ui::MB_ICONERROR);
        return;
    }
    Box(tr("The configuration of %1 is saved in\n%2").arg(InstrumentText(c->id), path),
        ui::MB_OK | ui::MB_ICONINFORMATION);
}

void ConfigurationActions::CompareWithFile() {
    const ui::detail::HandlerScope scope;
    const Finished finished(this);
    std::optional<Connected> c = ConnectedInstrument();
    if (!c) {
        Box(tr("No instrument is connected: choose one on the Connection tab."), ui::MB_OK);
        return;
    }
    const QString path = ChooseFile(FilePurpose::Compare, {});
    if (path.isEmpty() || Ending()) {
        return;
    }
    // The file is read before the instrument, so one that cannot be used costs no traffic on the
    // link.
    const FileResult file = ReadConfigurationFile(path);
    if (!file.configuration) {
        Box(tr("%1 cannot be used.\n%2").arg(path, file.error), ui::MB_OK | ui::MB_ICONERROR);
        return;
    }
    if (!(c = ConnectedInstrument())) {
        return;
    }
    ReadResult read;
    {
        const LinkTurn turn(*c->link);
        read = ReadConfiguration(*c->link, live::WindowRecorder());
    }
    // Unlike saving and loading, comparing goes on after an incomplete read: the problems are
    // passed along and listed under the table.
    CompareDialog dialog(CompareDialog::Purpose::Compare, read.configuration, read.problems,
                         *file.configuration, path, tr("File"), m_window);
    RunModal(dialog);
}

void ConfigurationActions::Load() {
    const ui::detail::HandlerScope scope;
    const Finished finished(this);
    const std::optional<Connected> c = ConnectedInstrument();
    if (!c) {
        Box(tr("No instrument is connected: choose one on the Connection tab."), ui::MB_OK);
        return;
    }
    const QString path = ChooseFile(FilePurpose::Load, {});
    if (path.isEmpty() || Ending()) {
        return;
    }
    // A file that is not right is refused before anything goes to the instrument.
    const FileResult file = ReadConfigurationFile(path);
    if (!file.configuration) {
        Box(tr("%1 cannot be loaded; nothing was written.\n%2").arg(path, file.error),
            ui::MB_OK | ui::MB_ICONERROR);
        return;
    }
    // The serial number is compared with the instrument found at the start. LoadConfiguration
    // looks up the link itself, so the pointer in c is not used here.
    if (!ConfirmOtherInstrument(*file.configuration, c->id)) {
        return;
    }
    LoadConfiguration(*file.configuration, Source::Load, path, tr("File"));
}

bool ConfigurationActions::ConfirmOtherInstrument(const Configuration& wanted,
                                                  const Identity& current) {
    // The same serial number needs no question, even if the name has changed since the values were
    // saved.
    if (wanted.instrument.serial == current.serial) {
        return true;
    }
    // A Yes does not count if End was asked for while the question was open.
    return Box(tr("These values were read from %1.\nThe instrument connected is %2.\n\nLoad "
                  "them into %2?")
                   .arg(InstrumentText(wanted.instrument), InstrumentText(current)),
               ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES &&
           !Ending();
}

// Shared by Load and the restore from the history, which have settled the question of another
// instrument beforehand. The source and origin are passed on to Apply, while the heading only
// labels the column in the dialog.
void ConfigurationActions::LoadConfiguration(const Configuration& wanted, Source source,
                                             const QString& origin, const QString& heading) {
    std::optional<Connected> c = ConnectedInstrument();
    if (!c) {
        return;
    }
    ReadResult current;
    {
        const LinkTurn turn(*c->link);
        current = ReadConfiguration(*c->link, live::WindowRecorder());
    }
    // Without every current value the differences would not be fully known, so nothing is offered
    // for writing.
    if (!current.Complete()) {
        Box(tr("%1 could not be read completely, so nothing was written.\n%2")
                .arg(InstrumentText(c->id), current.problems.join(QLatin1Char('\n'))),
            ui::MB_OK | ui::MB_ICONWARNING);
        return;
    }
    // The problem list is left empty, as an incomplete read has already returned. The write button
    // therefore depends on the differences alone.
    CompareDialog dialog(CompareDialog::Purpose::Load, current.configuration, {}, wanted, origin,
                         heading, m_window);
    // If nothing differs, the dialog has only a Close button and the action ends here, without
    // calling Apply or showing a result.
    if (RunModal(dialog) != QDialog::Accepted || Ending() || !(c = ConnectedInstrument())) {
        return;
    }
    ApplyResult result;
    {
        const LinkTurn turn(*c->link);
        // Apply gets the same current values the dialog showed, so it starts from what the user
        // agreed to and not from a new read.
        result =
            Apply(*c->link, live::WindowRecorder(), current.configuration, wanted, source, origin);
    }
    // Done after the turn has ended and before the box opens, so the pages are asked to reload
    // before the user has to answer anything. If nothing was written, neither page is reloaded.
    ReloadPages(result);
    // Holding the values and having nothing to write both count as success; any other status shows
    // the summary with a warning icon.
    const bool good = result.status == ApplyResult::Status::Holds ||
                      result.status == ApplyResult::Status::NothingToWrite;
    Box(result.Summary(), ui::MB_OK | (good ? ui::MB_ICONINFORMATION : ui::MB_ICONWARNING));
}

void ConfigurationActions::ShowHistory() {
    const ui::detail::HandlerScope scope;
    const Finished finished(this);
    const std::optional<Connected> c = ConnectedInstrument();
    // Without an instrument the dialog gets no identity but still opens on the stored history.
    HistoryDialog dialog(Journal::Get().Store(), c ? std::optional<Identity>(c->id) : std::nullopt,
                         m_window);
    // The handler runs inside RunModal below, while the dialog is still alive, which is why
    // capturing it by reference works. The instrument is looked up at each request, since it may
    // have changed since the dialog opened.
    connect(&dialog, &HistoryDialog::restoreRequested, this, [&](const HistoryEntry& entry) {
        const std::optional<Connected> now = ConnectedInstrument();
        if (!now || Ending() || !ConfirmOtherInstrument(entry.before, now->id)) {
            return;
        }
        // A restore loads the values from before the entry's change, so it undoes that change and
        // any later ones to the same values.
        LoadConfiguration(entry.before, Source::Restore,
                          tr("the history entry of %1, %2")
                              .arg(InstrumentText(entry.before.instrument), When(entry.time)),
                          tr("Snapshot"));
        // Runs even if the user declined to write, because LoadConfiguration does not report its
        // outcome. It comes after the last use of entry, which is only a reference.
        dialog.Reload();
    });
    RunModal(dialog);
}

}  // namespace config
