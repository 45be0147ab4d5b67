# The real program on private desktops (display, tray host, compositor, audio server), driven as a
# person and a coding agent drive it: xdotool, xclip, paplay, curl, lines appended to the log. Each
# scenario file is one test with a desktop of its own, so that they run side by side; screenshots
# are kept under e2e-artifacts/<scenario>/ in this build folder.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(PALLWYN_E2E_ARTIFACTS ${CMAKE_CURRENT_BINARY_DIR}/e2e-artifacts)

# The desktop portal's Screenshot, served on a Wayland desktop's session bus for the program.
add_executable(pallwyn-fake-portal ${CMAKE_CURRENT_LIST_DIR}/hosts/FakePortalHost.cpp)
target_link_libraries(pallwyn-fake-portal PRIVATE pallwyn_test_support)

function(pallwyn_add_e2e_test name script)
    cmake_parse_arguments(E "" "TIMEOUT" "" ${ARGN})
    if(NOT E_TIMEOUT)
        set(E_TIMEOUT 300)
    endif()
    add_test(NAME ${name} COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/App/e2e/${script} $<TARGET_FILE:pallwyn>)
    set_tests_properties(${name} PROPERTIES LABELS e2e TIMEOUT ${E_TIMEOUT}
        ENVIRONMENT "PALLWYN_E2E_ARTIFACTS=${PALLWYN_E2E_ARTIFACTS};PALLWYN_FAKE_PORTAL=$<TARGET_FILE:pallwyn-fake-portal>")
endfunction()

pallwyn_add_e2e_test(e2e_shell shell_test.py)
pallwyn_add_e2e_test(e2e_crash_recovery crash_recovery_test.py)
pallwyn_add_e2e_test(e2e_microphone_replug microphone_replug_test.py)
pallwyn_add_e2e_test(e2e_microphone_change_both microphone_change_both_test.py)
pallwyn_add_e2e_test(e2e_microphone_outage_both microphone_outage_both_test.py)
pallwyn_add_e2e_test(e2e_audio_server_restart audio_server_restart_test.py)
pallwyn_add_e2e_test(e2e_quit_while_audio_server_hangs quit_while_audio_server_hangs_test.py)
pallwyn_add_e2e_test(e2e_session_both session_both_test.py)
pallwyn_add_e2e_test(e2e_first_run first_run_test.py)
pallwyn_add_e2e_test(e2e_storage_root storage_root_test.py)
pallwyn_add_e2e_test(e2e_typing_between_clicks typing_between_clicks_test.py)
pallwyn_add_e2e_test(e2e_wayland wayland_test.py)
pallwyn_add_e2e_test(e2e_wayland_fallbacks wayland_fallbacks_test.py)
pallwyn_add_e2e_test(e2e_pill_in_a_corner pill_in_a_corner_test.py)
