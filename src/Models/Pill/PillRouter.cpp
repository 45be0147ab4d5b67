#include "Models/Pill/PillRouter.h"

#include "Models/AppState.h"
#include "Models/Pill/AppStatePillAccess.h"

using PillContentView::PillSize;

PillRouter::PillRouter(QObject *parent) : QObject(parent) {}

PillRouter::PillRouter(PillStateAccess &state, QObject *parent) : QObject(parent)
{
    follow(&state);
}

PillRouter::~PillRouter() = default;

void PillRouter::setAppState(AppState *appState)
{
    if (appState == m_appState)
        return;
    m_appState = appState;
    m_appStateAccess = appState ? std::make_unique<AppStatePillAccess>(*appState, [this] { stateChanged(); })
                                : nullptr;
    follow(m_appStateAccess.get());
    emit appStateChanged();
}

// The page of the state now; it comes into view at the next settling, which reports it.
void PillRouter::follow(PillStateAccess *state)
{
    m_state = state;
    m_appeared = false;
    if (!state)
        return;
    m_settled = state->flags();
    const Page page = choosePage(m_settled);
    if (page != m_page) {
        m_page = page;
        emit pageChanged();
    }
    stateChanged();
}

PillRouter::Page PillRouter::choosePage(const PillFlags &flags)
{
    if (flags.showOnboarding)
        return Page::Onboarding;
    if (flags.showSettings)
        return Page::Settings;
    if (flags.showExportView)
        return Page::ExportView;
    if (flags.showRenameSheet)
        return Page::RenameSheet;
    if (flags.isRecording)
        return flags.isPillExpanded ? Page::ExpandedRecording : Page::CollapsedRecording;
    return Page::Idle;
}

PillSize PillRouter::sizeOnAppear(Page page, const PillFlags &flags)
{
    switch (page) {
    case Page::Onboarding:
        return PillSize::onboarding;
    case Page::Settings:
        return PillSize::settings;
    case Page::ExportView:
        return PillSize::exportView;
    case Page::RenameSheet:
        return PillSize::renameSession;
    case Page::ExpandedRecording:
        return PillSize::expanded;
    case Page::CollapsedRecording:
        return PillSize::recordingMini;
    case Page::Idle:
        break;
    }
    return flags.isPillExpanded ? PillSize::expandedIdle : PillSize::collapsedIdle;
}

PillSize PillRouter::sizeOfPageShown(const PillFlags &flags)
{
    return sizeOnAppear(choosePage(flags), flags);
}

QList<PillSize> PillRouter::sizesOnChange(const PillFlags &before, const PillFlags &after)
{
    const PillSize idle = after.isPillExpanded ? PillSize::expandedIdle : PillSize::collapsedIdle;
    QList<PillSize> sizes;
    if (before.isRecording != after.isRecording) {
        if (after.isRecording)
            sizes.append(after.isPillExpanded ? PillSize::expanded : PillSize::recordingMini);
        else if (!after.showRenameSheet)
            sizes.append(PillSize::collapsedIdle);
    }
    if (before.showExportView != after.showExportView)
        sizes.append(after.showExportView ? PillSize::exportView : idle);
    if (before.showRenameSheet != after.showRenameSheet) {
        if (after.showRenameSheet)
            sizes.append(PillSize::renameSession);
        else if (!after.isRecording)
            sizes.append(PillSize::collapsedIdle);
    }
    return sizes;
}

void PillRouter::stateChanged()
{
    if (m_settlePending)
        return;
    m_settlePending = true;
    QMetaObject::invokeMethod(this, &PillRouter::settle, Qt::QueuedConnection);
}

void PillRouter::settle()
{
    m_settlePending = false;
    if (!m_state)
        return;
    const PillFlags now = m_state->flags();
    const QList<PillSize> changeReports = sizesOnChange(m_settled, now);
    m_settled = now;

    const Page page = choosePage(now);
    const bool comesIntoView = !m_appeared || page != m_page;
    m_appeared = true;
    if (page != m_page) {
        m_page = page;
        emit pageChanged();
    }
    const PillSize fitting = sizeOnAppear(page, now);
    for (PillSize size : changeReports) {
        if (size == fitting)
            emit sizeReported(size);
    }
    if (comesIntoView)
        emit sizeReported(fitting);
}

void PillRouter::expandRecordingPill()
{
    if (m_state)
        m_state->setPillExpanded(true);
    emit sizeReported(PillSize::expanded);
}

void PillRouter::collapseRecordingPill()
{
    if (m_state)
        m_state->setPillExpanded(false);
    emit sizeReported(PillSize::recordingMini);
}

void PillRouter::toggleIdlePill()
{
    if (!m_state)
        return;
    const bool expanded = !m_state->flags().isPillExpanded;
    m_state->setPillExpanded(expanded);
    emit sizeReported(expanded ? PillSize::expandedIdle : PillSize::collapsedIdle);
}

// The idle pill as a rule; the end-of-session sheet or the recording pill of a session started
// behind onboarding, whose frame the panel takes at once.
void PillRouter::completeOnboarding()
{
    if (m_state)
        m_state->completeOnboarding();
    emit sizeReported(m_state ? sizeOfPageShown(m_state->flags()) : PillSize::collapsedIdle);
}

void PillRouter::noteHeightChanged()
{
    emit sizeReported(PillSize::recordingMini);
}
