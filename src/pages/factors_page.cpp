/*
 * Shows the instrument's factors as editable text, reads them when the page is shown and writes
 * them back when it is hidden. Values go from the instrument into the string members and through
 * UpdateData into the edits; a save takes the opposite path. m_strLastKnown holds the edit texts
 * as last loaded or saved, and comparing with it decides what counts as an edit, how a field is
 * marked and whether a save writes at all. A load calls RememberTexts only after reformatting, or
 * the page's own rounding would pass for typing. On a network link a timer posts polls between
 * load and save, and the save stops it before using the link.
 */
#include "pages/factors_page.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>

#include <QLabel>
#include <QLineEdit>
#include <QStringList>

#include "config/instrument_access.h"
#include "link/acknowledged_write.h"
#include "link/instrument_link.h"
#include "live/window_recorder.h"
#include "pages/field_marks.h"
#include "pages/readings_page.h"
#include "platform/value_rules.h"
#include "texts/string_table.h"
#include "ui/message_box.h"
#include "ui/messages.h"

namespace {

using namespace ui;

constexpr UINT kKeepAliveMs = 200;
constexpr int kBusyWaitMs = 200;

// These five are shown with as many decimals as D.P. Position says, so leaving that field
// reformats them all.
constexpr cmd::Factor kDecimalFactors[] = {cmd::Factor::Offset, cmd::Factor::LowAlarm,
                                           cmd::Factor::HighAlarm, cmd::Factor::Reference,
                                           cmd::Factor::Fullscale};

// The enum's value is the index into kEditIds and into the page's per-factor arrays, so the order
// of cmd::Factor must match theirs.
std::size_t IndexOf(cmd::Factor factor) {
    return static_cast<std::size_t>(factor);
}

// By query index, as cmd::Factor counts.
constexpr std::array<int, cmd::kFactorCount> kEditIds = {
    res::IDC_RATE_SCALING, res::IDC_OFFSET,      res::IDC_LOW_ALARM,     res::IDC_HIGH_ALARM,
    res::IDC_REFERENCE,    res::IDC_FULLSCALE,   res::IDC_TOTAL_SCALING, res::IDC_DIVISION_FACTOR,
    res::IDC_MAX_PERIOD,   res::IDC_DP_POSITION,
};

// The factors' names (the command set's, as the page labels them) for lupdate; FactorName
// translates the command set's own.
[[maybe_unused]] constexpr const char* kFactorNames[] = {
    QT_TRANSLATE_NOOP("CFactors", "Rate Scaling"),
    QT_TRANSLATE_NOOP("CFactors", "Offset"),
    QT_TRANSLATE_NOOP("CFactors", "Low Alarm"),
    QT_TRANSLATE_NOOP("CFactors", "High Alarm"),
    QT_TRANSLATE_NOOP("CFactors", "Reference"),
    QT_TRANSLATE_NOOP("CFactors", "Fullscale"),
    QT_TRANSLATE_NOOP("CFactors", "Total Scaling"),
    QT_TRANSLATE_NOOP("CFactors", "Division Factor"),
    QT_TRANSLATE_NOOP("CFactors", "Max. Period"),
    QT_TRANSLATE_NOOP("CFactors", "D.P. Position"),
};

// The command set's name is the lookup key, so it must equal an entry of kFactorNames to be
// translated; without a match Qt returns the name as it is.
QString FactorName(cmd::Factor factor) {
    return QCoreApplication::translate("CFactors", cmd::Info(factor).name);
}

// Its limit, when the edit's value lies above it (the value is written as the limit).
bool AboveLimit(cmd::Factor factor, const std::string& text) {
    // A factor without a limit gives false, and so does a value exactly at its limit.
    const std::optional<float> limit = cmd::Info(factor).limit;
    return limit && cmd::ParseSingle(text) > *limit;
}

bool IsDecimalFactor(cmd::Factor factor) {
    return std::find(std::begin(kDecimalFactors), std::end(kDecimalFactors), factor) !=
           std::end(kDecimalFactors);
}

using Problem = quorvel::FactorProblem;

// The one rule for what a factor's field may give the instrument, which holds single precision:
// the same as quorvelctl's and the configuration file's.
Problem CheckValue(std::string_view text) {
    return quorvel::CheckFactorText(text);
}

QString RefusalText(cmd::Factor factor, const std::string& text, Problem problem) {
    return quorvel::FactorRefusal(factor, text, problem);
}

}  // namespace

