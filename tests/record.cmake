# The session record: event model and its coding, storage helpers, the store, Markdown, de-duplication.
pallwyn_add_test(test_record_models SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Models/SessionEventCodingTest.cpp)
pallwyn_add_test(test_record_dedup SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Services/TranscriptionDedupTest.cpp)
