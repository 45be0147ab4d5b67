#include "Models/Pill/PillRouter.h"

#include "Models/Pill/PillStateAccess.h"

using PillContentView::PillSize;

PillRouter::PillRouter(PillStateAccess &state, QObject *parent)
    : QObject(parent), m_state(state), m_settled(state.flags()), m_page(choosePage(m_settled))
{
    stateChanged();
}

PillRouter::Page PillRouter::choosePage(const PillFlags &flags)
{
    if (flags.showOnboarding)
        return Page::onboarding;
    if (flags.showSettings)
        return Page::settings;
    if (flags.showExportView)
        return Page::exportView;
    if (flags.showRenameSheet)
        return Page::renameSheet;
    if (flags.isRecording)
        return flags.isPillExpanded ? Page::expandedRecording : Page::collapsedRecording;
    return Page::idle;
}

PillSize PillRouter::sizeOnAppear(Page page, const PillFlags &flags)
{
    switch (page) {
    case Page::onboarding:
        return PillSize::onboarding;
    case Page::settings:
        return PillSize::settings;
    case Page::exportView:
        return PillSize::exportView;
    case Page::renameSheet:
        return PillSize::renameSession;
    case Page::expandedRecording:
        return PillSize::expanded;
    case Page::collapsedRecording:
        return PillSize::recordingMini;
    case Page::idle:
        break;
    }
    return flags.isPillExpanded ? PillSize::expandedIdle : PillSize::collapsedIdle;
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
    const PillFlags now = m_state.flags();
    const QList<PillSize> changeReports = sizesOnChange(m_settled, now);
    m_settled = now;

    const Page page = choosePage(now);
    const bool comesIntoView = !m_appeared || page != m_page;
    m_appeared = true;
    if (page != m_page) {
        m_page = page;
        emit pageChanged();
    }
    for (PillSize size : changeReports)
        emit sizeReported(size);
    if (comesIntoView)
        emit sizeReported(sizeOnAppear(page, now));
}

void PillRouter::expandRecordingPill()
{
    m_state.setPillExpanded(true);
    emit sizeReported(PillSize::expanded);
}

void PillRouter::collapseRecordingPill()
{
    m_state.setPillExpanded(false);
    emit sizeReported(PillSize::recordingMini);
}

void PillRouter::toggleIdlePill()
{
    const bool expanded = !m_state.flags().isPillExpanded;
    m_state.setPillExpanded(expanded);
    emit sizeReported(expanded ? PillSize::expandedIdle : PillSize::collapsedIdle);
}

void PillRouter::completeOnboarding()
{
    m_state.completeOnboarding();
    emit sizeReported(PillSize::collapsedIdle);
}

void PillRouter::noteHeightChanged()
{
    emit sizeReported(PillSize::recordingMini);
}
