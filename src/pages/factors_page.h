#pragma once

#include <QPointer>
#include <QStringList>

#include <array>
#include <string>

#include "protocol/command_set.h"
#include "texts/resource.h"
#include "ui/dialog.h"

// The Factors page: the instrument's ten scaling factors.
class QLabel;

class CFactors : public ui::Dialog {
public:
    CFactors();

    // Fields typed but not yet written ("Low Alarm: 33"), in the page's order.
    QStringList UnwrittenEdits();
    // Writes what was typed, as leaving the page does.
    void WriteEdits() { OnPageSave(); }
    // Shows the instrument's values (as last read or written) in place of what was typed.
    void DiscardEdits();
    // Empties every field; nothing is remembered of the instrument that was shown.
    void Clear();

    // The edit control that shows the factor.
    static int EditId(cmd::Factor factor);

    char m_szCmd[4] = {};
    std::string m_strRateScaling;
    std::string m_strDpPosition;
    std::string m_strOffset;
    std::string m_strReference;
    std::string m_strFullscale;
    std::string m_strLowAlarm;
    std::string m_strHighAlarm;
    std::string m_strTotalScaling;
    std::string m_strDivisionFactor;
    std::string m_strMaxPeriod;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    void OnPageLoad();
    void OnPageSave();
    void OnShowWindow(bool bShow, ui::UINT nStatus);
    void OnTimer(ui::UINT_PTR nIDEvent);
    ui::LRESULT OnPagePoll(ui::WPARAM wParam, ui::LPARAM lParam);
    void OnFieldLeft(cmd::Factor factor);

    // A field whose text the instrument cannot be given is refused where it is typed: marked,
    // told below the fields, and never written.
    bool Edited(cmd::Factor factor);
    void UpdateMark(cmd::Factor factor);
    void ShowRefusals();
    // Esc in an edited field: the instrument's value again. False when there was no edit.
    bool Revert(cmd::Factor factor);

    // Rewrites one of the five D.P. factors with D.P. Position decimals.
    void ReformatDecimals(std::string& member);
    void ReformatAllDecimals();

    std::string& Text(cmd::Factor factor);
    // The edit texts as the last load left them or the last save took them, by query index: a
    // save writes only when an edit differs from these.
    void RememberTexts();
    bool TextsChanged();
    bool AllEmpty();

    std::array<std::string, cmd::kFactorCount> m_strLastKnown;
    // By query index: the value in the edit came from the instrument (or was written to it). One
    // that never did, and was not typed either, is never written.
    std::array<bool, cmd::kFactorCount> m_bFromInstrument{};
    // By query index: refused when the field was left; cleared by the next change.
    std::array<bool, cmd::kFactorCount> m_bRefused{};
    QPointer<QLabel> m_refusal;
};
