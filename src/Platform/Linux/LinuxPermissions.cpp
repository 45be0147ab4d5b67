#include "Platform/Linux/LinuxPermissions.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop.h>

namespace {

Q_LOGGING_CATEGORY(lcPermissions, "com.pallwyn.app.Permissions")

enum class ServerAnswer { accepted, accessDenied, unreachable };

// Connects to the audio server once (PULSE_SERVER and XDG_RUNTIME_DIR are honoured by libpulse)
// and reports whether it let this client in.
ServerAnswer probeAudioServer()
{
    pa_mainloop *mainloop = pa_mainloop_new();
    if (!mainloop)
        return ServerAnswer::unreachable;
    pa_context *context = pa_context_new(pa_mainloop_get_api(mainloop), "Pallwyn permission check");
    ServerAnswer answer = ServerAnswer::unreachable;
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                answer = ServerAnswer::accepted;
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(state))
                break;
            if (pa_mainloop_prepare(mainloop, 100 * 1000) < 0 || pa_mainloop_poll(mainloop) < 0
                || pa_mainloop_dispatch(mainloop) < 0)
                break;
        }
    }
    if (context) {
        int error = pa_context_errno(context);
        if (answer != ServerAnswer::accepted && error == PA_ERR_ACCESS)
            answer = ServerAnswer::accessDenied;
        if (answer != ServerAnswer::accepted)
            qCInfo(lcPermissions, "Audio server check: %s", pa_strerror(error));
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_free(mainloop);
    return answer;
}

} // namespace

MicrophoneAuthorization LinuxPermissions::microphoneAuthorization() const
{
    switch (probeAudioServer()) {
    case ServerAnswer::accepted: return MicrophoneAuthorization::authorized;
    case ServerAnswer::accessDenied: return MicrophoneAuthorization::denied;
    case ServerAnswer::unreachable: break;
    }
    // Without a server nobody has decided anything yet.
    return MicrophoneAuthorization::notDetermined;
}

bool LinuxPermissions::requestRecordPermission()
{
    // Only an explicit refusal by the server counts as denied; an unreachable server is a failure
    // of the recorder, which reports it itself when it starts.
    return probeAudioServer() != ServerAnswer::accessDenied;
}

SpeechRecognitionAuthorization LinuxPermissions::speechRecognitionAuthorization() const
{
    return SpeechRecognitionAuthorization::restricted;
}

SpeechRecognitionAuthorization LinuxPermissions::requestSpeechRecognitionAuthorization()
{
    return SpeechRecognitionAuthorization::restricted;
}
