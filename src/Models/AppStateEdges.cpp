// The storage-root change and the coding-agent launch: thin calls into the classes that do the work.
#include "Models/AppState.h"

#include "Models/CodingAgentLauncher.h"
#include "Models/StorageRootMover.h"
#include "Platform/AppRegistry.h"

void AppState::setupEdges()
{
    m_storageRootMover = std::make_unique<StorageRootMover>();
    connect(m_storageRootMover.get(), &StorageRootMover::storageRootChanged, this, &AppState::setStorageRootDisplay);
    // Without the outside-program layers there is nothing to open things with.
    if (m_environment.processRunner && m_environment.appRegistry && m_environment.urlOpener)
        m_codingAgentLauncher = std::make_unique<CodingAgentLauncher>(
            m_environment.processRunner, m_environment.appRegistry, m_environment.urlOpener, m_scheduler,
            CodingAgentLauncher::Intervals{});
}

QStringList AppState::installedTerminals() const
{
    QStringList names;
    if (m_environment.appRegistry)
        for (PreferredTerminal terminal : ::installedTerminals(*m_environment.appRegistry))
            names.append(rawValue(terminal));
    return names;
}

StorageRootMover::Result AppState::changeStorageRoot(const QString &newRoot)
{
    // An open session (recording, or its sheet pending) is refused by the mover.
    return m_storageRootMover->changeStorageRoot(newRoot, m_currentSession.has_value());
}

void AppState::openSessionInFinder()
{
    if (m_codingAgentLauncher)
        m_codingAgentLauncher->openSessionInFinder(m_currentSession);
}

void AppState::openSessionInClaudeCode()
{
    if (m_codingAgentLauncher)
        m_codingAgentLauncher->openSessionInClaudeCode(m_currentSession, m_preferredTerminal);
}

void AppState::openTerminal(const QString &folder)
{
    if (m_codingAgentLauncher)
        m_codingAgentLauncher->openTerminal(folder, m_preferredTerminal);
}
