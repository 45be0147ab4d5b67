#pragma once

#include <QObject>
#include <QString>
#include <QTranslator>
#include <memory>

// The table of interface labels in use: the translator of one interface language ("en" or
// "zh-Hans"), built into the application from its translation files, installed in the
// application, so that every label looked up afterwards (context "L", by its English wording)
// comes from that table. A label the table lacks, or a language without a table, shows as its
// English wording. Qt's own table of the language, when installed, comes with it, so that Qt's
// dialogs (the folder dialog) speak the language too.
//
// Installing or removing a translator makes Qt send QEvent::LanguageChange to the application at
// once; LanguageChangeWatcher hands that to whoever shows looked-up texts.
//
// Thread: the main thread.
class InterfaceTranslator : public QObject
{
    Q_OBJECT

public:
    explicit InterfaceTranslator(QObject *parent = nullptr);
    ~InterfaceTranslator() override;

    QString language() const { return m_language; }
    // Installs the table of language in place of the one in use; false when there is none, and
    // the labels then show in English.
    bool setLanguage(const QString &language);

    // The resource holding the table of language: ":/i18n/pallwyn_<code>.qm", with "_" for "-".
    static QString tablePath(const QString &language);

private:
    QString m_language;
    std::unique_ptr<QTranslator> m_translator;
    // Qt's own table for the language, for the words of Qt's dialogs.
    std::unique_ptr<QTranslator> m_qtTranslator;
};
