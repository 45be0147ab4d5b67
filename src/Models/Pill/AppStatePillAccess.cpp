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
    return m_appState ? flagsOf(*m_appState) : PillFlags();
}

PillFlags AppStatePillAccess::flagsOf(const AppState &appState)
{
    return {.showOnboarding = appState.showOnboarding(),
            .showSettings = appState.showSettings(),
            .showExportView = appState.showExportView(),
            .showRenameSheet = appState.showRenameSheet(),
            .isRecording = appState.isRecording(),
            .isPillExpanded = appState.isPillExpanded()};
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
