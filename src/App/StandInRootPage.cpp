#include "App/StandInRootPage.h"

#include "Models/AppState.h"

#include <QTimer>

using PillContentView::PillSize;

StandInRootPage::StandInRootPage(QObject *parent) : QObject(parent)
{
}

QObject *StandInRootPage::appState() const
{
    return m_state;
}

void StandInRootPage::setAppState(QObject *state)
{
    auto *appState = qobject_cast<AppState *>(state);
    if (appState == m_state)
        return;
    if (m_state)
        m_state->disconnect(this);
    m_state = appState;
    if (m_state) {
        for (auto signal : {&AppState::showOnboardingChanged, &AppState::showSettingsChanged,
                            &AppState::showExportViewChanged, &AppState::showRenameSheetChanged,
                            &AppState::isRecordingChanged, &AppState::isPillExpandedChanged})
            connect(m_state, signal, this, &StandInRootPage::scheduleSettle);
        scheduleSettle();
    }
    emit appStateChanged();
}

void StandInRootPage::scheduleSettle()
{
    if (m_settlePending)
        return;
    m_settlePending = true;
    QTimer::singleShot(0, this, &StandInRootPage::settle);
}

void StandInRootPage::settle()
{
    m_settlePending = false;
    if (!m_state)
        return;
    const AppState &state = *m_state;
    QString page;
    PillSize size;
    if (state.showOnboarding()) {
        page = QStringLiteral("onboarding"), size = PillSize::onboarding;
    } else if (state.showSettings()) {
        page = QStringLiteral("settings"), size = PillSize::settings;
    } else if (state.showExportView()) {
        page = QStringLiteral("export"), size = PillSize::exportView;
    } else if (state.showRenameSheet()) {
        page = QStringLiteral("rename"), size = PillSize::renameSession;
    } else if (state.isRecording() && state.isPillExpanded()) {
        page = QStringLiteral("expanded"), size = PillSize::expanded;
    } else if (state.isRecording()) {
        page = QStringLiteral("recording"), size = PillSize::recordingMini;
    } else {
        page = QStringLiteral("idle");
        size = state.isPillExpanded() ? PillSize::expandedIdle : PillSize::collapsedIdle;
    }
    if (page != m_page) {
        m_page = page;
        emit pageChanged();
    }
    if (m_reported != size) {
        m_reported = size;
        emit sizeReported(int(size));
    }
}
