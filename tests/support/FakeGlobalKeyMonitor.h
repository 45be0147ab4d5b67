#pragma once

#include "Platform/GlobalKeyMonitor.h"

#include <memory>

// Global shortcuts that the test presses. The monitor belongs to its user; the test keeps its
// `keys`, which outlive it: press() calls the handler as a grabbed key would, while it runs.
class FakeGlobalKeyMonitor : public GlobalKeyMonitor
{
public:
    struct Keys
    {
        bool available = true;
        QStringList grabbed;
        QList<Shortcut> shortcuts;
        KeyEvent::Modifiers modifiers;
        int starts = 0;
        int stops = 0;
        Handler handler;

        bool isRunning() const { return handler != nullptr; }
        void press(const KeyEvent &event)
        {
            if (handler)
                handler(event);
        }
    };

    explicit FakeGlobalKeyMonitor(std::shared_ptr<Keys> keys) : m_keys(std::move(keys)) {}
    ~FakeGlobalKeyMonitor() override { stop(); }

    bool start(const QList<Shortcut> &shortcuts, KeyEvent::Modifiers modifiers, Handler handler) override
    {
        ++m_keys->starts;
        if (!m_keys->available)
            return false;
        m_keys->shortcuts = shortcuts;
        m_keys->grabbed.clear();
        for (const Shortcut &shortcut : shortcuts)
            m_keys->grabbed.append(shortcut.key);
        m_keys->modifiers = modifiers;
        m_keys->handler = std::move(handler);
        return true;
    }
    void stop() override
    {
        if (m_keys->handler)
            ++m_keys->stops;
        m_keys->handler = nullptr;
    }

private:
    std::shared_ptr<Keys> m_keys;
};
