# Speech engine, microphone recorder and transcription service.
pallwyn_add_test(test_pocketsphinx_engine
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/Platform/PocketSphinx/PocketSphinxEngineTest.cpp
    LIBS pallwyn_platform LABELS integration TIMEOUT 120)
pallwyn_add_test(test_transcription_filters
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/Services/Transcription/TranscriptionFiltersTest.cpp)
pallwyn_add_test(test_transcription_pass
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/Services/Transcription/TranscriptionPassTest.cpp)
pallwyn_add_test(test_transcription_service
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/Services/Transcription/TranscriptionServiceTest.cpp)
pallwyn_add_test(test_transcription_loop
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/Services/Transcription/TranscriptionLoopTest.cpp)
pallwyn_add_test(test_transcription_restart
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/Services/Transcription/TranscriptionRestartTest.cpp)
pallwyn_add_test(test_mic_recorder
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/Platform/MicRecorderTest.cpp)
pallwyn_add_test(test_transcription_integration
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/Services/Transcription/TranscriptionIntegrationTest.cpp
    LIBS pallwyn_platform LABELS integration TIMEOUT 240)
# Streaming figures on a recording, run by hand: build/default/tests/pallwyn-bench-stream FILE.wav,
# or over a long session with benchmarks/long-session.sh
add_executable(pallwyn-bench-stream ${PROJECT_SOURCE_DIR}/benchmarks/BenchStream.cpp)
target_link_libraries(pallwyn-bench-stream PRIVATE pallwyn_platform pallwyn_test_support)
pallwyn_add_test(test_linux_permissions
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/Platform/Linux/LinuxPermissionsTest.cpp
    LIBS pallwyn_platform LABELS integration TIMEOUT 60)
pallwyn_add_test(test_pulse_mic_recorder
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/Platform/Pulse/PulseMicRecorderTest.cpp
    LIBS pallwyn_platform LABELS integration TIMEOUT 60)
