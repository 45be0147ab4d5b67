#pragma once

#include "Models/AppState.h"

#include <QHostAddress>
#include <memory>

class Pasteboard;
class ScreenCapturer;

// What the application state is built with beyond this system's own backends: the screen grab and
// the clipboard belong to the desktop layer, which passes them in; the companion listener's address
// and port are the product's (every address, port 9473) unless a test asks for loopback.
struct AppStateSetup
{
    std::shared_ptr<ScreenCapturer> screenCapturer;
    std::shared_ptr<Pasteboard> pasteboard;
    QHostAddress companionAddress = QHostAddress::Any;
    quint16 companionPort = CompanionServer::kDefaultPort;
    bool advertiseCompanion = true;
};

// The application state on the Linux backends: the PulseAudio server for the microphones and the
// system audio, pocketsphinx for speech, the companion listener with its Avahi advertisement, the
// process, application and URL layers for the coding agent. Call on the main thread, once the
// QCoreApplication (or QGuiApplication) exists; the companion server is listening on return.
std::unique_ptr<AppState> makeAppState(AppStateSetup setup, QObject *parent = nullptr);
