# Companion server: unit and integration tests, the test host and the benchmark.

add_executable(pallwyn-companion-host ${CMAKE_CURRENT_LIST_DIR}/hosts/CompanionHost.cpp)
target_link_libraries(pallwyn-companion-host PRIVATE pallwyn_platform)
