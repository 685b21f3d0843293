/*
 * Reads the instrument's mode when the page is shown and writes it back when the page is hidden,
 * if something changed. Three sets of state meet here: the checked buttons are the operator's
 * choice, m_nKnownOutput and m_nKnownInput hold the ids that marks and Esc compare with, and the
 * two globals hold the options that a save compares with. A load must come first, since it sets
 * all three and hands the sensitivity to the Readings page's slider. That page also sends the load
 * and save commands here, so a slider move goes through OnPageSave too.
 */
#include "pages/mode_page.h"

#include <QAbstractButton>
#include <QWidget>

#include <optional>
#include <string_view>

#include "config/instrument_access.h"
#include "link/acknowledged_write.h"
#include "link/instrument_link.h"
#include "live/window_recorder.h"
#include "pages/field_marks.h"
#include "pages/readings_page.h"
#include "protocol/command_set.h"
#include "texts/string_table.h"
#include "ui/message_box.h"
#include "ui/messages.h"

// Zero-based offsets from the first button of each group: 2 stands for IDC_OUTPUT_FIRST + 2. The
// Readings page picks the analogue unit from g_nOutputOption, so a value that was not accepted
// would mislabel its readings.
std::uint8_t g_nOutputOption = 0;
std::uint8_t g_nInputOption = 0;

namespace {

using namespace ui;

constexpr UINT kKeepAliveMs = 200;
constexpr int kBusyWaitMs = 200;

}  // namespace

// Load and save are mapped as commands as well, because the Readings page triggers them with
// SendMessage(WM_COMMAND, ...) and relies on their being finished when that returns.
CMode::CMode() : ui::Dialog(res::IDD_MODE) {
    Map(this)
        .Clicked(ID_PAGE_LOAD, &CMode::OnPageLoad)
        .Clicked(ID_PAGE_SAVE, &CMode::OnPageSave)
        .ShowWindow(&CMode::OnShowWindow)
        .Timer(&CMode::OnTimer)
        .Message(WM_PAGE_POLL, &CMode::OnPagePoll);
}

bool CMode::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    // The template gives the radio buttons no tab stop: without one, the keyboard could never
    // reach the mode. Tab stops at each; Space chooses.
    for (const auto& [first, last] : {std::pair{res::IDC_OUTPUT_FIRST, res::IDC_OUTPUT_LAST},
                                      std::pair{res::IDC_INPUT_FIRST, res::IDC_INPUT_LAST}}) {
        for (int id = first; id <= last; ++id) {
            ui::Control* control = GetDlgItem(id);
            auto* button = control != nullptr
                               ? qobject_cast<QAbstractButton*>(control->GetSafeHwnd())
                               : nullptr;
            if (button == nullptr) {
                continue;
            }
            button->setFocusPolicy(Qt::StrongFocus);
            // Qt emits toggled for changes made in code too, so marks may be worked out halfway
            // through a load; RememberChecked settles them at its end. The dialog's widget is the
            // context object, which ends the connection when the widget is destroyed.
            QObject::connect(button, &QAbstractButton::toggled, GetSafeHwnd(),
                             [this] { UpdateMarks(); });
            // Esc is taken only while there is something to discard; otherwise false lets it go
            // on.
            pages::OnEscape(button, [this] {
                if (UnwrittenEdits().isEmpty()) {
                    return false;
                }
                DiscardEdits();
                return true;
            });
        }
    }
    return true;
}

// Takes the ids from the buttons, not from the option codes: a code that has no button is
// remembered as 0, the same as "none checked", and so does not count as an edit.
void CMode::RememberChecked() {
    m_nKnownOutput = GetCheckedRadioButton(res::IDC_OUTPUT_FIRST, res::IDC_OUTPUT_LAST);
    m_nKnownInput = GetCheckedRadioButton(res::IDC_INPUT_FIRST, res::IDC_INPUT_LAST);
    UpdateMarks();
}

