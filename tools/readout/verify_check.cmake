# Runs `ombrel-inspect --verify` as a developer would, from the build folder: by default it
# must check against the system's bundle together with the Microsoft roots the app carries,
# and with --anchors against the given bundle alone.
# cmake -DTOOL=<ombrel-inspect> -DSOURCE_DIR=<checkout> -P verify_check.cmake

set(fixtures ${SOURCE_DIR}/tests/fixtures/authenticode)
set(carried ${SOURCE_DIR}/resources/trust/microsoft-code-signing-roots.pem)
set(signer "Ombrel Test Signer")

function(inspect out)
  execute_process(COMMAND ${TOOL} ${ARGN} OUTPUT_VARIABLE text ERROR_VARIABLE errors
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "ombrel-inspect ${ARGN} ended with ${status}: ${errors}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(expect_equal what actual expected)
  if(NOT "${actual}" STREQUAL "${expected}")
    message(FATAL_ERROR "${what}: expected \"${expected}\", got \"${actual}\"")
  endif()
endfunction()

# The app's anchors: the system's bundle and the carried roots file, both read.
inspect(default ${fixtures}/signed.exe --verify --signer ${signer})
string(JSON anchorFiles LENGTH "${default}" anchors)
expect_equal("anchor files by default" ${anchorFiles} 2)
string(JSON systemBundle GET "${default}" anchors 0)
string(JSON carriedFile GET "${default}" anchors 1)
file(REAL_PATH "${carriedFile}" carriedReal)
file(REAL_PATH "${carried}" expectedReal)
expect_equal("the carried roots file" "${carriedReal}" "${expectedReal}")
string(JSON readByDefault GET "${default}" anchorsRead)

inspect(carriedOnly ${fixtures}/signed.exe --verify --signer ${signer} --anchors ${carried})
string(JSON readCarried GET "${carriedOnly}" anchorsRead)
expect_equal("roots in the carried file" ${readCarried} 2)
set(readSystem 0)
if(EXISTS "${systemBundle}")
  inspect(systemOnly ${fixtures}/signed.exe --verify --signer ${signer} --anchors ${systemBundle})
  string(JSON readSystem GET "${systemOnly}" anchorsRead)
endif()
math(EXPR both "${readSystem} + ${readCarried}")
expect_equal("anchors read by default" ${readByDefault} ${both})

# The test root is in neither: the file is not trusted by default, and is with that root alone.
string(JSON verified GET "${default}" verified)
expect_equal("verified against the app's anchors" "${verified}" "OFF")
inspect(ownRoot ${fixtures}/signed.exe --verify --signer ${signer} --anchors ${fixtures}/root.pem)
string(JSON verified GET "${ownRoot}" verified)
expect_equal("verified against the test root" "${verified}" "ON")
string(JSON read GET "${ownRoot}" anchorsRead)
expect_equal("anchors read from the test root" ${read} 1)
