#pragma once

#include "Platform/SystemSpeech.h"

// Linux has no system speech analyzer: the microphone always goes through the speech engine.
// Every operation answers as a system without the analyzer would.
class LinuxSystemSpeech : public SystemSpeech
{
public:
    bool isAvailable() const override;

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
};
