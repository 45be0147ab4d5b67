#pragma once

#include "Models/Pill/PillStateAccess.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <functional>

class AppState;

// The pill's router over the application state: reads its six flags, writes its expansion, and
// calls changed (main thread) whenever one of the flags changed.
class AppStatePillAccess : public PillStateAccess
{
public:
    AppStatePillAccess(AppState &appState, std::function<void()> changed);
    ~AppStatePillAccess() override;

    PillFlags flags() const override;
    // The six flags of appState as they stand.
    static PillFlags flagsOf(const AppState &appState);
    void setPillExpanded(bool expanded) override;
    void completeOnboarding() override;

private:
    QPointer<AppState> m_appState;
    QList<QMetaObject::Connection> m_connections;
};