int CFactors::EditId(cmd::Factor factor) {
    return kEditIds.at(IndexOf(factor));
}

CFactors::CFactors() : ui::Dialog(res::IDD_FACTORS) {
    auto map = Map(this);
    map.Clicked(ID_PAGE_LOAD, &CFactors::OnPageLoad)
        .Clicked(ID_PAGE_SAVE, &CFactors::OnPageSave)
        .ShowWindow(&CFactors::OnShowWindow)
        .Timer(&CFactors::OnTimer)
        .Message(WM_PAGE_POLL, &CFactors::OnPagePoll);
    for (const cmd::FactorInfo& info : cmd::AllFactors()) {
        const cmd::Factor factor = info.factor;
        // The factor is captured by value, as the loop variable is gone when the handler runs.
        map.Command(EditId(factor), EN_KILLFOCUS,
                    std::function<void()>([this, factor] { OnFieldLeft(factor); }));
    }
}

bool CFactors::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    QWidget* page = GetSafeHwnd();
    // Starts at the page's full width so that the smallest x among the children wins below; the
    // refusal label is lined up with it.
    int left = page->width();
    int bottom = 0;
    for (const cmd::FactorInfo& info : cmd::AllFactors()) {
        const cmd::Factor factor = info.factor;
        ui::Control* control = GetDlgItem(EditId(factor));
        auto* edit =
            control != nullptr ? qobject_cast<QLineEdit*>(control->GetSafeHwnd()) : nullptr;
        if (edit == nullptr) {
            // Without a line edit there is nothing to watch, so the factor gets no live mark and
            // no Esc handling.
            continue;
        }
        bottom = std::max(bottom, edit->geometry().bottom());
        // textChanged also fires when the page itself sets the text, so loads and reverts run this
        // too. The page is the context object, which ends the connection when the page is
        // destroyed.
        QObject::connect(edit, &QLineEdit::textChanged, page, [this, factor] {
            UpdateMark(factor);
            ShowRefusals();
        });
        // Revert's false for an unedited field lets the Esc key travel on as usual.
        pages::OnEscape(edit, [this, factor] { return Revert(factor); });
    }
    // Direct children only, as x() is relative to a widget's own parent. This runs before the
    // label is made, since a new child at x 0 would pull left down to 0.
    for (const QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        left = std::min(left, child->x());
    }
    // Below the fields, across the page: what was refused, and what to do.
    auto* refusal = new QLabel(page);
    refusal->setObjectName(QStringLiteral("refusal"));
    // The refusal is made from what the operator typed; with automatic detection a QLabel could
    // take tags in it for markup.
    refusal->setTextFormat(Qt::PlainText);
    refusal->setWordWrap(true);
    refusal->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette palette = refusal->palette();
    const QColor text = palette.color(QPalette::WindowText);
    // Pulls the theme's text colour two thirds of the way to a red of 190: black becomes (126, 0,
    // 0) and white (211, 85, 85), so the label stays readable on light and dark pages.
    palette.setColor(QPalette::WindowText,
                     QColor((text.red() + 2 * 190) / 3, text.green() / 3, text.blue() / 3));
    refusal->setPalette(palette);
    refusal->move(left, bottom + 4);
    refusal->hide();
    // Until this is set ShowRefusals returns at once, so a text change during the set-up does no
    // harm.
    m_refusal = refusal;
    return true;
}

// Compares the edit itself, not the member, so typing counts before any UpdateData. It compares
// text, not value: 33.0 in place of 33 is an edit.
bool CFactors::Edited(cmd::Factor factor) {
    return GetDlgItemText(EditId(factor)) != m_strLastKnown[IndexOf(factor)];
}

