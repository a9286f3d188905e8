# qinghe_layer(TARGET FOLDER)
# Makes "FOLDER/..." includable by TARGET and by whatever links TARGET, and nothing else of src/.
# Each layer gets an include root of its own that holds one link, to its folder; so a file can
# include only its own layer and the layers its target links, and an include of a higher layer
# fails to build.
function(qinghe_layer target folder)
  set(root "${PROJECT_BINARY_DIR}/layers/${folder}")
  file(MAKE_DIRECTORY "${root}")
  file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${folder}" "${root}/${folder}" SYMBOLIC)
  target_include_directories(${target} PUBLIC "${root}")
endfunction()
