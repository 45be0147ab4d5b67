#pragma once

#include "Platform/SystemSpeech.h"
#include "support/FakeSpeechAnalyzer.h"

#include <QMap>
#include <QStringList>
#include <atomic>
#include <mutex>

// A scripted system speech layer: availability, locales, assets and the analyzer's format are set
// by the test; it hands out one FakeSpeechTranscriber and one FakeSpeechAnalyzer and records the
// calls made on it.
class FakeSystemSpeech : public SystemSpeech
{
public:
    bool available = true;
    // Language code -> supported locale.
    QMap<QString, QString> supportedLocales{{"en", "en_US"}, {"zh", "zh_CN"}};
    bool reserveAnswer = true;
    std::optional<Error> reserveError;
    AssetStatus assetStatus = AssetStatus::installed;
    bool offerInstallationRequest = true;
    std::optional<Error> installationError;
    std::optional<PcmFormat> bestFormat; // none: the analyzer names no format

    bool isAvailable() const override { return available; }
    std::optional<QString> supportedLocale(const QString &equivalentTo) const override;
    std::shared_ptr<SpeechTranscriber> makeTranscriber(const QString &locale,
                                                       SpeechTranscriber::Preset preset) override;
    bool reserve(const QString &locale) override;
    void release(const QString &reservedLocale) override;
    AssetStatus status(const SpeechModules &modules) override;
    std::unique_ptr<AssetInstallationRequest> assetInstallationRequest(const SpeechModules &modules) override;
    std::optional<PcmFormat> bestAvailableAudioFormat(const SpeechModules &modules,
                                                      const PcmFormat &considering) override;
    std::shared_ptr<SpeechAnalyzer> makeAnalyzer(const SpeechModules &modules,
                                                 SpeechAnalyzer::Options options) override;

    // What was handed out (null before) and what was called.
    std::shared_ptr<FakeSpeechTranscriber> transcriber() const;
    std::shared_ptr<FakeSpeechAnalyzer> analyzer() const;
    QStringList calls() const;
    QStringList released() const;
    std::atomic<int> installations{0};
    // Set before makeAnalyzer is called, to script the analyzer (e.g. a preparation error).
    std::shared_ptr<FakeSpeechAnalyzer> nextAnalyzer = std::make_shared<FakeSpeechAnalyzer>();

private:
    void record(const QString &call) const;

    mutable std::mutex m_mutex;
    mutable QStringList m_calls;
    QStringList m_released;
    std::shared_ptr<FakeSpeechTranscriber> m_transcriber;
    std::shared_ptr<FakeSpeechAnalyzer> m_analyzer;
};