// Only a checked button can be marked, and only if it is not the known one. With IDC_OUTPUT_FIRST
// + 1 known, choosing + 3 marks + 3 alone; choosing + 1 again clears the mark.
void CMode::UpdateMarks() {
    const int output = GetCheckedRadioButton(res::IDC_OUTPUT_FIRST, res::IDC_OUTPUT_LAST);
    const int input = GetCheckedRadioButton(res::IDC_INPUT_FIRST, res::IDC_INPUT_LAST);
    const QString why = QCoreApplication::translate(
        "CMode",
        "Not yet written: the mode is written to the instrument when you leave the page. Esc "
        "checks the instrument's mode again.");
    // One pass covers both groups, which needs the output ids to lie below the input ids; ids
    // without a control are skipped.
    for (int id = res::IDC_OUTPUT_FIRST; id <= res::IDC_INPUT_LAST; ++id) {
        ui::Control* control = GetDlgItem(id);
        if (control == nullptr) {
            continue;
        }
        const bool unwritten =
            (id == output && output != m_nKnownOutput) || (id == input && input != m_nKnownInput);
        pages::MarkField(control->GetSafeHwnd(),
                         unwritten ? pages::FieldMark::kUnwritten : pages::FieldMark::kWritten,
                         unwritten ? why : QString());
    }
}

QStringList CMode::UnwrittenEdits() {
    const int output = GetCheckedRadioButton(res::IDC_OUTPUT_FIRST, res::IDC_OUTPUT_LAST);
    const int input = GetCheckedRadioButton(res::IDC_INPUT_FIRST, res::IDC_INPUT_LAST);
    if (output == m_nKnownOutput && input == m_nKnownInput) {
        return {};
    }
    // Both choices are named even if only one changed, since they are written together as one
    // mode. A group with nothing checked adds no text.
    QStringList chosen;
    for (const int id : {output, input}) {
        if (id != 0) {
            chosen << res::FromLatin1(GetDlgItemText(id));
        }
    }
    return {
        QCoreApplication::translate("CMode", "Mode: %1").arg(chosen.join(QStringLiteral(", ")))};
}

// Restores the buttons only: the globals and the sensitivity slider are left alone. A known id of
// 0 clears its group.
void CMode::DiscardEdits() {
    CheckRadioButton(res::IDC_OUTPUT_FIRST, res::IDC_OUTPUT_LAST, m_nKnownOutput);
    CheckRadioButton(res::IDC_INPUT_FIRST, res::IDC_INPUT_LAST, m_nKnownInput);
    UpdateMarks();
}

void CMode::Clear() {
    // The ids must be zeroed before DiscardEdits, which would otherwise check the old instrument's
    // buttons again.
    m_nKnownOutput = 0;
    m_nKnownInput = 0;
    DiscardEdits();
}

void CMode::OnShowWindow(bool bShow, UINT /*nStatus*/) {
    CInstrumentLink* link = g_pInstrumentLink;
    if (link == nullptr) {
        return;
    }
    // The connection is tested after the wait, so that a link lost in the meantime is noticed.
    link->WaitWhileBusy(kBusyWaitMs);
    if (pages::ConnectedLink() == nullptr) {
        return;
    }
    if (bShow) {
        OnPageLoad();
    } else {
        OnPageSave();
    }
}

void CMode::OnTimer(UINT_PTR /*nIDEvent*/) {
    if (pages::PollAllowed()) {
        PostMessage(WM_PAGE_POLL);
    }
}

// Keeps the network connections alive and acts on what that finds; the page asks the current
// instrument nothing here.
LRESULT CMode::OnPagePoll(WPARAM /*wParam*/, LPARAM /*lParam*/) {
    CInstrumentLink* link = g_pInstrumentLink;
    if (link == nullptr) {
        return 0;
    }
    // Leaves before m_bBusy is cleared below: an exchange still waiting for its reply keeps its
    // flag.
    if (InLinkWait()) {
        return 0;
    }
    if (!link->m_bHold && !link->m_bEnding) {
        PingNextSlot();
        // The marks its probes raise are acted on by the page on screen, not left for a page
        // that does not poll.
        if (IsWindowVisible()) {
            ActOnNetworkEvents(*link);
        }
    }
    link->m_bBusy = false;
    return 0;
}