// Picks one of three marks from the edit's current text. It only ever clears m_bRefused, which
// OnFieldLeft sets, so a bad value still being typed shows as unwritten until the field is left.
// Once refused, changing one bad text into another keeps the refusal and updates its reason.
void CFactors::UpdateMark(cmd::Factor factor) {
    ui::Control* control = GetDlgItem(EditId(factor));
    if (control == nullptr) {
        return;
    }
    const std::size_t i = IndexOf(factor);
    const std::string text = GetDlgItemText(EditId(factor));
    const bool edited = text != m_strLastKnown[i];
    const Problem problem = CheckValue(text);
    // Refused when the field was left; a change that mends it takes the refusal back.
    if (!edited || problem == Problem::kNone) {
        m_bRefused[i] = false;
    }
    if (m_bRefused[i]) {
        pages::MarkField(
            control->GetSafeHwnd(), pages::FieldMark::kRefused,
            RefusalText(factor, text, problem) + QLatin1Char('\n') +
                QCoreApplication::translate("CFactors",
                                            "Type a number, or press Esc for the instrument's "
                                            "value."));
    } else if (edited) {
        pages::MarkField(
            control->GetSafeHwnd(), pages::FieldMark::kUnwritten,
            QCoreApplication::translate("CFactors",
                                        "Not yet written: it is written to the instrument when "
                                        "you leave the page. Esc shows the instrument's value."));
    } else {
        pages::MarkField(control->GetSafeHwnd(), pages::FieldMark::kWritten);
    }
}

// Rebuilds the label from m_bRefused and the current edit texts, so it must be called after the
// flags change; UpdateMark alone leaves the label as it was.
void CFactors::ShowRefusals() {
    if (m_refusal == nullptr) {
        return;
    }
    QStringList lines;
    QStringList names;
    for (const cmd::FactorInfo& info : cmd::AllFactors()) {
        if (m_bRefused[IndexOf(info.factor)]) {
            const std::string text = GetDlgItemText(EditId(info.factor));
            lines << RefusalText(info.factor, text, CheckValue(text));
            names << FactorName(info.factor);
        }
    }
    if (lines.isEmpty()) {
        m_refusal->hide();
        return;
    }
    // One line below the fields; with several, each field's tooltip says why.
    m_refusal->setText(lines.size() == 1
                           ? lines.front()
                           : QCoreApplication::translate("CFactors",
                                                         "Not written, as the instrument cannot "
                                                         "be given what they hold: %1.")
                                 .arg(names.join(QStringLiteral(", "))));
    m_refusal->setToolTip(lines.join(QLatin1Char('\n')));
    const QWidget* page = GetSafeHwnd();
    // Leaves the same margin on the right as on the left: a page 400 wide with the label at 10
    // gives 380. The text must already be set, as the wrapped height depends on it.
    const int width = page->width() - 2 * m_refusal->x();
    m_refusal->resize(width, m_refusal->heightForWidth(width));
    // The label was placed by hand, so it may overlap other children of the page and has to come
    // out on top.
    m_refusal->raise();
    m_refusal->show();
}

bool CFactors::Revert(cmd::Factor factor) {
    if (!Edited(factor)) {
        return false;
    }
    const std::size_t i = IndexOf(factor);
    // Cleared before the text is set, as setting it triggers textChanged and with it the marks.
    m_bRefused[i] = false;
    SetDlgItemText(EditId(factor), m_strLastKnown[i]);
    // The member has to follow the edit: OnPageSave reverts after its UpdateData(true) and from
    // then on compares and writes members only.
    Text(factor) = m_strLastKnown[i];
    UpdateMark(factor);
    ShowRefusals();
    return true;
}

// Reads the edits directly, so a field that still has the focus is included. One that cannot be
// written is listed with its refusal in place of its value.
QStringList CFactors::UnwrittenEdits() {
    QStringList edits;
    for (const cmd::FactorInfo& info : cmd::AllFactors()) {
        if (Edited(info.factor)) {
            const std::string text = GetDlgItemText(EditId(info.factor));
            const Problem problem = CheckValue(text);
            edits << (problem == Problem::kNone
                          ? FactorName(info.factor) + QStringLiteral(": ") + res::FromLatin1(text)
                          : RefusalText(info.factor, text, problem));
        }
    }
    return edits;
}

void CFactors::DiscardEdits() {
    for (const cmd::FactorInfo& info : cmd::AllFactors()) {
        Revert(info.factor);
    }
}

void CFactors::Clear() {
    for (const cmd::FactorInfo& info : cmd::AllFactors()) {
        const std::size_t i = IndexOf(info.factor);
        // Text and record are emptied together before UpdateData touches the edits, so no field
        // looks edited on the way and AllEmpty keeps a later save from writing. m_bFromInstrument
        // is left to the next OnPageLoad, which resets it for empty fields.
        Text(info.factor).clear();
        m_strLastKnown[i].clear();
        m_bRefused[i] = false;
    }
    UpdateData(false);
    for (const cmd::FactorInfo& info : cmd::AllFactors()) {
        UpdateMark(info.factor);
    }
    ShowRefusals();
}

