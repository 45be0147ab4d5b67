# The test harness itself: the service scripts, and the GUI test main on each platform.
pallwyn_add_test(test_service_scripts SOURCES ${CMAKE_CURRENT_LIST_DIR}/Harness/ServiceScriptTest.cpp
    LABELS integration TIMEOUT 180)

pallwyn_add_test(test_gui_offscreen GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/Harness/GuiOffscreenTest.cpp LABELS ui)
pallwyn_add_test(test_gui_xcb GUI PLATFORM xcb SOURCES ${CMAKE_CURRENT_LIST_DIR}/Harness/GuiXcbTest.cpp LABELS ui)
pallwyn_add_test(test_gui_xcb_tray GUI PLATFORM xcb TRAY
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/Harness/GuiXcbTrayTest.cpp LABELS ui)
