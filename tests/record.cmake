# The session record: event model and its coding, storage helpers, the store, Markdown, de-duplication.
pallwyn_add_test(test_record_models SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Models/SessionEventCodingTest.cpp)
pallwyn_add_test(test_record_dedup SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Services/TranscriptionDedupTest.cpp)
pallwyn_add_test(test_record_storage SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Extensions/StorageTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Extensions/DateFormattersTest.cpp)
pallwyn_add_test(test_record_store SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Services/SessionStoreTest.cpp)
pallwyn_add_test(test_record_watcher SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Services/SessionStoreWatcherTest.cpp)
