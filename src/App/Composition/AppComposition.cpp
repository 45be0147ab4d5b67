#include "App/Composition/AppComposition.h"

#include "App/Composition/LinuxMicSpeechTranscriberFactory.h"
#include "Platform/Avahi/AvahiServiceAdvertiser.h"
#include "Platform/ImageDecoding/DecodingImageValidator.h"
#include "Platform/Linux/LinuxAppRegistry.h"
#include "Platform/Linux/LinuxBootClock.h"
#include "Platform/Linux/LinuxPermissions.h"
#include "Platform/Linux/LinuxProcessRunner.h"
#include "Platform/Linux/LinuxSystemSpeech.h"
#include "Platform/PocketSphinx/PocketSphinxEngine.h"
#include "Platform/Posix/PosixCompanionListener.h"
#include "Platform/Pulse/PulseAudioSystem.h"
#include "Platform/Pulse/PulseMicRecorder.h"
#include "Platform/Qt/DesktopUrlOpener.h"

std::unique_ptr<AppState> makeAppState(AppStateSetup setup, QObject *parent)
{
    auto audioSystem = std::make_shared<PulseAudioSystem>();
    auto systemSpeech = std::make_shared<LinuxSystemSpeech>();

    AppState::Environment environment;
    environment.speechEngineFactory = std::make_shared<PocketSphinxEngineFactory>(
        [audioSystem] { return std::make_unique<PulseMicRecorder>(audioSystem); });
    environment.permissions = std::make_shared<LinuxPermissions>();
    environment.systemSpeech = systemSpeech;
    environment.micSpeechTranscriberFactory = makeLinuxMicSpeechTranscriberFactory(systemSpeech);
    environment.audioSystem = audioSystem;

    environment.companion.makeListener = PosixCompanionListener::factory(setup.companionAddress);
    if (setup.advertiseCompanion)
        environment.companion.makeAdvertiser = AvahiServiceAdvertiser::factory();
    environment.companion.imageValidator = std::make_shared<DecodingImageValidator>();
    environment.companion.port = setup.companionPort;
    // The pairing and presence windows and the session's elapsed time go on counting while the
    // computer sleeps.
    environment.companion.clock = &LinuxBootClock::shared();
    environment.sessionClock = &LinuxBootClock::shared();

    environment.screenCapturer = std::move(setup.screenCapturer);
    environment.pasteboard = std::move(setup.pasteboard);
    environment.processRunner = std::make_shared<LinuxProcessRunner>();
    environment.appRegistry = std::make_shared<LinuxAppRegistry>();
    environment.urlOpener = std::make_shared<DesktopUrlOpener>();
    return std::make_unique<AppState>(std::move(environment), parent);
}
