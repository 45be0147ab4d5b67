pallwyn_add_test(test_foundation SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Extensions/ErrorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Extensions/MainThreadTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Models/AudioSourceTest.cpp)
# Checked writes of the files that matter.
pallwyn_add_test(test_foundation_durable_file SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Extensions/DurableFileTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Extensions/DurableFileCreationTest.cpp)
