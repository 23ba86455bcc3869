# The layers: one static library per folder of src/, each linking only the
# layers it may use. This table is the include graph: a folder may include
# the headers of the folders listed after it, and no others.
set(MORIVEN_LAYERS base text platform wordfile conjugation dictionary app)
set(MORIVEN_USES_base)
set(MORIVEN_USES_text base)
set(MORIVEN_USES_platform base text)
set(MORIVEN_USES_wordfile base text)
set(MORIVEN_USES_conjugation base text wordfile)
set(MORIVEN_USES_dictionary base text platform)
set(MORIVEN_USES_app base text platform wordfile conjugation dictionary)

# A layer's face: the headers the layers above it may include, where the
# layer keeps the others to itself (and to its tests). A face's headers
# include only each other and the layers below.
set(MORIVEN_FACE_dictionary
    checker.h dictionary.h dump.h outcomes.h form_to_store.h update.h)

# Includes are written from src/ ("text/dbcs.h"), so a plain -Isrc would
# let every folder reach every other. Instead each layer gets an include
# root of its own under the build folder holding one link, LAYER ->
# src/LAYER; a target sees the roots of its own layer and of the layers it
# uses, and an include of any other folder is "file not found".
foreach(layer ${MORIVEN_LAYERS})
  set(MORIVEN_INCLUDE_ROOT_${layer} ${PROJECT_BINARY_DIR}/layers/${layer})
  file(MAKE_DIRECTORY ${MORIVEN_INCLUDE_ROOT_${layer}})
  if(NOT EXISTS ${MORIVEN_INCLUDE_ROOT_${layer}}/${layer})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${layer}
         ${MORIVEN_INCLUDE_ROOT_${layer}}/${layer} SYMBOLIC)
  endif()
  # A layer with a face is seen from above through a root of its own,
  # LAYER-face/LAYER holding one link for each header of the face; made
  # afresh, so that a header taken out of the face is gone from it.
  set(MORIVEN_SEEN_ROOT_${layer} ${MORIVEN_INCLUDE_ROOT_${layer}})
  if(DEFINED MORIVEN_FACE_${layer})
    set(face ${PROJECT_BINARY_DIR}/layers/${layer}-face)
    file(REMOVE_RECURSE ${face})
    file(MAKE_DIRECTORY ${face}/${layer})
    foreach(header ${MORIVEN_FACE_${layer}})
      if(NOT EXISTS ${PROJECT_SOURCE_DIR}/src/${layer}/${header})
        message(FATAL_ERROR "the face of ${layer} names no header: ${header}")
      endif()
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${layer}/${header}
           ${face}/${layer}/${header} SYMBOLIC)
    endforeach()
    set(MORIVEN_SEEN_ROOT_${layer} ${face})
  endif()
endforeach()

# moriven_layer_includes(VAR LAYER): the include roots LAYER's code sees:
# its own, and those of the layers it uses as they are seen from above.
function(moriven_layer_includes var layer)
  set(roots ${MORIVEN_INCLUDE_ROOT_${layer}})
  foreach(used ${MORIVEN_USES_${layer}})
    list(APPEND roots ${MORIVEN_SEEN_ROOT_${used}})
  endforeach()
  set(${var} ${roots} PARENT_SCOPE)
endfunction()

# moriven_reach_every_layer(TARGET): TARGET (the tests, the fuzz targets,
# the benchmark) sees every header of every layer, faces or not.
function(moriven_reach_every_layer target)
  foreach(layer ${MORIVEN_LAYERS})
    target_include_directories(${target} PRIVATE
                               ${MORIVEN_INCLUDE_ROOT_${layer}})
  endforeach()
endfunction()

