# Arrows run app -> platform -> core:
#  - core/ includes the C++ standard library and core/ only;
#  - core/ includes nothing from platform/ or app/, platform/ nothing from app/;
#  - platform/posix/ includes no Qt and nothing from the other backends.
# Run with -DSOURCE_DIR=<checkout>.
set(std_headers
  algorithm any array atomic bit bitset cassert cctype cerrno charconv chrono cinttypes climits
  cmath compare concepts condition_variable cstddef cstdint cstdio cstdlib cstring ctime cwchar
  cwctype deque exception expected filesystem format fstream functional initializer_list iomanip
  ios iosfwd iostream istream iterator limits list locale map memory mutex new numbers numeric
  optional ostream queue random ranges ratio regex set source_location span sstream stack
  stdexcept stop_token streambuf string string_view system_error thread tuple type_traits
  typeinfo unordered_map unordered_set utility variant vector version)

set(problems "")
file(GLOB_RECURSE core_files "${SOURCE_DIR}/core/*.h" "${SOURCE_DIR}/core/*.cpp" "${SOURCE_DIR}/core/*.in")
foreach(file IN LISTS core_files)
  file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    if(line MATCHES "<([^>]+)>")
      list(FIND std_headers "${CMAKE_MATCH_1}" found)
      if(found EQUAL -1)
        string(APPEND problems "${file}: not a standard header: ${line}\n")
      endif()
    elseif(line MATCHES "\"([^\"]+)\"")
      if(NOT CMAKE_MATCH_1 MATCHES "^core/")
        string(APPEND problems "${file}: outside core/: ${line}\n")
      endif()
    endif()
  endforeach()
endforeach()

file(GLOB_RECURSE platform_files "${SOURCE_DIR}/platform/*.h" "${SOURCE_DIR}/platform/*.cpp")
foreach(file IN LISTS platform_files)
  file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"app/")
  foreach(line IN LISTS includes)
    string(APPEND problems "${file}: platform/ includes from app/: ${line}\n")
  endforeach()
endforeach()

file(GLOB_RECURSE posix_files "${SOURCE_DIR}/platform/posix/*.h" "${SOURCE_DIR}/platform/posix/*.cpp")
foreach(file IN LISTS posix_files)
  file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    if(line MATCHES "[<\"](Q[A-Za-z0-9_]*|Qt[A-Za-z0-9_]*/[^>\"]*|platform/(qt|win32)/[^>\"]*)[>\"]")
      string(APPEND problems "${file}: platform/posix/ includes Qt or another backend: ${line}\n")
    endif()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "Layering broken:\n${problems}")
endif()
