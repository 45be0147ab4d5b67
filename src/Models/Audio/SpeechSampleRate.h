#pragma once

// The rate, in samples per second, of every stream the recogniser hears: the microphone
// recorder's, the system audio after conversion and the system speech path's capture format,
// all mono.
inline constexpr int speechSampleRate = 16000;
