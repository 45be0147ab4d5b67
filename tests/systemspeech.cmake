# System speech microphone transcriber: sample decoding, conversion, the transcriber and its capture.
pallwyn_add_test(test_systemspeech_capture SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Services/SystemSpeech/MicSampleDecodingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Services/SystemSpeech/AnalyzerBuffersTest.cpp
    LIBS pallwyn_platform)
pallwyn_add_test(test_systemspeech_transcriber SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Services/SystemSpeech/AppleSpeechMicTranscriberTest.cpp
    LIBS pallwyn_platform)
pallwyn_add_test(test_systemspeech_pulse SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Platform/Pulse/PulseMicrophoneCaptureTest.cpp
    LIBS pallwyn_platform LABELS integration TIMEOUT 180)
pallwyn_add_test(test_systemspeech_mic_backend SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Services/SystemSpeech/TranscriptionServiceMicBackendTest.cpp
    LIBS pallwyn_app)
