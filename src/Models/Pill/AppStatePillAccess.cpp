#include "Models/Pill/AppStatePillAccess.h"

#include "Models/AppState.h"

AppStatePillAccess::AppStatePillAccess(AppState &appState, std::function<void()> changed) : m_appState(&appState)
{
    for (auto signal : {&AppState::showOnboardingChanged, &AppState::showSettingsChanged,
                        &AppState::showExportViewChanged, &AppState::showRenameSheetChanged,
                        &AppState::isRecordingChanged, &AppState::isPillExpandedChanged})
        m_connections.append(QObject::connect(&appState, signal, &appState, changed));
}

AppStatePillAccess::~AppStatePillAccess()
{
    for (const QMetaObject::Connection &connection : m_connections)
        QObject::disconnect(connection);
}

PillFlags AppStatePillAccess::flags() const
{
    if (!m_appState)
        return {};
    return {.showOnboarding = m_appState->showOnboarding(),
            .showSettings = m_appState->showSettings(),
            .showExportView = m_appState->showExportView(),
            .showRenameSheet = m_appState->showRenameSheet(),
            .isRecording = m_appState->isRecording(),
            .isPillExpanded = m_appState->isPillExpanded()};
}

void AppStatePillAccess::setPillExpanded(bool expanded)
{
    if (m_appState)
        m_appState->setIsPillExpanded(expanded);
}

void AppStatePillAccess::completeOnboarding()
{
    if (m_appState)
        m_appState->completeOnboarding();
}
