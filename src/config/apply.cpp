// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/apply.h"

#include <algorithm>

#include "config/journal.h"
#include "platform/ui_seam.h"
#include "texts/string_table.h"

namespace config {

namespace {

// Loads a wanted configuration into the instrument and reports the outcome as one result. Apply
// compares the two configurations, makes a write plan from the differences, opens a history entry,
// writes the factors and then the mode, closes the entry, and finally reads the instrument back
// and compares again. The result is filled in along the way, and an early return leaves the later
// fields empty. Summary turns whatever has been filled in into text, so the status has to be set
// before it is called.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(Apply)
};

QString Values(const std::vector<Difference>& differences) {
    QStringList lines;
    for (const Difference& d : differences) {
        lines << Texts::tr("%1: the instrument holds %2, wanted %3")
                     .arg(Label(d.item), DisplayText(d.item, d.instrument),
                          DisplayText(d.item, d.wanted));
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

// The Refused case dereferences refused, so whoever sets that status must have set refused too.
// Apply calls this once itself, for the history entry, before the entry's own error is known.
QString ApplyResult::Summary() const {
    QStringList parts;
    switch (status) {
        case Status::NothingToWrite:
            parts << Texts::tr("The instrument already holds these values; nothing was written.");
            break;
        case Status::Holds:
            parts << Texts::tr("Written: %1.").arg(ItemList(written));
            parts << Texts::tr("Read back: the instrument now holds these values.");
            break;
        case Status::DoesNotHold:
            parts << Texts::tr("Written: %1.").arg(ItemList(written));
            parts << Texts::tr("Read back: the instrument does not hold these values.");
            parts << Values(remaining);
            break;
        case Status::Refused:
            // The three mode parts go out in one write, so a refused mode is named as a whole; a
            // factor is named by its own label.
            parts << Texts::tr("The instrument did not accept %1. The load ended there.")
                         .arg(refused->kind == Item::Kind::Factor ? Label(*refused)
                                                                  : Texts::tr("the mode"));
            parts << (written.empty() ? Texts::tr("Nothing was written.")
                                      : Texts::tr("Written: %1.").arg(ItemList(written)));
            parts << Texts::tr("Not written: %1.").arg(ItemList(notWritten));
            break;
        case Status::ReadBackFailed:
            parts << Texts::tr("Written: %1.").arg(ItemList(written));
            parts << Texts::tr("Read back: not every value could be read.");
            parts << readBack.problems;
            break;
    }
    // Independent of the status: limited is filled before the early return for an empty plan, so
    // the note can also follow "nothing was written".
    if (!limited.empty()) {
        parts << Texts::tr("Above their limit, written as the limit: %1.").arg(ItemList(limited));
    }
    if (!historyError.isEmpty()) {
        parts << Texts::tr("The history entry could not be stored: %1").arg(historyError);
    }
    return parts.join(QLatin1Char('\n'));
}

ApplyResult Apply(InstrumentExchange& link, Recorder& recorder, const Configuration& current,
                  const Configuration& wanted, Source source, const QString& detail) {
    ApplyResult result;
    const std::vector<Difference> differences = Compare(current, wanted);
    const WritePlan plan = Plan(differences, wanted);

    // As the Factors page does on leaving: a value above its limit is reported, then written as
    // the limit.
    for (const cmd::Factor f : {cmd::Factor::DivisionFactor, cmd::Factor::MaxPeriod}) {
        // A factor the wanted configuration leaves unknown has no text and is skipped.
        const std::optional<std::string>& text = wanted.Factor(f);
        if (text && AboveLimit(f, *text)) {
            result.limited.push_back({Item::Kind::Factor, f});
            quorvel::Ui().MessageBox(
                res::LoadString(f == cmd::Factor::DivisionFactor ? res::IDS_DIVISION_FACTOR_LIMIT
                                                                 : res::IDS_MAX_PERIOD_LIMIT),
                {}, quorvel::MB_ICONERROR | quorvel::MB_OK);
        }
    }
    // The status still has its initial value, NothingToWrite, and no history entry has been
    // opened.
    if (plan.Empty()) {
        return result;
    }

    Journal& journal = recorder.History();
    std::vector<Change> changes;
    for (const Item& item : plan.Items()) {
        // The iterator is dereferenced below as found, so the plan may name only items that
        // Compare listed.
        const auto it = std::find_if(differences.begin(), differences.end(),
                                     [&](const Difference& d) { return d.item == item; });
        std::string to = ValueText(wanted, item).value_or(std::string());
        if (item.kind == Item::Kind::Factor) {
            // History gets the value as it is written, in single precision, and not the wanted
            // text as it was typed.
            to = cmd::FormatG(cmd::ParseSingle(WrittenText(item.factor, to)));
        }
        changes.push_back({item, it->instrument, to});
    }
    // Only what really changes the instrument; a mode write carries its unchanged parts too.
    changes.erase(
        std::remove_if(changes.begin(), changes.end(),
                       [](const Change& c) { return c.from && SameValue(c.item, *c.from, c.to); }),
        changes.end());
    // Opened before the first write. Without an entry the load goes on, and historyError carries
    // the reason to the summary. The list is moved away here and must not be used afterwards.
    std::optional<Journal::Entry> entry =
        journal.Begin(source, std::move(changes), detail, &result.historyError);

    const WriteOutcome factors = WriteFactorsUnrecorded(link, recorder, plan.factors);
    result.written = factors.written;
    if (factors.refused) {
        result.refused = factors.refused;
        // The refused factor comes first, then those never tried because of it.
        result.notWritten.push_back(*factors.refused);
        result.notWritten.insert(result.notWritten.end(), factors.notAttempted.begin(),
                                 factors.notAttempted.end());
    }
    // The mode write carries all three parts; the ones that change are what it writes.
    std::vector<Item> modeItems;
    // Example: the instrument holds output 2, input 1, sensitivity 10 and sensitivity 20 is
    // wanted. The write sends all three, but only sensitivity is listed as written.
    for (const Difference& d : differences) {
        if (d.differs && d.item.kind != Item::Kind::Factor) {
            modeItems.push_back(d.item);
        }
    }
    if (plan.mode) {
        const bool modeWritten =
            factors.Complete() && WriteModeUnrecorded(link, recorder, *plan.mode);
        std::vector<Item>& into = modeWritten ? result.written : result.notWritten;
        into.insert(into.end(), modeItems.begin(), modeItems.end());
        // A refused factor stays the reported cause. When the mode write itself failed, its first
        // changed part stands for the whole write.
        if (!modeWritten && !result.refused) {
            result.refused = modeItems.front();
        }
    }
    if (!result.notWritten.empty()) {
        result.status = ApplyResult::Status::Refused;
    }
    if (entry) {
        for (const Item& item : result.written) {
            entry->Written(item);
        }
        for (const Item& item : result.notWritten) {
            entry->NotWritten(item);
        }
        // The status must be settled by now, as it decides whether the entry gets a summary. The
        // entry is finished before the read-back, so a failing read-back cannot leave it open.
        entry->Finish(result.status == ApplyResult::Status::Refused ? result.Summary() : QString());
        // An error from opening the entry is kept in preference to a later one.
        if (result.historyError.isEmpty()) {
            result.historyError = entry->Error();
        }
    }
    if (result.status == ApplyResult::Status::Refused) {
        return result;
    }

    result.readBack = ReadConfiguration(link, recorder);
    if (!result.readBack.Complete()) {
        result.status = ApplyResult::Status::ReadBackFailed;
        return result;
    }
    // The read-back takes the instrument's side of the comparison, so the summary shows what the
    // instrument holds now. Compare also lists items that agree, hence the test of differs.
    for (const Difference& d : Compare(result.readBack.configuration, wanted)) {
        if (d.differs) {
            result.remaining.push_back(d);
        }
    }
    result.status =
        result.remaining.empty() ? ApplyResult::Status::Holds : ApplyResult::Status::DoesNotHold;
    return result;
}

}  // namespace config
