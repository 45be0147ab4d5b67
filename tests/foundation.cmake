pallwyn_add_test(test_foundation SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Extensions/ErrorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Extensions/MainThreadTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Models/AudioSourceTest.cpp)
