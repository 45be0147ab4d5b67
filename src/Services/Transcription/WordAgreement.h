#pragma once

#include "Platform/SpeechEngine.h"

#include <vector>

// How the words of two passes over the same audio agree.

// The longest common prefix of two word lists, pairing words position by position and stopping
// at the first pair whose texts differ when case, punctuation and spacing are ignored. The result
// holds the words as they stand in `second`, with its times and probabilities.
std::vector<WordTiming> longestCommonPrefix(const std::vector<WordTiming> &first,
                                            const std::vector<WordTiming> &second);

// `second` without its longest common prefix with `first`.
std::vector<WordTiming> longestDifferentSuffix(const std::vector<WordTiming> &first,
                                               const std::vector<WordTiming> &second);
