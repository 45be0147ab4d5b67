# Fuzzing under CTest: the targets of fuzz/ are built with clang in a folder of their own
# (build/fuzz, by scripts/fuzz.sh), then each runs for a minute over its seed corpus, beside the
# other tests. A target is a folder of seeds in fuzz/corpus/ and a fuzz_<folder> target in
# fuzz/CMakeLists.txt.
add_test(NAME fuzz_build COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/fuzz.sh build)
set_tests_properties(fuzz_build PROPERTIES LABELS fuzz FIXTURES_SETUP fuzz_targets TIMEOUT 1200 PROCESSORS 2)

file(GLOB _fuzz_targets LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_LIST_DIR}/fuzz/corpus
    CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/fuzz/corpus/*)
foreach(_target ${_fuzz_targets})
    add_test(NAME fuzz_${_target} COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/fuzz.sh run ${_target} 60)
    set_tests_properties(fuzz_${_target} PROPERTIES LABELS fuzz FIXTURES_REQUIRED fuzz_targets TIMEOUT 300)
endforeach()
