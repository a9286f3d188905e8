# qinghe_layer(TARGET FOLDER)
# Makes "FOLDER/..." includable by TARGET and by whatever links TARGET, and nothing else of src/.
# Each layer gets an include root of its own that holds one link, to its folder; so a file can
# include only its own layer and the layers its target links, and an include of a higher layer
# fails to build. The include roots cannot stop an include that climbs ("../x/y.h" finds a file
# beside the includer's folder), so before any layer compiles, the build runs scripts/check-layers,
# which reads the layers from these same calls and links: the build and the script refuse alike.
set(QINGHE_CHECK_LAYERS "${CMAKE_CURRENT_LIST_DIR}/../scripts/check-layers")

function(qinghe_layer target folder)
  set(root "${PROJECT_BINARY_DIR}/layers/${folder}")
  file(MAKE_DIRECTORY "${root}")
  file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${folder}" "${root}/${folder}" SYMBOLIC)
  target_include_directories(${target} PUBLIC "${root}")
  if(NOT TARGET qinghe_check_layers)
    add_custom_target(qinghe_check_layers ALL
      COMMAND "${QINGHE_CHECK_LAYERS}" "${PROJECT_SOURCE_DIR}"
      COMMENT "Checking that every include stays within the layers each library links"
      VERBATIM)
  endif()
  add_dependencies(${target} qinghe_check_layers)
endfunction()
