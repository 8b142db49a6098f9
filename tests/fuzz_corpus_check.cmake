# Every fuzz target starts from a seed corpus: fuzz/<name>_fuzz.cpp has files in
# fuzz/corpus/<name>/ (made by fuzz/corpus/make-seeds where no real sample exists).
file(GLOB targets "${SOURCE_DIR}/fuzz/*_fuzz.cpp")
foreach(target ${targets})
  get_filename_component(name "${target}" NAME_WE)
  string(REGEX REPLACE "_fuzz$" "" name "${name}")
  file(GLOB seeds "${SOURCE_DIR}/fuzz/corpus/${name}/*")
  if(NOT seeds)
    message(SEND_ERROR "fuzz/${name}_fuzz.cpp has no seed corpus in fuzz/corpus/${name}/")
  endif()
endforeach()
