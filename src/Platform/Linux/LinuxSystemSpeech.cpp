#include "Platform/Linux/LinuxSystemSpeech.h"

#include "Extensions/Error.h"

namespace {

Error unavailable()
{
    return Error(QStringLiteral("com.pallwyn.app.SystemSpeech"), -1,
                 QStringLiteral("This system has no speech analyzer."));
}

} // namespace

bool LinuxSystemSpeech::isAvailable() const
{
    return false;
}

std::optional<QString> LinuxSystemSpeech::supportedLocale(const QString &) const
{
    return std::nullopt;
}

std::shared_ptr<SpeechTranscriber> LinuxSystemSpeech::makeTranscriber(const QString &, SpeechTranscriber::Preset)
{
    throw unavailable();
}

bool LinuxSystemSpeech::reserve(const QString &)
{
    throw unavailable();
}

void LinuxSystemSpeech::release(const QString &) {}

SystemSpeech::AssetStatus LinuxSystemSpeech::status(const SpeechModules &)
{
    return AssetStatus::unsupported;
}

std::unique_ptr<AssetInstallationRequest> LinuxSystemSpeech::assetInstallationRequest(const SpeechModules &)
{
    return nullptr;
}

std::optional<PcmFormat> LinuxSystemSpeech::bestAvailableAudioFormat(const SpeechModules &, const PcmFormat &)
{
    return std::nullopt;
}

std::shared_ptr<SpeechAnalyzer> LinuxSystemSpeech::makeAnalyzer(const SpeechModules &, SpeechAnalyzer::Options)
{
    throw unavailable();
}
