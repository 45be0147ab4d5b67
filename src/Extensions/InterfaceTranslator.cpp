#include "Extensions/InterfaceTranslator.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

InterfaceTranslator::InterfaceTranslator(QObject *parent) : QObject(parent) {}

namespace {

// Puts next in place of current: the new table goes in before the old one comes out, so no
// look-up in between falls back to English. A table that did not load leaves none.
void replace(std::unique_ptr<QTranslator> &current, std::unique_ptr<QTranslator> next, bool loaded)
{
    if (loaded)
        QCoreApplication::installTranslator(next.get());
    if (current)
        QCoreApplication::removeTranslator(current.get());
    current = loaded ? std::move(next) : nullptr;
}

} // namespace

InterfaceTranslator::~InterfaceTranslator()
{
    // After the application has gone there is nothing to remove them from.
    if (!QCoreApplication::instance())
        return;
    for (QTranslator *translator : {m_translator.get(), m_qtTranslator.get()})
        if (translator)
            QCoreApplication::removeTranslator(translator);
}

bool InterfaceTranslator::setLanguage(const QString &language)
{
    auto next = std::make_unique<QTranslator>();
    const bool loaded = next->load(tablePath(language));
    replace(m_translator, std::move(next), loaded);

    // Qt's own words (the folder dialog's buttons and labels) from Qt's tables, where installed.
    auto qtNext = std::make_unique<QTranslator>();
    const bool qtLoaded = language != QLatin1String("en")
                          && qtNext->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                                          QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    replace(m_qtTranslator, std::move(qtNext), qtLoaded);

    m_language = language;
    return loaded;
}

QString InterfaceTranslator::tablePath(const QString &language)
{
    QString code = language;
    code.replace(QLatin1Char('-'), QLatin1Char('_'));
    return QStringLiteral(":/i18n/pallwyn_") + code + QStringLiteral(".qm");
}
