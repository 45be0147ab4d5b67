#pragma once

#include "Models/Pill/PillSize.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class AppState;

// Stands in for the pill's pages until they arrive: names the page that the application state
// calls for, in their order of precedence (onboarding, settings, export, the end-of-session sheet,
// the expanded and the collapsed recording pill, the idle pill), and reports the size class of the
// page on show whenever it changes. The state's flags change one at a time, so the page is read one
// event-loop turn after a change. Main thread only.
class StandInRootPage : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(QString page READ page NOTIFY pageChanged)

public:
    explicit StandInRootPage(QObject *parent = nullptr);

    QObject *appState() const;
    void setAppState(QObject *state);
    QString page() const { return m_page; }

signals:
    void appStateChanged();
    void pageChanged();
    // The size class of the page on show: a PillContentView::PillSize.
    void sizeReported(int size);

private:
    void scheduleSettle();
    void settle();

    QPointer<AppState> m_state;
    QString m_page;
    std::optional<PillContentView::PillSize> m_reported;
    bool m_settlePending = false;
};
