# The pill: its pages and size reports, the live transcript's rows and rules.
find_package(Qt6 REQUIRED COMPONENTS Test)
pallwyn_add_test(test_pill_stream SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Models/Stream/DisplayBlockFolderTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Models/Stream/TranscriptModelTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Models/Stream/StreamViewModelTest.cpp
    LIBS Qt6::Test)
pallwyn_add_test(test_pill_router SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Models/Pill/PillRouterTest.cpp)
pallwyn_add_test(test_pill_rules SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Models/Pill/PillRulesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Models/Pill/RenameSheetModelTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Models/Pill/AudioDevicePickerModelTest.cpp
    LIBS Qt6::Test)

# The pill's pages in Qt Quick, over an application state on fakes.
pallwyn_add_test(test_pill_qml OWN_MAIN SOURCES ${PROJECT_SOURCE_DIR}/tests/main/PillQuickTestMain.cpp
    LIBS pallwyn_ui pallwyn_uiplugin Qt6::QuickTest LABELS ui)
target_compile_definitions(test_pill_qml PRIVATE PALLWYN_QUICK_TEST_NAME="test_pill_qml"
    PALLWYN_QUICK_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}/Views/Pill")

# The pill's pages drawn into PNG files, for looking at them (not run by CTest):
# build/default/tests/pallwyn-pill-preview FOLDER [dark|light] [horizontal|vertical]
add_executable(pallwyn-pill-preview ${CMAKE_CURRENT_LIST_DIR}/Views/PillPreview.cpp)
target_link_libraries(pallwyn-pill-preview PRIVATE pallwyn_ui pallwyn_uiplugin pallwyn_test_support)

# Figures of the live transcript growing to 2,000 rows, run by hand: build/default/tests/pallwyn-bench-transcript
add_executable(pallwyn-bench-transcript ${PROJECT_SOURCE_DIR}/benchmarks/BenchTranscript.cpp)
target_link_libraries(pallwyn-bench-transcript PRIVATE pallwyn_ui pallwyn_uiplugin pallwyn_test_support)

# The pill on the real program under Xvfb, clicked with xdotool.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME e2e_pill COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/Views/pill_e2e_test.py $<TARGET_FILE:pallwyn>)
set_tests_properties(e2e_pill PROPERTIES LABELS e2e TIMEOUT 300)

# Screenshots of every page in both themes and layouts on the real program, run by hand:
# python3 tests/Views/pill_screenshots.py build/default/src/pallwyn FOLDER
