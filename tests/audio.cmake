# Audio devices and system audio: the sample path and device logic on fakes, the PulseAudio layer
# against a private server (scripts/services/pulse-daemon.sh).
pallwyn_add_test(test_system_audio_capture SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Services/Audio/SystemAudioCaptureTest.cpp
    LIBS pallwyn_platform)

pallwyn_add_test(test_pulse_audio SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Platform/Pulse/PulseRecordStreamTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Platform/Pulse/PulseAudioSystemTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Platform/Pulse/PulseAbandonedReconnectTest.cpp
    LIBS pallwyn_platform LABELS integration TIMEOUT 180)

pallwyn_add_test(test_audio_device_manager SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Services/Audio/AudioDeviceManagerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Services/Audio/AudioServerMonitorTest.cpp)

pallwyn_add_test(test_system_audio_pulse SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Services/Audio/SystemAudioCapturePulseTest.cpp
    LIBS pallwyn_platform LABELS integration TIMEOUT 180)

# Benchmark of the system-audio capture (built with the tests, run by hand; prints its figures).
pkg_check_modules(PULSE_SIMPLE REQUIRED IMPORTED_TARGET libpulse-simple)
add_executable(system_audio_benchmark ${PROJECT_SOURCE_DIR}/benchmarks/system_audio_benchmark.cpp)
target_link_libraries(system_audio_benchmark PRIVATE pallwyn_platform pallwyn_test_support PkgConfig::PULSE_SIMPLE)
