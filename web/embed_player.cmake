# Writes a C++ source that holds the web player's JavaScript and CSS as
# character arrays, for trc to inline into the HTML pages it exports.
# Run as: cmake -DPACKAGE_DIR=... -DOUTPUT=... -P embed_player.cmake
file(READ "${PACKAGE_DIR}/package.json" package)
string(JSON name GET "${package}" name)
string(JSON version GET "${package}" version)

# Raw string literals in pieces well below any compiler's literal limit.
set(delimiter "TRC_PLAYER_ASSET")
function(append_literal variable path)
  file(READ "${path}" content)
  string(FIND "${content}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${path} holds the literal's delimiter")
  endif()
  string(LENGTH "${content}" length)
  file(APPEND "${OUTPUT}.new" "extern const char ${variable}[] =\n")
  set(at 0)
  while(at LESS length)
    string(SUBSTRING "${content}" ${at} 8192 piece)
    file(APPEND "${OUTPUT}.new" "R\"${delimiter}(${piece})${delimiter}\"\n")
    math(EXPR at "${at} + 8192")
  endwhile()
  file(APPEND "${OUTPUT}.new" "\"\";\n")
endfunction()

file(WRITE "${OUTPUT}.new"
  "// Made by web/embed_player.cmake from ${name} ${version}.\n"
  "#include \"export/player_assets.h\"\n\nnamespace trc {\n\n"
  "extern const char kPlayerName[] = \"${name} ${version}\";\n")
append_literal(kPlayerScript "${PACKAGE_DIR}/dist/bundle/asciinema-player.min.js")
append_literal(kPlayerStyle "${PACKAGE_DIR}/dist/bundle/asciinema-player.css")
file(APPEND "${OUTPUT}.new" "\n}  // namespace trc\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
