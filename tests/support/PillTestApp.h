#pragma once

#include "Models/AppState.h"

#include <QObject>
#include <QSemaphore>
#include <memory>

class AppStateHarness;

// The application state on fakes, driven from a QML test or a preview the way the application's
// own services would drive it: a model that loads when told, speech that arrives, unconfirmed text,
// notes from an outside agent, a phone that pairs, a screenshot that lands. Main thread only.
class PillTestApp : public QObject
{
    Q_OBJECT
    Q_PROPERTY(AppState *appState READ appState NOTIFY appStateChanged)

public:
    explicit PillTestApp(QObject *parent = nullptr);
    ~PillTestApp() override;

    AppState *appState() const;

    // A fresh state over the given stored settings (e.g. {"layoutMode": "vertical"}); onboarding
    // done unless the settings say otherwise. installedApps: the bundle identifiers found installed.
    Q_INVOKABLE void reset(const QVariantMap &settings = {}, const QStringList &installedApps = {});
    // A model load that stays under way until finishModelLoad().
    Q_INVOKABLE void beginModelLoad();
    Q_INVOKABLE void finishModelLoad();
    Q_INVOKABLE void loadModel();
    Q_INVOKABLE void startSession();
    Q_INVOKABLE void resume();
    // A confirmed segment of the microphone, in the log when this returns.
    Q_INVOKABLE void speak(const QString &text);
    // A confirmed segment of the computer's own audio, in the log when this returns.
    Q_INVOKABLE void hear(const QString &text);
    Q_INVOKABLE void setPartial(bool fromDevice, const QString &text);
    // A microphone plugged in ahead of the listed ones (the desk microphone and the headset); the
    // device manager lists it when this returns.
    Q_INVOKABLE void plugInMicrophone(int id, const QString &name);
    Q_INVOKABLE void agentNote(const QString &text, const QString &agent);
    Q_INVOKABLE void photoAnnounced(const QString &filename);
    // The phone's photo saved under ref.
    Q_INVOKABLE void photoDelivered(const QString &ref);
    // Takes a screenshot and lets the screen answer with an image.
    Q_INVOKABLE void screenshot();
    Q_INVOKABLE void pairingPending();
    Q_INVOKABLE void companionActive();
    Q_INVOKABLE void failStreaming(const QString &message);
    // Moves the state's clock on (the elapsed time, the check mark's 1.5 s).
    Q_INVOKABLE void advance(int milliseconds);
    // Makes topic folders under the storage root's "sessions" folder.
    Q_INVOKABLE void makeTopics(const QStringList &names);
    Q_INVOKABLE QString storageRoot() const;
    // The folders the state and the views asked the desktop to open, in order.
    Q_INVOKABLE QStringList openedFolders() const;
    // A URL a view handed to the desktop.
    void urlOpened(const QUrl &url);
    Q_INVOKABLE int eventCount() const;
    // The texts of the typed notes in the session's log, in order.
    Q_INVOKABLE QStringList notesInTheLog() const;
    // The open session's folder and its data folder ("" without a session).
    Q_INVOKABLE QString sessionFolder() const;
    Q_INVOKABLE QString sessionDataFolder() const;
    // The folders that terminals were started in (the coding agent's launches), in order.
    Q_INVOKABLE QStringList terminalFolders() const;
    // A setting as stored (undefined when none is).
    Q_INVOKABLE QVariant storedSetting(const QString &key) const;

signals:
    void appStateChanged();

private:
    void appendEvent(const SessionEvent &event);

    std::unique_ptr<AppStateHarness> m_harness;
    std::shared_ptr<QSemaphore> m_modelGate;
    QStringList m_openedByViews;
};