void CFactors::OnFieldLeft(cmd::Factor factor) {
    UpdateData(true);
    // Only an edited text can be refused; a field left as the page filled it is not, even if it
    // would fail the check.
    if (Edited(factor) && CheckValue(Text(factor)) != Problem::kNone) {
        m_bRefused[IndexOf(factor)] = true;
        UpdateMark(factor);
        ShowRefusals();
        // Returning here keeps the bad text as typed, and a refused D.P. Position does not
        // reformat the other factors.
        return;
    }
    if (IsDecimalFactor(factor)) {
        ReformatDecimals(Text(factor));
    } else if (factor == cmd::Factor::DpPosition) {
        ReformatAllDecimals();
    }
}

// Pairs each edit with its member for both directions: UpdateData(true) reads the edits,
// UpdateData(false) fills them. Text() and kEditIds must agree with these pairs, or a value would
// be checked or written under another factor.
void CFactors::DoDataExchange(ui::DataExchange& dx) {
    dx.Text(res::IDC_RATE_SCALING, m_strRateScaling);
    dx.Text(res::IDC_OFFSET, m_strOffset);
    dx.Text(res::IDC_REFERENCE, m_strReference);
    dx.Text(res::IDC_FULLSCALE, m_strFullscale);
    dx.Text(res::IDC_LOW_ALARM, m_strLowAlarm);
    dx.Text(res::IDC_HIGH_ALARM, m_strHighAlarm);
    dx.Text(res::IDC_TOTAL_SCALING, m_strTotalScaling);
    dx.Text(res::IDC_DIVISION_FACTOR, m_strDivisionFactor);
    dx.Text(res::IDC_MAX_PERIOD, m_strMaxPeriod);
    dx.Text(res::IDC_DP_POSITION, m_strDpPosition);
}

std::string& CFactors::Text(cmd::Factor factor) {
    switch (factor) {
        case cmd::Factor::RateScaling:
            return m_strRateScaling;
        case cmd::Factor::Offset:
            return m_strOffset;
        case cmd::Factor::LowAlarm:
            return m_strLowAlarm;
        case cmd::Factor::HighAlarm:
            return m_strHighAlarm;
        case cmd::Factor::Reference:
            return m_strReference;
        case cmd::Factor::Fullscale:
            return m_strFullscale;
        case cmd::Factor::TotalScaling:
            return m_strTotalScaling;
        case cmd::Factor::DivisionFactor:
            return m_strDivisionFactor;
        case cmd::Factor::MaxPeriod:
            return m_strMaxPeriod;
        case cmd::Factor::DpPosition:
            // Leaves the switch for the return below it, so every path yields a reference; a value
            // outside the enum would land on D.P. Position too.
            break;
    }
    return m_strDpPosition;
}

// Records the edits, while TextsChanged later compares members with the same record. Callers must
// therefore have edits and members in step, or the next save would see a change nobody typed.
void CFactors::RememberTexts() {
    for (const cmd::FactorInfo& info : cmd::AllFactors()) {
        m_strLastKnown[IndexOf(info.factor)] = GetDlgItemText(EditId(info.factor));
    }
    for (const cmd::FactorInfo& info : cmd::AllFactors()) {
        UpdateMark(info.factor);
    }
    ShowRefusals();
}

// Looks at the members, so UpdateData(true) has to come first for typing to be noticed.
bool CFactors::TextsChanged() {
    for (const cmd::FactorInfo& info : cmd::AllFactors()) {
        if (m_strLastKnown[IndexOf(info.factor)] != Text(info.factor)) {
            return true;
        }
    }
    return false;
}

bool CFactors::AllEmpty() {
    for (const cmd::FactorInfo& info : cmd::AllFactors()) {
        if (!Text(info.factor).empty()) {
            return false;
        }
    }
    return true;
}

void CFactors::OnShowWindow(bool bShow, UINT /*nStatus*/) {
    CInstrumentLink* link = pages::ConnectedLink();
    if (link == nullptr) {
        return;
    }
    // Load and save both talk over the link, so an exchange under way gets a short, limited time
    // to finish first.
    link->WaitWhileBusy(kBusyWaitMs);
    if (bShow) {
        OnPageLoad();
    } else {
        OnPageSave();
    }
}

