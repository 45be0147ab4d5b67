# The settings, export and onboarding pages: their rules and lists, and the tables of interface labels.
find_package(Qt6 REQUIRED COMPONENTS Test)
pallwyn_add_test(test_pages_rules SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Models/Pages/PageRulesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Models/Pages/OnboardingModelTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Models/Pages/SettingsModelTest.cpp
    LIBS Qt6::Test)
pallwyn_add_test(test_pages_export SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Models/Export/ExportListingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Models/Export/ExportClipboardTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Models/Export/ExportToFolderTest.cpp)
# The export's copies on a file system that fails their flush (the preloaded library of
# appcore.cmake makes fsync of a named file fail).
pallwyn_add_test(test_pages_export_flush SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Models/Export/ExportToFolderFlushTest.cpp)
add_dependencies(test_pages_export_flush pallwyn_no_rename_flags)
set_property(TEST test_pages_export_flush APPEND PROPERTY ENVIRONMENT
    "LD_PRELOAD=$<TARGET_FILE:pallwyn_no_rename_flags>")
pallwyn_add_test(test_interface_labels SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Extensions/InterfaceTranslatorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Extensions/InterfaceTermsTest.cpp)
add_dependencies(test_interface_labels pallwyn_label_keys)
target_compile_definitions(test_interface_labels PRIVATE PALLWYN_LABEL_KEYS="${PALLWYN_LABEL_KEYS}")

# Figures of the export page's listing, clipboard text and folder copy for a large storage root.
add_executable(pallwyn-bench-export ${PROJECT_SOURCE_DIR}/benchmarks/BenchExport.cpp)
target_link_libraries(pallwyn-bench-export PRIVATE pallwyn_core)
pallwyn_add_test(test_pages_export_model SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Models/Export/ExportModelTest.cpp
    LIBS Qt6::Test)
pallwyn_add_test(test_pages_qt_backends GUI SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Platform/Qt/QtFolderPickerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/App/PagesSetupTest.cpp
    LIBS pallwyn_ui Qt6::Test Qt6::Widgets LABELS ui)

# The pages in Qt Quick, offscreen: the tst_*.qml files of Views/Session and Views/Onboarding.
find_package(Qt6 6.4 REQUIRED COMPONENTS QuickTest)
function(pallwyn_add_pages_quick_test name dir)
    pallwyn_add_test(${name} OWN_MAIN SOURCES ${PROJECT_SOURCE_DIR}/tests/main/PagesQuickTestMain.cpp
        LIBS pallwyn_ui pallwyn_uiplugin Qt6::QuickTest LABELS ui)
    target_compile_definitions(${name} PRIVATE PALLWYN_QUICK_TEST_NAME="${name}" PALLWYN_QUICK_TEST_DIR="${dir}")
endfunction()
pallwyn_add_pages_quick_test(test_pages_session_qml ${CMAKE_CURRENT_LIST_DIR}/Views/Session)
pallwyn_add_pages_quick_test(test_pages_onboarding_qml ${CMAKE_CURRENT_LIST_DIR}/Views/Onboarding)

# The pages drawn to PNG files in a theme and a language, for looking at them (not run by CTest).
add_executable(pallwyn-pages-preview ${CMAKE_CURRENT_LIST_DIR}/Views/PagesPreview.cpp)
target_link_libraries(pallwyn-pages-preview PRIVATE pallwyn_ui pallwyn_uiplugin pallwyn_test_support)

# The pages on the real program under Xvfb; the screenshots tool (tests/Views/pages_screenshots.py)
# takes the pages from it in both themes and both languages.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME e2e_pages COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/Views/pages_e2e_test.py $<TARGET_FILE:pallwyn>)
set_tests_properties(e2e_pages PROPERTIES LABELS e2e TIMEOUT 300)
