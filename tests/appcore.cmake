# Application core: the application state with its settings, sessions, notes and images, and the
# screenshot service, on fakes.
find_package(Qt6 REQUIRED COMPONENTS Test)

pallwyn_add_test(test_appcore_settings LIBS Qt6::Test SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Models/AppStateSettingsTest.cpp)
pallwyn_add_test(test_appcore_screenshot SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Services/Screenshot/ScreenshotServiceTest.cpp)
pallwyn_add_test(test_appcore_model SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Models/AppStateModelLoadingTest.cpp)
pallwyn_add_test(test_appcore_session SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Models/AppStateSessionTest.cpp)
pallwyn_add_test(test_appcore_session_end SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Models/AppStateSessionEndTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Models/AppStateLogPathTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Models/AppStateTranscriptOfRefusedTest.cpp)
pallwyn_add_test(test_appcore_launch_scan SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Models/AppStateLaunchScanTest.cpp)
pallwyn_add_test(test_appcore_microphone SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Models/AppStateMicrophoneChangeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Models/AppStateAudioServerTest.cpp)
pallwyn_add_test(test_appcore_notes SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Models/AppStateNotesTest.cpp)
pallwyn_add_test(test_appcore_sessions_folder SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Models/AppStateSessionsFolderTest.cpp)

# Figures of a long session, run by hand: build/default/tests/pallwyn-bench-session
add_executable(pallwyn-bench-session ${PROJECT_SOURCE_DIR}/benchmarks/BenchSession.cpp)
target_link_libraries(pallwyn-bench-session PRIVATE pallwyn_test_support)
pallwyn_add_test(test_appcore_integration LABELS integration TIMEOUT 240 LIBS pallwyn_app Qt6::Gui SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/App/Composition/AppCompositionTest.cpp)

# A file system whose rename knows no flags (NFS, FUSE without rename2): a library preloaded into
# the test answers every renameat2 flag with EINVAL.
add_library(pallwyn_no_rename_flags SHARED ${CMAKE_CURRENT_LIST_DIR}/shims/NoRenameFlags.cpp)
pallwyn_add_test(test_appcore_rename_without_flags SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Extensions/RenameWithoutFlagsTest.cpp)
add_dependencies(test_appcore_rename_without_flags pallwyn_no_rename_flags)
set_property(TEST test_appcore_rename_without_flags APPEND PROPERTY ENVIRONMENT
    "LD_PRELOAD=$<TARGET_FILE:pallwyn_no_rename_flags>")

# A small file system that fills up under a recording session (a tmpfs in a private mount namespace).
pallwyn_add_test(test_appcore_full_disk SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Models/AppStateFullDiskTest.cpp
    LIBS pallwyn_ui)
# The end of a session and the phone's announcements on a small file system that fills up.
pallwyn_add_test(test_appcore_full_disk_end SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Models/AppStateFullDiskEndTest.cpp)
