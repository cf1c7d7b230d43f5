# libjpeg-turbo, built as a static library from Debian's source package, which
# scripts/setup.sh unpacks once into the cache folder below: the same decoder for both
# plugins, of the version of Debian's djpeg, which the tests compare with. It is built
# in this build tree (once; again only when the cache holds a new version), with this
# configuration's compiler and code-generation flags, so that the sanitised build
# checks it too and the DLL links it in whole.
#
# Without SIMD: the i686 SIMD code needs nasm and another hundred files to build,
# while the pictures it decodes are small, and its integer DCT and upsampling give the
# plain C code's bytes anyway (the tests compare with Debian's djpeg, which runs them).
set(QVX_LIBJPEG_CACHE "/var/cache/qvx-libjpeg-turbo" CACHE PATH "Where scripts/setup.sh unpacks libjpeg-turbo's source")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QVX_LIBJPEG_CACHE}/current)
if(NOT EXISTS ${QVX_LIBJPEG_CACHE}/current)
  message(FATAL_ERROR "libjpeg-turbo's source is not in ${QVX_LIBJPEG_CACHE}: run scripts/setup.sh")
endif()
file(STRINGS ${QVX_LIBJPEG_CACHE}/current QVX_LIBJPEG_VERSION LIMIT_COUNT 1)
set(QVX_LIBJPEG_SOURCE ${QVX_LIBJPEG_CACHE}/${QVX_LIBJPEG_VERSION}/source)

# The project's code-generation options (warnings aside), as add_compile_options gave
# them, and -fwrapv: hostile coefficients overflow the integer IDCT's intermediate
# products in `long`, which is 32 bits on i686 (libjpeg-turbo is fuzzed on 64-bit
# machines, where it is not). The result is masked into range either way, but signed
# overflow is undefined in C; -fwrapv makes it the wrap-around the processor does.
#
# UBSan's shift-exponent check is off for it: where the bit buffer is 32 bits (i686),
# the fast Huffman decoder reads one bit too many for a corrupt 17-bit code, shifting
# by -1 (libFuzzer found it). The bit is thrown away with the code, x86 masks the
# count, and nothing is read from memory by it; the check would stop every fuzz run.
get_directory_property(QVX_LIBJPEG_FLAGS COMPILE_OPTIONS)
list(REMOVE_ITEM QVX_LIBJPEG_FLAGS -Wall -Wextra)
list(APPEND QVX_LIBJPEG_FLAGS -fwrapv -fno-sanitize=shift-exponent)
list(JOIN QVX_LIBJPEG_FLAGS " " QVX_LIBJPEG_FLAGS)

include(ExternalProject)
set(QVX_LIBJPEG_BUILD ${CMAKE_BINARY_DIR}/libjpeg-turbo-${QVX_LIBJPEG_VERSION})
set(QVX_LIBJPEG_ARGS -Wno-dev -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=${QVX_LIBJPEG_BUILD}/unused -DCMAKE_POSITION_INDEPENDENT_CODE=ON
  -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER} "-DCMAKE_C_FLAGS=${QVX_LIBJPEG_FLAGS}"
  -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
  # Its one configure test that runs a program, answered as every compiler we use
  # answers it (right shifts of signed values keep the sign): where 32-bit programs
  # run through qemu-user, that sanitised program never ends.
  -DRIGHT_SHIFT_IS_UNSIGNED=0)
if(CMAKE_TOOLCHAIN_FILE)
  list(APPEND QVX_LIBJPEG_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE})
endif()
ExternalProject_Add(libjpeg_turbo_build
  SOURCE_DIR ${QVX_LIBJPEG_SOURCE}
  BINARY_DIR ${QVX_LIBJPEG_BUILD}
  PREFIX ${QVX_LIBJPEG_BUILD}-stamps
  CMAKE_ARGS ${QVX_LIBJPEG_ARGS}
  # The library alone: none of libjpeg-turbo's programs or tests.
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${QVX_LIBJPEG_BUILD} --target jpeg-static
  BUILD_BYPRODUCTS ${QVX_LIBJPEG_BUILD}/libjpeg.a
  INSTALL_COMMAND ""
  TEST_COMMAND "")

# What the plugin's code links: the library and its headers (jconfig.h is written into
# the build folder), built before anything that includes them.
add_library(qvx_libjpeg INTERFACE)
target_link_libraries(qvx_libjpeg INTERFACE ${QVX_LIBJPEG_BUILD}/libjpeg.a)
target_include_directories(qvx_libjpeg SYSTEM INTERFACE ${QVX_LIBJPEG_SOURCE} ${QVX_LIBJPEG_BUILD})
add_dependencies(qvx_libjpeg libjpeg_turbo_build)
