# Installs the QorFireApi component of the build in BUILD_DIR into a prefix
# of its own, configures and builds the example against that prefix alone,
# and runs it far enough to show that it starts (its usage: status 2 on an
# empty command line, 0 after --help).
# cmake -DBUILD_DIR=... -DWORK_DIR=... -DEXAMPLE_DIR=... -DGENERATOR=...
#       [-DCXX_COMPILER=...] [-DCXX_LAUNCHER=...] [-DCXX_FLAGS=...] [-DQT_DIR=...] -P BuildAgainstPackage.cmake
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}")
  endif()
endfunction()

set(prefix ${WORK_DIR}/prefix)
set(build ${WORK_DIR}/build)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --component QorFireApi --prefix ${prefix})

foreach(file lib/libQorFireApi.so lib/libQorFireApiHost.a include/QorFireApi/IQorFireApiCtl.h
        include/QorFireApi/FireApiCodes.h lib/cmake/QorFireApi/QorFireApiConfig.cmake)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the install lacks ${file}")
  endif()
endforeach()

set(options -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g0)
if(CXX_COMPILER)
  list(APPEND options -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
endif()
if(CXX_LAUNCHER)
  list(APPEND options -DCMAKE_CXX_COMPILER_LAUNCHER=${CXX_LAUNCHER})
endif()
if(CXX_FLAGS)
  list(APPEND options "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${CXX_FLAGS}")
endif()
if(QT_DIR)
  list(APPEND options -DQt6_DIR=${QT_DIR})
endif()
# The package finds every Qt module the control needs at run time (ldd's
# list, through Qt's own dependencies too): a host that configures against
# it learns of a missing one then, not when it loads the control.
execute_process(COMMAND ldd ${prefix}/lib/libQorFireApi.so RESULT_VARIABLE status OUTPUT_VARIABLE libraries)
string(REGEX MATCHALL "libQt6[A-Za-z]+\\.so" modules "${libraries}")
list(TRANSFORM modules REPLACE "libQt6([A-Za-z]+)\\.so" "\\1")
list(REMOVE_DUPLICATES modules)
if(NOT status EQUAL 0 OR NOT modules)
  message(FATAL_ERROR "ldd cannot list what the installed control needs: ${libraries}")
endif()
file(WRITE ${WORK_DIR}/probe/CMakeLists.txt
  "cmake_minimum_required(VERSION 3.25)\n"
  "project(QorFireApiProbe LANGUAGES CXX)\n"
  "find_package(QorFireApi 2.0 REQUIRED)\n"
  "foreach(module ${modules})\n"
  "  if(NOT TARGET Qt6::\${module})\n"
  "    message(FATAL_ERROR \"find_package(QorFireApi) does not find Qt6 \${module}, which the control needs\")\n"
  "  endif()\n"
  "endforeach()\n")
run(${CMAKE_COMMAND} -S ${WORK_DIR}/probe -B ${WORK_DIR}/probe-build -G ${GENERATOR} ${options})

run(${CMAKE_COMMAND} -S ${EXAMPLE_DIR} -B ${build} -G ${GENERATOR} ${options})
run(${CMAKE_COMMAND} --build ${build})

execute_process(COMMAND ${build}/qorfireapi-example RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 2 OR NOT err MATCHES "usage: qorfireapi-example")
  message(FATAL_ERROR "the example built against the package does not start: ${status} ${err}")
endif()
execute_process(COMMAND ${build}/qorfireapi-example --help RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out MATCHES "^usage: qorfireapi-example")
  message(FATAL_ERROR "the example's --help does not answer with its usage and status 0: ${status} ${out}")
endif()
