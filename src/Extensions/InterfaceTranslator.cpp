#include "Extensions/InterfaceTranslator.h"

#include <QCoreApplication>

InterfaceTranslator::InterfaceTranslator(QObject *parent) : QObject(parent) {}

InterfaceTranslator::~InterfaceTranslator()
{
    // After the application has gone there is nothing to remove it from.
    if (m_translator && QCoreApplication::instance())
        QCoreApplication::removeTranslator(m_translator.get());
}

bool InterfaceTranslator::setLanguage(const QString &language)
{
    auto next = std::make_unique<QTranslator>();
    const bool loaded = next->load(tablePath(language));
    // The new table goes in before the old one comes out, so no look-up in between falls back to
    // English.
    if (loaded)
        QCoreApplication::installTranslator(next.get());
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator.get());
    m_translator = loaded ? std::move(next) : nullptr;
    m_language = language;
    return loaded;
}

QString InterfaceTranslator::tablePath(const QString &language)
{
    QString code = language;
    code.replace(QLatin1Char('-'), QLatin1Char('_'));
    return QStringLiteral(":/i18n/pallwyn_") + code + QStringLiteral(".qm");
}
