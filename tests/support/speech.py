"""Speech for the tests that drive the real program, made at test time (nothing recorded is
committed): espeak-ng speaks a text slowly and sox turns it into 16 kHz mono 16-bit; or the read
sentences of Debian's pocketsphinx-testdata are joined with pauses, real speech that the recogniser
follows well.
"""

import os
import re
import subprocess

RECORDINGS = "/usr/share/pocketsphinx/test/data/librivox"
RECORDING_NAMES = ("0870", "0880", "0890", "0920", "0930")


def synthesize(text, folder, name, words_per_minute=120, trailing_silence=0.0):
    """A WAV file of text spoken by espeak-ng; its path."""
    spoken = os.path.join(folder, name + ".espeak.wav")
    path = os.path.join(folder, name)
    subprocess.run(["espeak-ng", "-s", str(words_per_minute), "-w", spoken, text], check=True, capture_output=True)
    subprocess.run(["sox", spoken, "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer", path,
                    "pad", "0", str(trailing_silence)], check=True, capture_output=True)
    os.remove(spoken)
    return path


def recordings(folder, first=0, count=len(RECORDING_NAMES), pause=0.8, trailing_silence=3.0, name="recordings.wav"):
    """The read sentences first .. first+count-1 joined with pause seconds between them; (path, the
    sentences said, in order)."""
    names = RECORDING_NAMES[first:first + count]
    silence = os.path.join(folder, "pause.wav")
    subprocess.run(["sox", "-n", "-r", "16000", "-c", "1", "-b", "16", silence, "trim", "0", str(pause)],
                   check=True, capture_output=True)
    arguments = []
    for index, recording in enumerate(names):
        arguments.append(os.path.join(RECORDINGS, f"sense_and_sensibility_01_austen_64kb-{recording}.wav"))
        if index < len(names) - 1:
            arguments.append(silence)
    path = os.path.join(folder, name)
    subprocess.run(["sox", *arguments, "-b", "16", "-e", "signed-integer", path, "pad", "0", str(trailing_silence)],
                   check=True, capture_output=True)
    with open(os.path.join(RECORDINGS, "transcription"), encoding="utf-8") as transcription:
        lines = transcription.read().splitlines()
    said = [re.sub(r"<s>|</s>|\([^)]*\)", "", line).strip() for line in lines]
    return path, tuple(said[first:first + count])


# Words that carry no content of their own: a recogniser that hears only these has not followed
# what was said, so they do not count. The C++ tests read the same list (SpeechSamples.h).
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "function_words.txt"), encoding="utf-8") as listed:
    FUNCTION_WORDS = frozenset(listed.read().split())
# The recogniser's own spelling of a word said.
SPELLINGS = {"mr": "mister"}
# Of each sentence said, the share of its content words that must be heard where a test is about
# where speech goes, not how well it is recognised (the machine may be busy with other tests): two
# words at least of each of the read sentences, which the recogniser hears only in part ("ill
# disposed" comes out as "illness those").
CONTENT_HEARD = 0.4


def plain_words(text):
    return [SPELLINGS.get(word, word) for word in re.findall(r"[a-z0-9']+", text.lower())]


def content_words(text):
    """The words of a text that carry its content, in order."""
    return [word for word in plain_words(text) if word not in FUNCTION_WORDS]


def sentences_not_heard(said, heard, share=CONTENT_HEARD):
    """The sentences said of whose content words fewer than `share` are among the words heard, each
    as (sentence, the content words missed); empty when every sentence was heard."""
    found = set(plain_words(heard))
    missed = []
    for sentence in said:
        words = content_words(sentence)
        absent = [word for word in words if word not in found]
        if len(words) - len(absent) < share * len(words):
            missed.append((sentence, absent))
    return missed


def repeated_stretches(text, length=4):
    """The runs of `length` words that a text holds more than once: speech recorded twice, where the
    sentences said repeat no such run."""
    words = plain_words(text)
    seen, repeated = set(), set()
    for start in range(len(words) - length + 1):
        stretch = tuple(words[start:start + length])
        (repeated if stretch in seen else seen).add(stretch)
    return sorted(" ".join(stretch) for stretch in repeated)
