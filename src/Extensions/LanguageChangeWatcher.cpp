#include "Extensions/LanguageChangeWatcher.h"

#include <QCoreApplication>
#include <QEvent>

LanguageChangeWatcher::LanguageChangeWatcher(std::function<void()> changed, QObject *parent)
    : QObject(parent), m_changed(std::move(changed))
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
}

LanguageChangeWatcher::~LanguageChangeWatcher()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

bool LanguageChangeWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::LanguageChange && watched == QCoreApplication::instance() && m_changed)
        m_changed();
    return false;
}
