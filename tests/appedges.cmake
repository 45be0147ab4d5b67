# Application edges: the terminal choice, the coding-agent launch, the storage-root change, and the
# process, application and URL layers they use.
pallwyn_add_test(test_app_terminal SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Models/PreferredTerminalTest.cpp)
pallwyn_add_test(test_app_linux_launch LIBS pallwyn_platform SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Platform/Linux/LinuxAppRegistryTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Platform/Linux/LinuxProcessRunnerTest.cpp)
pallwyn_add_test(test_app_file_mover SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Extensions/FileMoverTest.cpp)
pallwyn_add_test(test_app_storage_root SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Models/StorageRootMoverTest.cpp)
pallwyn_add_test(test_app_agent_texts SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Models/CodingAgentTextsTest.cpp)
pallwyn_add_test(test_app_agent_launch SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Models/CodingAgentLauncherTest.cpp)
pallwyn_add_test(test_app_url_opener GUI PLATFORM xcb LABELS ui LIBS pallwyn_platform SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Platform/Qt/DesktopUrlOpenerTest.cpp)