void CFactors::OnTimer(UINT_PTR /*nIDEvent*/) {
    if (pages::PollAllowed()) {
        // Posted, so the network work runs as a message of its own and not inside the timer
        // handler.
        PostMessage(WM_PAGE_POLL);
    }
}

// Keeps the network connections alive and acts on what that finds; the page asks the current
// instrument nothing here.
LRESULT CFactors::OnPagePoll(WPARAM /*wParam*/, LPARAM /*lParam*/) {
    CInstrumentLink* link = g_pInstrumentLink;
    // A poll that arrives while the link is on hold, ending or being waited on is dropped; the
    // timer, while it runs, posts another.
    if (link != nullptr && !link->m_bHold && !link->m_bEnding && !InLinkWait()) {
        PingNextSlot();
        // The marks its probes raise are acted on by the page on screen, not left for a page
        // that does not poll.
        if (IsWindowVisible()) {
            ActOnNetworkEvents(*link);
        }
    }
    return 0;
}

void CFactors::OnPageLoad() {
    CInstrumentLink* link = pages::ConnectedLink();
    if (link == nullptr) {
        return;
    }
    // An edit cleared since (no instrument, or another one) holds nothing of this one's.
    for (const cmd::FactorInfo& info : cmd::AllFactors()) {
        // Without this reset, a factor that stays unanswered in this load would still count as
        // reported by the instrument, and a save could write its empty or reformatted text.
        if (Text(info.factor).empty()) {
            m_bFromInstrument[IndexOf(info.factor)] = false;
        }
    }
    for (const cmd::FactorInfo& info : cmd::AllFactors()) {
        const std::string query = cmd::FactorQuery(info.queryIndex);
        // m_szCmd has four bytes, so a query may be at most three characters plus the terminator.
        std::memcpy(m_szCmd, query.data(), query.size());
        m_szCmd[query.size()] = '\0';
        const config::FactorReading reading =
            config::ReadFactor(*link, live::WindowRecorder(), info.factor);
        // Nothing came: keep this one.
        if (reading.status == config::ReadStatus::NoFrame) {
            // m_bFromInstrument is left as it was too; if still false, a save leaves this factor
            // out unless it is typed.
            continue;
        }
        if (reading.status == config::ReadStatus::WrongFrame) {
            // A frame for another factor: the rest stays as it was.
            RememberTexts();
            // Factors read before this one keep their new values, but nothing is reformatted, and
            // the hold flag and the poll timer are not touched.
            return;
        }
        Text(info.factor) = reading.text;
        m_bFromInstrument[IndexOf(info.factor)] = true;
        // Has to precede ReformatAllDecimals, whose UpdateData(true) would overwrite the new
        // members with the old edit texts. Doing it for each factor also keeps edits and members
        // in step for the early return above.
        UpdateData(false);
    }
    // Waits for the end of the loop, as the number of decimals comes from D.P. Position, which is
    // read in the same loop.
    ReformatAllDecimals();
    RememberTexts();
    link->m_bHold = false;
    if (link->m_bNetwork != 0) {
        SetTimer(IDT_POLL, kKeepAliveMs);
        // The first poll goes out at once and does not wait for the first timer tick.
        PostMessage(WM_PAGE_POLL);
    }
}

