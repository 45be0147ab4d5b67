#pragma once

#include <QObject>
#include <functional>

// Calls back each time the application's translators change (QEvent::LanguageChange, which Qt
// sends to the application as a translator is installed or removed): the moment to look labels
// up again. Views' bindings that look labels up in QML are refreshed by the engine's
// retranslate(); texts that C++ looks up announce their change through this.
//
// Thread: made and used on the main thread; the callback runs there, inside the install.
class LanguageChangeWatcher : public QObject
{
    Q_OBJECT

public:
    explicit LanguageChangeWatcher(std::function<void()> changed, QObject *parent = nullptr);
    ~LanguageChangeWatcher() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_changed;
};
