# Companion server: unit and integration tests, the test host and the benchmark.

add_executable(pallwyn-companion-host ${CMAKE_CURRENT_LIST_DIR}/hosts/CompanionHost.cpp)
target_link_libraries(pallwyn-companion-host PRIVATE pallwyn_platform)
target_include_directories(pallwyn-companion-host PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# Tests with real clients (curl, raw sockets) against the host on 127.0.0.1.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
function(pallwyn_add_companion_script_test name script)
    add_test(NAME ${name} COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/${script})
    set_tests_properties(${name} PROPERTIES LABELS integration TIMEOUT 180
        ENVIRONMENT "PALLWYN_COMPANION_HOST=$<TARGET_FILE:pallwyn-companion-host>")
endfunction()
pallwyn_add_companion_script_test(companion_routes Services/Companion/companion_routes_test.py)
pallwyn_add_companion_script_test(companion_framing Services/Companion/companion_framing_test.py)

# The test makes its images with QtGui and libheif, which the backend keeps to itself.
pkg_check_modules(TEST_HEIF REQUIRED IMPORTED_TARGET libheif)
pallwyn_add_test(test_companion_image SOURCES ${CMAKE_CURRENT_LIST_DIR}/Platform/ImageDecoding/DecodingImageValidatorTest.cpp
    LIBS pallwyn_platform Qt6::Gui PkgConfig::TEST_HEIF LABELS unit)
pallwyn_add_test(test_companion_deadline SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Services/Companion/CompanionServerDeadlineTest.cpp)
pallwyn_add_test(test_companion_throttle SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Services/Companion/CompanionServerThrottleTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Services/Companion/CompanionServerThrottlePhoneTest.cpp)
pallwyn_add_test(test_companion_server SOURCES ${CMAKE_CURRENT_LIST_DIR}/Services/Companion/CompanionServerTest.cpp
    LIBS pallwyn_platform LABELS integration)
# The paired phone through the lock-outs, from IPv6 addresses of a private network namespace.
pallwyn_add_test(test_companion_paired_phone SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Services/Companion/CompanionServerPairedPhoneTest.cpp
    LIBS pallwyn_platform LABELS integration)
pallwyn_add_companion_script_test(companion_advertisement Platform/Avahi/service_advertiser_test.py)

# Benchmark (built with the tests, not run by CTest): prints its figures.
add_executable(pallwyn-companion-bench ${PROJECT_SOURCE_DIR}/benchmarks/CompanionBenchmark.cpp)
target_link_libraries(pallwyn-companion-bench PRIVATE pallwyn_platform Qt6::Gui)
