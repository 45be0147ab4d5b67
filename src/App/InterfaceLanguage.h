#pragma once

#include "Extensions/InterfaceTranslator.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QQmlEngine;

// The interface language of the views: installs the label table of a language and has the engine
// look up again, at once, every label that the shown pages took from the table. Texts that C++
// looks up follow through QEvent::LanguageChange (LanguageChangeWatcher).
//
// The composition connects the application state's language change to setLanguage() before the
// views load, so that the table is installed before anything else hears of the change.
//
// Thread: the main thread.
class InterfaceLanguage : public QObject
{
    Q_OBJECT

public:
    explicit InterfaceLanguage(QQmlEngine &engine, QObject *parent = nullptr);

    QString language() const { return m_translator.language(); }

public slots:
    void setLanguage(const QString &language);

private:
    QPointer<QQmlEngine> m_engine;
    InterfaceTranslator m_translator;
};
