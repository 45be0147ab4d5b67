# Theme and shared components: the theme manager, the desktop appearance, the icons, the clipboard
# and the Qt Quick components.
find_package(Qt6 6.4 REQUIRED COMPONENTS Test QuickTest)

pallwyn_add_test(test_theme_manager SOURCES ${CMAKE_CURRENT_LIST_DIR}/Theme/ThemeManagerTest.cpp
    LIBS pallwyn_ui Qt6::Test LABELS unit)
pallwyn_add_test(test_portal_appearance OWN_MAIN
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/Platform/DBus/PortalSystemAppearanceTest.cpp
    LIBS pallwyn_platform LABELS integration)