# moriven_layer_sources(VAR LAYER): the library sources of one folder (no
# tests, mains or benchmarks; only this system's side of platform/).
function(moriven_layer_sources var layer)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${layer}/*.cc)
  list(FILTER sources EXCLUDE REGEX "(_test|_main|_bench)\\.cc$")
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "_posix\\.cc$")
  else()
    list(FILTER sources EXCLUDE REGEX "_win32\\.cc$")
  endif()
  set(${var} ${sources} PARENT_SCOPE)
endfunction()

# moriven_add_layers(PREFIX [ONLY layer...] [REUSE other_prefix]
#                    [COMPILE_OPTIONS option...])
# Adds the library PREFIX_LAYER for each layer (or for the ONLY ones; the
# layers they use then come from REUSE_LAYER). A folder without sources
# (base) is an interface library.
function(moriven_add_layers prefix)
  cmake_parse_arguments(arg "" "REUSE" "ONLY;COMPILE_OPTIONS" ${ARGN})
  set(layers ${MORIVEN_LAYERS})
  if(arg_ONLY)
    set(layers ${arg_ONLY})
  endif()
  foreach(layer ${layers})
    set(target ${prefix}_${layer})
    moriven_layer_sources(sources ${layer})
    set(used_targets)
    foreach(used ${MORIVEN_USES_${layer}})
      if(used IN_LIST layers OR NOT arg_REUSE)
        list(APPEND used_targets ${prefix}_${used})
      else()
        list(APPEND used_targets ${arg_REUSE}_${used})
      endif()
    endforeach()
    if(sources)
      add_library(${target} STATIC ${sources})
      target_include_directories(${target}
                                 PRIVATE ${MORIVEN_INCLUDE_ROOT_${layer}}
                                 INTERFACE ${MORIVEN_SEEN_ROOT_${layer}})
      target_link_libraries(${target} PUBLIC ${used_targets})
      target_compile_options(${target} PRIVATE ${arg_COMPILE_OPTIONS})
      if(layer STREQUAL "app")
        # --version shows the build's version.
        target_compile_definitions(${target} PRIVATE
                                   MORIVEN_VERSION="${PROJECT_VERSION}")
      endif()
    else()
      add_library(${target} INTERFACE)
      target_include_directories(${target} INTERFACE
                                 ${MORIVEN_SEEN_ROOT_${layer}})
      target_link_libraries(${target} INTERFACE ${used_targets})
    endif()
  endforeach()
endfunction()

# moriven_add_layer_tests(): the include graph, proved both ways. Every
# header of a layer must compile on its own with the layer's include roots:
# one probe source per header, built as an object library with the tests,
# so the compiler runs them in parallel and again only when a header
# changes. And one test per layer (Layers.NAME) compiles one header of
# every layer it may not use, which must not be found.
function(moriven_add_layer_tests)
  foreach(layer ${MORIVEN_LAYERS})
    moriven_layer_includes(roots ${layer})
    file(GLOB headers RELATIVE ${PROJECT_SOURCE_DIR}/src CONFIGURE_DEPENDS
         ${PROJECT_SOURCE_DIR}/src/${layer}/*.h)
    list(FILTER headers EXCLUDE REGEX "_win32\\.h$")
    set(probes)
    foreach(header ${headers})
      string(MAKE_C_IDENTIFIER ${header} name)
      set(probe ${PROJECT_BINARY_DIR}/layer-probes/${layer}/${name}.cc)
      file(CONFIGURE OUTPUT ${probe} CONTENT "#include \"${header}\"\n")
      list(APPEND probes ${probe})
    endforeach()
    add_library(moriven_header_probes_${layer} OBJECT ${probes})
    target_include_directories(moriven_header_probes_${layer} PRIVATE ${roots})
    add_dependencies(moriven_tests moriven_header_probes_${layer})
    if(DEFINED MORIVEN_FACE_${layer})
      # The face stands on its own: each of its headers compiles with the
      # face's root in place of the layer's.
      set(face_probes)
      foreach(header ${MORIVEN_FACE_${layer}})
        string(MAKE_C_IDENTIFIER ${layer}/${header} name)
        set(probe ${PROJECT_BINARY_DIR}/layer-probes/${layer}-face/${name}.cc)
        file(CONFIGURE OUTPUT ${probe} CONTENT "#include \"${layer}/${header}\"\n")
        list(APPEND face_probes ${probe})
      endforeach()
      set(face_roots ${roots})
      list(REMOVE_ITEM face_roots ${MORIVEN_INCLUDE_ROOT_${layer}})
      add_library(moriven_header_probes_${layer}_face OBJECT ${face_probes})
      target_include_directories(moriven_header_probes_${layer}_face PRIVATE
                                 ${MORIVEN_SEEN_ROOT_${layer}} ${face_roots})
      add_dependencies(moriven_tests moriven_header_probes_${layer}_face)
    endif()
    set(forbidden)
    foreach(other ${MORIVEN_LAYERS})
      if(NOT other STREQUAL layer AND NOT other IN_LIST MORIVEN_USES_${layer})
        file(GLOB other_headers RELATIVE ${PROJECT_SOURCE_DIR}/src
             ${PROJECT_SOURCE_DIR}/src/${other}/*.h)
        list(GET other_headers 0 first)
        list(APPEND forbidden ${first})
      elseif(other IN_LIST MORIVEN_USES_${layer} AND
             DEFINED MORIVEN_FACE_${other})
        # A layer used through its face: one header behind the face.
        file(GLOB other_headers RELATIVE ${PROJECT_SOURCE_DIR}/src/${other}
             ${PROJECT_SOURCE_DIR}/src/${other}/*.h)
        list(REMOVE_ITEM other_headers ${MORIVEN_FACE_${other}})
        list(FILTER other_headers EXCLUDE REGEX "_for_test\\.h$")
        list(GET other_headers 0 first)
        list(APPEND forbidden ${other}/${first})
      endif()
    endforeach()
    if(NOT forbidden)
      continue()
    endif()
    string(REPLACE ";" "|" roots "${roots}")
    string(REPLACE ";" "|" forbidden "${forbidden}")
    add_test(NAME Layers.${layer}
             COMMAND ${CMAKE_COMMAND} -DCOMPILER=${CMAKE_CXX_COMPILER}
                     -DROOTS=${roots} -DMUST_FAIL=${forbidden}
                     -DWORK=${PROJECT_BINARY_DIR}/layer-probes/${layer}
                     -P ${PROJECT_SOURCE_DIR}/tests/layers/probe.cmake)
  endforeach()
endfunction()
