# brennix_add_movie(<target> OUTPUT <Brennix.html> CATALOG <catalog.json> [ALL])
# Builds one self-contained movie from the sources beside this file and the given catalog.
# The catalog is checked first: a faulty catalog fails the build.

function(brennix_add_movie target)
    cmake_parse_arguments(M "ALL" "OUTPUT;CATALOG" "" ${ARGN})
    if(NOT M_OUTPUT OR NOT M_CATALOG)
        message(FATAL_ERROR "brennix_add_movie: OUTPUT and CATALOG are needed")
    endif()
    if(NOT EXISTS "${M_CATALOG}")
        message(FATAL_ERROR "brennix_add_movie: catalog ${M_CATALOG} does not exist")
    endif()
    find_program(NODE_EXECUTABLE NAMES node nodejs REQUIRED)
    set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
    set(scripts
        ${dir}/src/js/expr.js
        ${dir}/src/js/catalog-model.js
        ${dir}/src/js/availability.js
        ${dir}/src/js/codes.js
        ${dir}/src/js/sizing.js
        ${dir}/src/js/parts.js
        ${dir}/src/js/catalog.js
        ${dir}/src/js/datatext.js
        ${dir}/src/js/session.js
        ${dir}/src/js/contract.js
        ${dir}/src/js/messages.js
        ${dir}/src/js/i18n.js
        ${dir}/src/js/ui.js
        ${dir}/src/js/main.js)
    string(REPLACE ";" "|" scripts_arg "${scripts}")
    add_custom_command(
        OUTPUT ${M_OUTPUT}
        COMMAND ${NODE_EXECUTABLE} ${dir}/tools/check-catalog.js ${M_CATALOG}
        COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${dir}/src/template.html -DSTYLE=${dir}/src/style.css
                -DCATALOG=${M_CATALOG} "-DSCRIPTS=${scripts_arg}" -DOUTPUT=${M_OUTPUT}
                -P ${dir}/bundle.cmake
        DEPENDS ${scripts} ${dir}/src/template.html ${dir}/src/style.css ${M_CATALOG}
                ${dir}/bundle.cmake ${dir}/tools/check-catalog.js
        COMMENT "Checking ${M_CATALOG} and bundling ${M_OUTPUT}"
        VERBATIM)
    if(M_ALL)
        add_custom_target(${target} ALL DEPENDS ${M_OUTPUT})
    else()
        add_custom_target(${target} DEPENDS ${M_OUTPUT})
    endif()
endfunction()
