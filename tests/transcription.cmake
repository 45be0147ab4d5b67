# Speech engine, microphone recorder and transcription service.
pallwyn_add_test(test_pocketsphinx_engine
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/Platform/PocketSphinxEngineTest.cpp
    LIBS pallwyn_platform LABELS integration TIMEOUT 120)
pallwyn_add_test(test_transcription_filters
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/Services/TranscriptionFiltersTest.cpp)
pallwyn_add_test(test_transcription_pass
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/Services/TranscriptionPassTest.cpp)
pallwyn_add_test(test_transcription_service
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/Services/TranscriptionServiceTest.cpp)
pallwyn_add_test(test_transcription_loop
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/Services/TranscriptionLoopTest.cpp)
pallwyn_add_test(test_mic_recorder
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/Platform/MicRecorderTest.cpp)
