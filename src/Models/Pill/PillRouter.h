#pragma once

#include "Models/AppState.h"
#include "Models/Pill/PillFlags.h"
#include "Models/Pill/PillSize.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <memory>

class PillStateAccess;

// Chooses the one page the panel shows and reports the size class the panel must take. The
// application state's flags change one at a time while its operations settle them together (a stop
// clears isRecording before it raises showRenameSheet; a resume does the reverse), so the router
// reads them one event-loop turn after a change: the page switches once, to the settled page, and
// the reports follow the settled values (a stop reports renameSession and never collapsedIdle).
// Reports, in order: the actions' own reports at once; at the settling turn the reports of the
// flags that changed (isRecording, showExportView, showRenameSheet) that fit the page then shown,
// then the report of a page that has come into view. A change report that fits another page is
// dropped, so that a page keeps its frame until it leaves: a session started or stopped behind the
// settings, export or onboarding page does not squeeze that page into a pill's frame. Main thread
// only; every signal is emitted on it.
class PillRouter : public QObject
{
    Q_OBJECT
    // The application state the router follows (the root view's); the page is read as it is set.
    Q_PROPERTY(AppState *appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(PillRouter::Page page READ page NOTIFY pageChanged)

public:
    using PillSize = PillContentView::PillSize;

    // The pages, in the order in which their conditions are tested.
    enum class Page { Onboarding, Settings, ExportView, RenameSheet, ExpandedRecording, CollapsedRecording, Idle };
    Q_ENUM(Page)

    // Follows nothing until appState is set.
    explicit PillRouter(QObject *parent = nullptr);
    // Follows state (which outlives the router); stateChanged() must be called on each change.
    explicit PillRouter(PillStateAccess &state, QObject *parent = nullptr);
    ~PillRouter() override;

    AppState *appState() const { return m_appState; }
    // Reads the state at once for the first page, which comes into view (and reports) one turn later.
    void setAppState(AppState *appState);

    Page page() const { return m_page; }

    // The first page whose condition holds.
    static Page choosePage(const PillFlags &flags);
    // What a page reports when it comes into view.
    static PillSize sizeOnAppear(Page page, const PillFlags &flags);
    // The size class whose frame fits the page that these flags show.
    static PillSize sizeOfPageShown(const PillFlags &flags);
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
    // The onboarding page's completion: reports the frame of the page shown next.
    void completeOnboarding();
    // The collapsed pill's note changed its height: the panel measures the pill again.
    void noteHeightChanged();

signals:
    void appStateChanged();
    void pageChanged();
    // The panel controller fits the panel to this size class at once.
    void sizeReported(PillContentView::PillSize size);

private:
    void follow(PillStateAccess *state);
    void settle();

    QPointer<AppState> m_appState;
    std::unique_ptr<PillStateAccess> m_appStateAccess;
    PillStateAccess *m_state = nullptr;
    PillFlags m_settled;
    Page m_page = Page::Idle;
    bool m_settlePending = false;
    bool m_appeared = false;
};
