# The test harness itself: the service scripts, and the GUI test main on each platform.
pallwyn_add_test(test_service_scripts SOURCES ${CMAKE_CURRENT_LIST_DIR}/Harness/ServiceScriptTest.cpp
    LABELS integration TIMEOUT 180)

pallwyn_add_test(test_gui_offscreen GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/Harness/GuiOffscreenTest.cpp LABELS ui)
pallwyn_add_test(test_gui_xcb GUI PLATFORM xcb SOURCES ${CMAKE_CURRENT_LIST_DIR}/Harness/GuiXcbTest.cpp LABELS ui)
pallwyn_add_test(test_gui_xcb_tray GUI PLATFORM xcb TRAY
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/Harness/GuiXcbTrayTest.cpp LABELS ui)

# A failure never ends a test with 77, CTest's mark of a skip: the fuzz script over stand-in
# targets, and the Qt Quick test main over a folder of 77 failing QML tests (a program CTest does
# not run itself).
find_package(Qt6 6.4 REQUIRED COMPONENTS QuickTest)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_executable(pallwyn-quick-failures ${PROJECT_SOURCE_DIR}/tests/main/QuickTestMain.cpp)
target_link_libraries(pallwyn-quick-failures PRIVATE pallwyn_test_support pallwyn_ui pallwyn_uiplugin Qt6::QuickTest)
target_compile_definitions(pallwyn-quick-failures PRIVATE PALLWYN_QUICK_TEST_NAME="pallwyn-quick-failures"
    PALLWYN_QUICK_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}/Harness/QuickFailures")
add_test(NAME test_exit_status COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/Harness/exit_status_test.py)
set_tests_properties(test_exit_status PROPERTIES LABELS unit TIMEOUT 180
    ENVIRONMENT "PALLWYN_QUICK_FAILURES=$<TARGET_FILE:pallwyn-quick-failures>")
