#pragma once

#include "Platform/PocketSphinx/PocketSphinxModel.h"
#include "Platform/SpeechEngine.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

struct ps_decoder_s;
struct ps_seg_s;

// One pocketsphinx decoder with its model. It decodes a stretch of audio on its own, or keeps the
// utterance of a stream open from one decode to the next, so that each decode of a growing
// buffer searches only the audio that arrived since the last one. Not thread-safe: one caller at
// a time.
class PocketSphinxDecoder
{
public:
    // A word as the decoder heard it; fillers and silences are left out.
    struct Word {
        QString spelling; // without a pronunciation marker
        double start = 0; // seconds from the first sample that the caller passed
        double end = 0;
        double probability = 0; // 0 to 1
    };

    // Loads the model; throws Error when it cannot.
    explicit PocketSphinxDecoder(const PocketSphinxModel &model);
    ~PocketSphinxDecoder();
    PocketSphinxDecoder(const PocketSphinxDecoder &) = delete;
    PocketSphinxDecoder &operator=(const PocketSphinxDecoder &) = delete;

    // Decodes samples[from..] as one utterance, from the model's own cepstral mean, so that the
    // result does not depend on earlier decodes. The probabilities are word posteriors.
    std::vector<Word> decodeAlone(const std::vector<float> &samples, size_t from);

    // Decodes samples[from..] of a stream, samples[0] lying at position.firstSample. When the
    // open utterance is this stream's, began at or before `from` (not longer than carriedSeconds
    // before it) and has heard audio that these samples continue, only the samples it has not
    // heard are searched; otherwise a new utterance begins at `from`, with the running cepstral
    // mean that the stream's last utterance left (the model's at a stream's first). Words from the utterance's
    // start on are reported, so words before `from` may come back. pocketsphinx gives posteriors
    // only once an utterance ends, so the probability of a word of an open utterance is its
    // acoustic fit instead: how close, frame by frame, its states score to the best-scoring state
    // (1 when they are the best), on the decoder's acoustic scale.
    std::vector<Word> decodeStream(const std::vector<float> &samples, size_t from, const StreamPosition &position);

    // Ends the open utterance, if any: the next stream decode starts afresh.
    void endStream();

    // How far back an open utterance may reach before the decode point: beyond this, a new
    // utterance begins, so that utterances, and the search's tables, stay short.
    static constexpr double carriedSeconds = 10.0;

private:
    struct OpenUtterance {
        uint64_t stream = 0;
        int64_t startSample = 0; // the stream's sample at the utterance's first frame
        int64_t heardTo = 0;     // the stream's samples before this one have been searched
        std::vector<float> tail; // the last samples searched, to recognise a continuation
    };

    struct StreamMean {
        uint64_t stream = 0;
        std::vector<float> mean;
    };

    bool continuesOpenUtterance(const std::vector<float> &samples, int64_t from, const StreamPosition &position) const;
    void startUtterance(std::optional<uint64_t> stream);
    std::vector<float> cepstralMean() const;
    void setCepstralMean(const std::vector<float> &mean);
    void search(const float *samples, size_t count);
    std::vector<Word> wordsOfFinishedUtterance(double offset);
    std::vector<Word> wordsSoFar(double offset);
    // The words of the decoder's best path, times shifted by offset, each with probability(segment, frames).
    std::vector<Word> bestPath(double offset, const std::function<double(ps_seg_s *, int)> &probability);

    ps_decoder_s *m_decoder = nullptr;
    std::optional<OpenUtterance> m_open;
    std::vector<float> m_modelMean;        // the cepstral mean the model starts from
    std::vector<StreamMean> m_streamMeans; // the newest streams' running means, oldest first
};
