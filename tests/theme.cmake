# Theme and shared components: the theme manager, the desktop appearance, the icons, the clipboard
# and the Qt Quick components.
find_package(Qt6 6.4 REQUIRED COMPONENTS Test QuickTest)

pallwyn_add_test(test_theme_manager SOURCES ${CMAKE_CURRENT_LIST_DIR}/Theme/ThemeManagerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Theme/NoteKeyRulesTest.cpp
    LIBS pallwyn_ui Qt6::Test LABELS unit)
pallwyn_add_test(test_portal_appearance GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/Platform/DBus/PortalSystemAppearanceTest.cpp
    LIBS pallwyn_platform LABELS integration)
pallwyn_add_test(test_lucide_icons GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/Theme/LucideImageProviderTest.cpp
    LIBS pallwyn_ui LABELS unit)
pallwyn_add_test(test_qt_pasteboard GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/Platform/Qt/QtPasteboardTest.cpp
    LIBS pallwyn_platform LABELS unit)

# pallwyn_add_quick_test(name dir): the tst_*.qml files of dir, run by Qt Quick Test offscreen.
function(pallwyn_add_quick_test name dir)
    pallwyn_add_test(${name} OWN_MAIN SOURCES ${PROJECT_SOURCE_DIR}/tests/main/QuickTestMain.cpp
        LIBS pallwyn_ui pallwyn_uiplugin Qt6::QuickTest LABELS ui)
    target_compile_definitions(${name} PRIVATE PALLWYN_QUICK_TEST_NAME="${name}"
        PALLWYN_QUICK_TEST_DIR="${dir}")
endfunction()

pallwyn_add_quick_test(test_theme_qml ${CMAKE_CURRENT_LIST_DIR}/Theme)
pallwyn_add_quick_test(test_components_qml ${CMAKE_CURRENT_LIST_DIR}/Views/Components)

# Every QML file of the views and the theme passes qmllint.
add_test(NAME qmllint_views COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/support/qmllint-views.sh
    $<TARGET_FILE:Qt6::qmllint> ${PROJECT_BINARY_DIR}/src ${PROJECT_SOURCE_DIR})
set_tests_properties(qmllint_views PROPERTIES LABELS unit TIMEOUT 120)

# The component gallery: a window with every shared component, for screenshots (not run by CTest).
add_executable(pallwyn-component-gallery ${CMAKE_CURRENT_LIST_DIR}/gallery/ComponentGallery.cpp)
target_link_libraries(pallwyn-component-gallery PRIVATE pallwyn_ui pallwyn_uiplugin pallwyn_test_support)
qt_add_resources(pallwyn-component-gallery gallery_qml PREFIX /gallery BASE ${CMAKE_CURRENT_LIST_DIR}/gallery
    FILES ${CMAKE_CURRENT_LIST_DIR}/gallery/Gallery.qml)
pallwyn_add_test(test_outside_press_watcher GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/Theme/OutsidePressWatcherTest.cpp
    LIBS pallwyn_ui Qt6::Test LABELS ui)
pallwyn_add_test(test_outside_press_log SOURCES ${CMAKE_CURRENT_LIST_DIR}/Theme/OutsidePressWatcherLogTest.cpp
    LIBS pallwyn_ui)
pallwyn_add_test(test_outside_press_focus GUI PLATFORM xcb SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Theme/OutsidePressWatcherFocusTest.cpp
    LIBS pallwyn_ui Qt6::Test PkgConfig::XCB LABELS ui)
# The round corners of the panel and the dropdown cards on a display without a compositing manager,
# at a device pixel ratio of 1, of 2 and of 1.5.
pallwyn_add_test(test_window_corners GUI PLATFORM xcb SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Theme/RoundedWindowMaskTest.cpp
    LIBS pallwyn_ui pallwyn_uiplugin PkgConfig::XCB LABELS ui)
add_test(NAME test_window_corners_scaled COMMAND test_window_corners)
set_tests_properties(test_window_corners_scaled PROPERTIES LABELS ui TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;PALLWYN_TEST_DISPLAY=xvfb;QT_SCALE_FACTOR=2")
add_test(NAME test_window_corners_fractional COMMAND test_window_corners)
set_tests_properties(test_window_corners_fractional PROPERTIES LABELS ui TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;PALLWYN_TEST_DISPLAY=xvfb;QT_SCALE_FACTOR=1.5")
