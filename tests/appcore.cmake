# Application core: the application state with its settings, sessions, notes and images, and the
# screenshot service, on fakes.
find_package(Qt6 REQUIRED COMPONENTS Test)

pallwyn_add_test(test_appcore_settings LIBS Qt6::Test SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Models/AppStateSettingsTest.cpp)
