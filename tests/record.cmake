# The session record: event model and its coding, storage helpers, the store, Markdown, de-duplication.
pallwyn_add_test(test_record_models SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Models/SessionEventCodingTest.cpp)
pallwyn_add_test(test_record_dedup SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Services/Session/TranscriptionDedupTest.cpp)
pallwyn_add_test(test_record_storage SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Extensions/StorageTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Extensions/DateFormattersTest.cpp)
pallwyn_add_test(test_record_store SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Services/Session/SessionStoreTest.cpp)
pallwyn_add_test(test_record_watcher SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Services/Session/SessionStoreWatcherTest.cpp)
pallwyn_add_test(test_record_outside_writer LABELS integration SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Services/Session/SessionStoreOutsideWriterTest.cpp)
pallwyn_add_test(test_record_read_position SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Services/Session/SessionStoreReadPositionTest.cpp)
pallwyn_add_test(test_record_edited_far_up SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Services/Session/SessionStoreEditedFarUpTest.cpp)
pallwyn_add_test(test_record_replaced_log SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Services/Session/SessionStoreReplacedLogTest.cpp)
pallwyn_add_test(test_record_every_line SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Services/Session/SessionStoreEveryLineTest.cpp)
pallwyn_add_test(test_record_log_path SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Services/Session/SessionStoreLogPathTest.cpp)
# The log on a small file system that fills up (a tmpfs in a private mount namespace).
pallwyn_add_test(test_record_full_disk SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Services/Session/SessionStoreFullDiskTest.cpp)
pallwyn_add_test(test_record_transcript SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Services/Session/MarkdownGeneratorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Services/Session/EventTransformsTest.cpp)

# Figures of the session record, run by hand: build/default/tests/pallwyn-bench-log
add_executable(pallwyn-bench-log ${PROJECT_SOURCE_DIR}/benchmarks/BenchLog.cpp)
target_link_libraries(pallwyn-bench-log PRIVATE pallwyn_core)
