# The tables of interface labels, one a language, keyed by the labels' English wording (context "L"):
# pallwyn_en.ts and pallwyn_zh_Hans.ts are kept by hand (scripts/update-translations.sh adds the
# labels new in the sources); the build compiles them with lrelease into the application's
# resources (":/i18n/pallwyn_<language>.qm") and lists the labels the sources use with lupdate, for
# the test that every one of them has an entry in each table.
find_package(Qt6 6.4 REQUIRED COMPONENTS LinguistTools)

set(PALLWYN_TS_FILES
    ${CMAKE_CURRENT_LIST_DIR}/pallwyn_en.ts
    ${CMAKE_CURRENT_LIST_DIR}/pallwyn_zh_Hans.ts)
qt_add_lrelease(pallwyn_core TS_FILES ${PALLWYN_TS_FILES} QM_FILES_OUTPUT_VARIABLE PALLWYN_QM_FILES)
qt_add_resources(pallwyn_core pallwyn_translations
    PREFIX /i18n
    BASE ${CMAKE_CURRENT_BINARY_DIR}
    FILES ${PALLWYN_QM_FILES})

# Every label the sources look up, as lupdate finds it: qsTranslate("L", ...) in QML,
# QCoreApplication::translate("L", ...) and QT_TRANSLATE_NOOP("L", ...) in C++.
file(GLOB_RECURSE PALLWYN_LABEL_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_LIST_DIR}/../*.cpp ${CMAKE_CURRENT_LIST_DIR}/../*.h ${CMAKE_CURRENT_LIST_DIR}/../*.qml)
set(PALLWYN_LABEL_KEYS ${CMAKE_BINARY_DIR}/translations/pallwyn_labels_in_sources.ts CACHE INTERNAL
    "The labels that the sources look up, listed by lupdate")
add_custom_command(OUTPUT ${PALLWYN_LABEL_KEYS}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${PALLWYN_LABEL_KEYS}
    COMMAND Qt6::lupdate -silent -locations none ${CMAKE_CURRENT_LIST_DIR}/.. -ts ${PALLWYN_LABEL_KEYS}
    DEPENDS ${PALLWYN_LABEL_SOURCES}
    COMMENT "Listing the interface labels of the sources"
    VERBATIM)
add_custom_target(pallwyn_label_keys DEPENDS ${PALLWYN_LABEL_KEYS})
