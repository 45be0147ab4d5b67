# The desktop shell: the floating panel, its controller, the tray menu, the global shortcuts, the
# screen grab and the application's start and quit.
pallwyn_add_test(test_shell_panel_geometry SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/App/PanelGeometryTest.cpp
    LIBS pallwyn_ui)

pallwyn_add_test(test_shell_global_keys GUI PLATFORM xcb SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Platform/X11/XcbGlobalKeyMonitorTest.cpp
    LIBS pallwyn_platform PkgConfig::XCB LABELS ui)
pallwyn_add_test(test_shell_global_keys_offscreen GUI SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Platform/X11/XcbGlobalKeyMonitorOffscreenTest.cpp
    LIBS pallwyn_platform LABELS ui)
pallwyn_add_test(test_shell_desktop_presses GUI PLATFORM xcb SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Platform/X11/XcbDesktopPressMonitorTest.cpp
    LIBS pallwyn_platform LABELS ui)
pallwyn_add_test(test_shell_compositing GUI PLATFORM xcb SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Platform/X11/XcbCompositingMonitorTest.cpp
    LIBS pallwyn_platform PkgConfig::XCB LABELS ui)
pallwyn_add_test(test_shell_screen_capture GUI PLATFORM xcb SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Platform/X11/X11ScreenCapturerTest.cpp
    LIBS pallwyn_ui PkgConfig::XCB LABELS ui)
# Screenshots and global shortcuts through the desktop portal, served by a fake on a private bus.
pallwyn_add_test(test_shell_portal_screenshots GUI SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Platform/DBus/PortalScreenCapturerTest.cpp
    LIBS pallwyn_platform Qt6::Gui LABELS integration)
pallwyn_add_test(test_shell_portal_shortcuts SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Platform/DBus/PortalGlobalKeyMonitorTest.cpp
    LIBS pallwyn_platform LABELS integration)
pallwyn_add_test(test_shell_floating_panel GUI SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/App/FloatingPanelTest.cpp
    LIBS pallwyn_ui LABELS ui)
pallwyn_add_test(test_shell_floating_panel_window GUI PLATFORM xcb SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/App/FloatingPanelWindowTest.cpp
    LIBS pallwyn_ui pallwyn_uiplugin PkgConfig::XCB LABELS ui)
pallwyn_add_test(test_shell_panel_controller GUI SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/App/PanelControllerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/App/PanelControllerPlacesTest.cpp
    LIBS pallwyn_ui LABELS ui)
# The panel's frame over the real root view, its pages and the panel controller.
pallwyn_add_test(test_shell_panel_frames GUI SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/App/PanelFramesTest.cpp
    LIBS pallwyn_ui pallwyn_uiplugin LABELS ui)
pallwyn_add_test(test_shell_shortcuts GUI SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/App/KeyboardShortcutManagerTest.cpp
    LIBS pallwyn_ui Qt6::Test LABELS ui)
# The note fields' right-click menu, on a display of its own.
pallwyn_add_test(test_note_field_menu GUI PLATFORM xcb SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/App/TextContextMenuTest.cpp
    LIBS pallwyn_ui pallwyn_uiplugin Qt6::Test LABELS ui)
pallwyn_add_test(test_shell_tray GUI PLATFORM xcb TRAY SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/App/StatusBarControllerTest.cpp
    LIBS pallwyn_ui LABELS ui)
pallwyn_add_test(test_shell_tray_missing GUI PLATFORM xcb SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/App/StatusBarWithoutTrayTest.cpp
    LIBS pallwyn_ui LABELS ui)
pallwyn_add_test(test_shell_app_delegate GUI SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/App/AppDelegateTest.cpp
    LIBS pallwyn_ui LABELS ui)

pallwyn_add_test(test_shell_platform_choice SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/App/PlatformChoiceTest.cpp
    LIBS pallwyn_ui)

pallwyn_add_test(test_shell_single_instance SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/App/SingleInstanceFolderTest.cpp
    LIBS pallwyn_ui)

pallwyn_add_test(test_shell_quit_signals SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/App/QuitSignalsTest.cpp
    LIBS pallwyn_ui)

pallwyn_add_test(test_shell_single_instance_quitting SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/App/SingleInstanceQuittingTest.cpp
    LIBS pallwyn_ui LABELS integration)