void CFactors::OnPageSave() {
    CInstrumentLink* link = pages::ConnectedLink();
    if (link == nullptr) {
        return;
    }
    // The timer goes first so that no further tick posts a poll, then the wait lets one under way
    // finish before the link is used for writing.
    KillTimer(IDT_POLL);
    link->WaitWhileBusy(pages::kPollEndWaitMs);
    // Fetches the text of every field, including one that has not reported losing the focus.
    UpdateData(true);
    // What the instrument cannot be given is never written: the field shows its value again.
    QStringList refused;
    for (const cmd::FactorInfo& info : cmd::AllFactors()) {
        const std::size_t i = IndexOf(info.factor);
        const Problem problem = CheckValue(Text(info.factor));
        // A text that fails the check but was not edited is passed over here: it is not the
        // operator's, and reverting it would change nothing.
        if (Text(info.factor) != m_strLastKnown[i] && problem != Problem::kNone) {
            refused << RefusalText(info.factor, Text(info.factor), problem);
            Revert(info.factor);
        }
    }
    if (!refused.isEmpty()) {
        MessageBox(
            res::Latin1(refused.join(QLatin1Char('\n')) + QLatin1Char('\n') +
                        QCoreApplication::translate("CFactors",
                                                    "The instrument keeps its value; the field "
                                                    "shows it again.")),
            {}, MB_OK | MB_ICONWARNING);
    }
    // This and the next message only inform; the save goes on whatever the text holds.
    if (AboveLimit(cmd::Factor::DivisionFactor, Text(cmd::Factor::DivisionFactor))) {
        ui::MessageBox(res::IDS_DIVISION_FACTOR_LIMIT, MB_ICONERROR | MB_OK);
    }
    if (AboveLimit(cmd::Factor::MaxPeriod, Text(cmd::Factor::MaxPeriod))) {
        ui::MessageBox(res::IDS_MAX_PERIOD_LIMIT, MB_ICONERROR | MB_OK);
    }
    // A page without a single value (never loaded, or cleared when the instrument went) has
    // nothing to give the instrument.
    if (!TextsChanged() || AllEmpty()) {
        // Refused fields were reverted above, so when they were the only edits the save ends here
        // and nothing is sent.
        return;
    }
    // A factor whose query went unanswered and which the operator did not type holds no value
    // of the instrument's (an empty edit, or the 0 its reformatting made of it): written, it would
    // become 0 in the instrument. It is left out, and the operator told.
    config::FactorTexts texts;
    QStringList unknown;
    for (const cmd::FactorInfo& info : cmd::AllFactors()) {
        const std::size_t i = IndexOf(info.factor);
        // For an unanswered Low Alarm showing 0 and remembered as 0, the texts match and it is
        // left out; with 5 typed over it they differ, and the 5 is written.
        if (!m_bFromInstrument[i] && Text(info.factor) == m_strLastKnown[i]) {
            unknown << FactorName(info.factor);
            continue;
        }
        // One edit is enough to hand over every factor that has a value, changed or not.
        texts[static_cast<std::size_t>(info.queryIndex)] = Text(info.factor);
    }
    const config::WriteOutcome outcome =
        config::WriteFactors(*link, live::WindowRecorder(), texts, config::Source::FactorsPage);
    // When an end has been asked for, a refusal is not shown, so no message box holds things up.
    if (outcome.refused && pages::EndAsked()) {
        return;
    }
    if (outcome.refused) {
        // What the page last knew stays, so leaving the page again writes all ten again.
        MessageBox(res::Latin1(QCoreApplication::translate(
                                   "CFactors",
                                   "The instrument did not accept the %1 (%2).\nThe factors "
                                   "after it were not written.")
                                   .arg(FactorName(outcome.refused->factor),
                                        res::FromLatin1(outcome.refusedText))),
                   {}, MB_OK | MB_ICONWARNING);
        return;
    }
    for (const config::Item& item : outcome.written) {
        // A factor that was typed without ever being reported counts as known from here on, so
        // later saves include it.
        m_bFromInstrument[IndexOf(item.factor)] = true;
    }
    RememberTexts();
    // Reached only when no factor was refused, and after the record is up to date.
    if (!unknown.isEmpty()) {
        MessageBox(res::Latin1(QCoreApplication::translate(
                                   "CFactors",
                                   "Not written, as the instrument never reported them and none "
                                   "was typed: %1.\nThe instrument keeps its own values; show "
                                   "the Factors tab again to read them.")
                                   .arg(unknown.join(QStringLiteral(", ")))),
                   {}, MB_OK | MB_ICONWARNING);
    }
}

// Each call reads all the edits and fills them again, so one factor's new text is in its edit
// before the next call reads.
void CFactors::ReformatAllDecimals() {
    for (const cmd::Factor factor : kDecimalFactors) {
        ReformatDecimals(Text(factor));
    }
}

// member must be one of the page's own strings: UpdateData(true) refreshes it from its edit before
// it is used, so a value set only in the member is lost here.
void CFactors::ReformatDecimals(std::string& member) {
    UpdateData(true);
    // A text that is no number stays as typed: the refusal shows it, and nothing writes it.
    if (!cmd::IsWholeNumber(member)) {
        return;
    }
    // The text passes through single precision, so the field shows what the instrument can hold:
    // 16777217 comes back as 16777216.
    const float value = cmd::ParseSingle(member);
    const int decimals = cmd::ParseInteger(m_strDpPosition);
    member = cmd::FormatFixed(value, decimals);
    // A new spelling fires textChanged, so the field is marked as edited until RememberTexts
    // records it.
    UpdateData(false);
}
