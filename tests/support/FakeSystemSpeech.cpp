#include "support/FakeSystemSpeech.h"

namespace {

class FakeInstallationRequest : public AssetInstallationRequest
{
public:
    FakeInstallationRequest(std::optional<Error> error, std::atomic<int> &installations)
        : m_error(std::move(error)), m_installations(installations)
    {
    }
    void downloadAndInstall() override
    {
        if (m_error)
            throw *m_error;
        ++m_installations;
    }

private:
    std::optional<Error> m_error;
    std::atomic<int> &m_installations;
};

} // namespace

void FakeSystemSpeech::record(const QString &call) const
{
    std::lock_guard lock(m_mutex);
    m_calls << call;
}

std::optional<QString> FakeSystemSpeech::supportedLocale(const QString &equivalentTo) const
{
    record("supportedLocale " + equivalentTo);
    if (!supportedLocales.contains(equivalentTo))
        return std::nullopt;
    return supportedLocales.value(equivalentTo);
}

std::shared_ptr<SpeechTranscriber> FakeSystemSpeech::makeTranscriber(const QString &locale,
                                                                             SpeechTranscriber::Preset)
{
    record("makeTranscriber " + locale);
    auto transcriber = std::make_shared<FakeSpeechTranscriber>(locale);
    std::lock_guard lock(m_mutex);
    m_transcriber = transcriber;
    return transcriber;
}

bool FakeSystemSpeech::reserve(const QString &locale)
{
    record("reserve " + locale);
    if (reserveError)
        throw *reserveError;
    return reserveAnswer;
}

void FakeSystemSpeech::release(const QString &reservedLocale)
{
    record("release " + reservedLocale);
    std::lock_guard lock(m_mutex);
    m_released << reservedLocale;
}

SystemSpeech::AssetStatus FakeSystemSpeech::status(const SpeechModules &)
{
    record("status");
    return assetStatus;
}

std::unique_ptr<AssetInstallationRequest> FakeSystemSpeech::assetInstallationRequest(const SpeechModules &)
{
    record("assetInstallationRequest");
    if (!offerInstallationRequest)
        return nullptr;
    return std::make_unique<FakeInstallationRequest>(installationError, installations);
}

std::optional<PcmFormat> FakeSystemSpeech::bestAvailableAudioFormat(const SpeechModules &,
                                                                           const PcmFormat &)
{
    record("bestAvailableAudioFormat");
    return bestFormat;
}

std::shared_ptr<SpeechAnalyzer> FakeSystemSpeech::makeAnalyzer(const SpeechModules &, SpeechAnalyzer::Options)
{
    record("makeAnalyzer");
    std::lock_guard lock(m_mutex);
    m_analyzer = nextAnalyzer;
    return m_analyzer;
}

std::shared_ptr<FakeSpeechTranscriber> FakeSystemSpeech::transcriber() const
{
    std::lock_guard lock(m_mutex);
    return m_transcriber;
}

std::shared_ptr<FakeSpeechAnalyzer> FakeSystemSpeech::analyzer() const
{
    std::lock_guard lock(m_mutex);
    return m_analyzer;
}

QStringList FakeSystemSpeech::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

QStringList FakeSystemSpeech::released() const
{
    std::lock_guard lock(m_mutex);
    return m_released;
}
