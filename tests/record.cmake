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
pallwyn_add_test(test_record_outside_writer LABELS integration SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Services/SessionStoreOutsideWriterTest.cpp)
pallwyn_add_test(test_record_transcript SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Services/MarkdownGeneratorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Services/EventTransformsTest.cpp)

# Figures of the session record, run by hand: build/default/tests/pallwyn-bench-log
add_executable(pallwyn-bench-log ${PROJECT_SOURCE_DIR}/benchmarks/BenchLog.cpp)
target_link_libraries(pallwyn-bench-log PRIVATE pallwyn_core)
