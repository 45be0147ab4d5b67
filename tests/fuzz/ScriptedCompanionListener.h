#pragma once

#include "Platform/CompanionListener.h"

#include <QString>
#include <memory>

// A listener whose connections the fuzz harness hands in. Main thread only.
class ScriptedCompanionListener : public CompanionListener
{
public:
    void setStateUpdateHandler(StateUpdateHandler handler) override { m_onState = std::move(handler); }
    void setNewConnectionHandler(NewConnectionHandler handler) override { m_onConnection = std::move(handler); }
    void start() override {}
    std::optional<quint16> port() const override { return 9473; }

    // What the network would report after start().
    void becomeReady() { m_onState(State::Ready, QString()); }
    void accept(std::shared_ptr<CompanionConnection> connection) { m_onConnection(std::move(connection)); }

private:
    StateUpdateHandler m_onState;
    NewConnectionHandler m_onConnection;
};