void CMode::OnPageLoad() {
    CInstrumentLink* link = pages::ConnectedLink();
    if (link == nullptr) {
        return;
    }
    link->WaitWhileBusy(kBusyWaitMs);
    m_strCmd = cmd::ModeQuery();
    const std::optional<cmd::ModeSetting> mode = config::ReadMode(*link, live::WindowRecorder());
    // A failed read changes neither buttons, globals nor marks, and starts no keep-alive timer.
    if (!mode) {
        return;
    }
    // A code without a button (6 and up) leaves every button of its group clear.
    g_nOutputOption = static_cast<std::uint8_t>(mode->outputOption);
    CheckRadioButton(res::IDC_OUTPUT_FIRST, res::IDC_OUTPUT_LAST,
                     res::IDC_OUTPUT_FIRST + mode->outputOption);
    g_nInputOption = static_cast<std::uint8_t>(mode->inputOption);
    CheckRadioButton(res::IDC_INPUT_FIRST, res::IDC_INPUT_LAST,
                     res::IDC_INPUT_FIRST + mode->inputOption);
    RememberChecked();
    // The slider runs against the sensitivity: position 0 is kMaxSensitivity, and each step down
    // in sensitivity is one position up.
    if (CReadings* readings = Pages().pReadings) {
        // Unclamped: the slider shows the nearest end, and since that differs from what was
        // read, the next save writes a sensitivity the instrument can hold.
        readings->ShowLoadedSliderPos(cmd::kMaxSensitivity - mode->sensitivity);
    }
    // Only a network link needs the keep-alive; its first poll is posted at once instead of after
    // 200 ms.
    if (link->m_bNetwork != 0) {
        SetTimer(IDT_POLL, kKeepAliveMs);
        link->m_bHold = false;
        PostMessage(WM_PAGE_POLL);
    }
}

void CMode::OnPageSave() {
    // Without an instrument there is nothing to write to (the slider can still be moved).
    CInstrumentLink* link = pages::ConnectedLink();
    CReadings* readings = Pages().pReadings;
    if (link == nullptr || readings == nullptr) {
        return;
    }
    // Kept for the comparison below and for putting the globals back if the write fails.
    const std::uint8_t previousOutput = g_nOutputOption;
    const std::uint8_t previousInput = g_nInputOption;
    // The hold makes a running poll stop at its next reply, which shortens the wait. It is lifted
    // again before this page's own write.
    link->m_bHold = true;
    KillTimer(IDT_POLL);
    link->WaitWhileBusy(kBusyWaitMs);
    link->m_bHold = false;
    const int previousPos = readings->m_nSliderPos;

    const int outputId = GetCheckedRadioButton(res::IDC_OUTPUT_FIRST, res::IDC_OUTPUT_LAST);
    if (outputId == 0) {
        ui::MessageBox(res::IDS_NO_OUTPUT_OPTION, MB_OK);
        return;
    }
    g_nOutputOption = static_cast<std::uint8_t>(outputId - res::IDC_OUTPUT_FIRST);
    const int inputId = GetCheckedRadioButton(res::IDC_INPUT_FIRST, res::IDC_INPUT_LAST);
    if (inputId == 0) {
        ui::MessageBox(res::IDS_NO_INPUT_OPTION, MB_OK);
        return;
    }
    g_nInputOption = static_cast<std::uint8_t>(inputId - res::IDC_INPUT_FIRST);
    const int pos = readings->m_sliderSensitivity.GetPos();
    readings->m_nSliderPos = pos;
    // Nothing is sent when both options and the slider equal the last known values. Before any
    // load or save m_nSliderPos is -1, which no position equals, so the write goes ahead.
    if (g_nOutputOption == previousOutput && g_nInputOption == previousInput &&
        pos == previousPos) {
        RememberChecked();
        return;
    }

    m_strCmd = cmd::ModeWrite(g_nOutputOption, g_nInputOption, cmd::SensitivityAt(pos));
    if (config::WriteMode(*link, live::WindowRecorder(),
                          {g_nOutputOption, g_nInputOption, cmd::SensitivityAt(pos)},
                          config::Source::ModePage)) {
        RememberChecked();
        return;
    }
    // The instrument keeps its old mode: so do we, and the next save tries again.
    g_nOutputOption = previousOutput;
    // The known ids are not touched, so the refused choice stays checked and marked. Going from
    // option 1 to 3, a refusal puts the global back to 1, and the next save again sees 3 against
    // 1.
    g_nInputOption = previousInput;
    readings->m_nSliderPos = previousPos;
    // No box once End was asked for: it would hold up the shut-down.
    if (pages::EndAsked()) {
        return;
    }
    MessageBox(
        res::Latin1(QCoreApplication::translate("CMode",
                                                "The instrument did not accept the mode:\n%1, %2, "
                                                "sensitivity %3.")
                        .arg(res::FromLatin1(GetDlgItemText(outputId)),
                             res::FromLatin1(GetDlgItemText(inputId)),
                             QString::number(cmd::SensitivityAt(pos)))),
        {}, MB_OK | MB_ICONWARNING);
}
