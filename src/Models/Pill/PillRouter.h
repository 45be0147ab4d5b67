#pragma once

#include "Models/Pill/PillFlags.h"
#include "Models/Pill/PillSize.h"

#include <QList>
#include <QObject>

class PillStateAccess;

// Chooses the one page the panel shows and reports the size class the panel must take. The
// application state's flags change one at a time while its operations settle them together (a stop
// clears isRecording before it raises showRenameSheet; a resume does the reverse), so the router
// reads them one event-loop turn after a change: the page switches once, to the settled page, and
// the reports follow the settled values (a stop reports renameSession and never collapsedIdle).
// Reports, in order: the actions' own reports at once; at the settling turn the reports of the
// flags that changed (isRecording, showExportView, showRenameSheet), then the report of a page that
// has come into view. Main thread only; every signal is emitted on it.
class PillRouter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(PillRouter::Page page READ page NOTIFY pageChanged)

public:
    using PillSize = PillContentView::PillSize;

    // The pages, in the order in which their conditions are tested.
    enum class Page { onboarding, settings, exportView, renameSheet, expandedRecording, collapsedRecording, idle };
    Q_ENUM(Page)

    // Reads the state at once for the first page, which comes into view (and reports) one turn later.
    explicit PillRouter(PillStateAccess &state, QObject *parent = nullptr);

    Page page() const { return m_page; }

    // The first page whose condition holds.
    static Page choosePage(const PillFlags &flags);
    // What a page reports when it comes into view.
    static PillSize sizeOnAppear(Page page, const PillFlags &flags);
    // What the change of the three watched flags from one settled state to the next reports.
    static QList<PillSize> sizesOnChange(const PillFlags &before, const PillFlags &after);

public slots:
    // A flag of the application state changed: settle one turn later (once for many changes).
    void stateChanged();

    // The collapsed recording pill's expand button.
    void expandRecordingPill();
    // The expanded recording pill's collapse button.
    void collapseRecordingPill();
    // The idle pill's toggle: the same page in its other form, so only this action reports.
    void toggleIdlePill();
    // The onboarding page's completion.
    void completeOnboarding();
    // The collapsed pill's note changed its height: the panel measures the pill again.
    void noteHeightChanged();

signals:
    void pageChanged();
    // The panel controller fits the panel to this size class at once.
    void sizeReported(PillContentView::PillSize size);

private:
    void settle();

    PillStateAccess &m_state;
    PillFlags m_settled;
    Page m_page;
    bool m_settlePending = false;
    bool m_appeared = false;
};
