# The desktop shell: the floating panel, its controller, the tray menu, the global shortcuts, the
# screen grab and the application's start and quit.
pallwyn_add_test(test_shell_panel_geometry SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/App/PanelGeometryTest.cpp
    LIBS pallwyn_ui)
