# The layers of the program (the engine, the platform, each window folder,
# the CLI) show their headers only to the targets that link them. A layer's
# folder is reached through an include root of its own in the build tree,
# <build>/layers/<folder>/<folder>, a link to src/<folder>; the root is a
# PUBLIC include directory of the layer's library, so it passes down
# target_link_libraries and nowhere else. An #include of a layer a library
# does not link (one above it) then fails to compile.

# Sets `out` to the include root of src/<folder>, making it on first use.
function(orvane_layer_root folder out)
  set(root ${PROJECT_BINARY_DIR}/layers/${folder})
  set(target_dir ${PROJECT_SOURCE_DIR}/src/${folder})
  set(linked "")
  if(IS_SYMLINK ${root}/${folder})
    file(READ_SYMLINK ${root}/${folder} linked)
  endif()
  if(NOT linked STREQUAL target_dir)  # new, or the sources have moved
    file(MAKE_DIRECTORY ${root})
    file(REMOVE ${root}/${folder})
    file(CREATE_LINK ${target_dir} ${root}/${folder} SYMBOLIC)
  endif()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# Gives `target` the headers of src/<folder>, for itself and those that link it.
function(orvane_layer_headers target folder)
  orvane_layer_root(${folder} root)
  target_include_directories(${target} PUBLIC ${root})
endfunction()
