#include "App/InterfaceLanguage.h"

#include <QQmlEngine>

InterfaceLanguage::InterfaceLanguage(QQmlEngine &engine, QObject *parent) : QObject(parent), m_engine(&engine) {}

void InterfaceLanguage::setLanguage(const QString &language)
{
    m_translator.setLanguage(language);
    if (m_engine)
        m_engine->retranslate();
}
