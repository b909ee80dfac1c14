# cmake -DSITE=<site folder> -DPAGES=<page;...> -DKEPT=<file;...> -DLATER=<file;...> -DWORKER=<sw.js.in>
#       -DESBUILD=<esbuild> -P make_page_and_worker.cmake
# Writes the site's pages (the web page, the manifest) and its service
# worker, which name every file of the site by its contents:
# - SITE/<name> for each of PAGES, in order: the page with each {{file}}
#   written file?v=<revision>, the first 16 hexadecimal digits of the file's
#   SHA-256 (so a page may name one written before it). Where a file
#   changed, a new build's page asks for a new address, which no cache of
#   the browser's can answer with an older build's copy.
# - SITE/sw.js: WORKER with every file's SHA-256 (the page's as "./"), the
#   files it keeps at install (KEPT; the others are LATER), the pages among
#   LATER with the files each names (a view, kept whole), and a cache name
#   made from all the digests, minified by ESBUILD.
cmake_minimum_required(VERSION 3.25)

# digest(<file> <variable>): the SHA-256 of a file of the site, once read.
function(digest file variable)
  string(MAKE_C_IDENTIFIER "digest_${file}" known)
  if(NOT DEFINED ${known})
    file(SHA256 ${SITE}/${file} ${known})
    set(${known} ${${known}} PARENT_SCOPE)
  endif()
  set(${variable} ${${known}} PARENT_SCOPE)
endfunction()

set(QUENMAR_SITE_VIEWS "")
foreach(template IN LISTS PAGES)
  file(READ ${template} page)
  string(REGEX MATCHALL "{{[^}]+}}" marks "${page}")
  list(REMOVE_DUPLICATES marks)
  foreach(mark IN LISTS marks)
    string(REGEX REPLACE "^{{(.+)}}$" "\\1" file "${mark}")
    if(NOT file IN_LIST KEPT AND NOT file IN_LIST LATER)
      message(FATAL_ERROR "${template} names ${file}, which is not among the site's files")
    endif()
    digest(${file} digest)
    string(SUBSTRING ${digest} 0 16 revision)
    string(REPLACE "${mark}" "${file}?v=${revision}" page "${page}")
  endforeach()
  get_filename_component(name ${template} NAME)
  file(WRITE ${SITE}/${name} "${page}")
  # A page the worker keeps only once used: a view, kept whole with the files
  # it names that are not kept anyway.
  if(name IN_LIST LATER)
    set(named "")
    foreach(mark IN LISTS marks)
      string(REGEX REPLACE "^{{(.+)}}$" "\\1" file "${mark}")
      if(file IN_LIST LATER)
        list(APPEND named "'${file}'")
      endif()
    endforeach()
    list(JOIN named ", " named)
    if(QUENMAR_SITE_VIEWS)
      string(APPEND QUENMAR_SITE_VIEWS ",\n")
    endif()
    string(APPEND QUENMAR_SITE_VIEWS "  '${name}': [${named}]")
  endif()
endforeach()

set(QUENMAR_SITE_FILES "")
set(kept "")
set(digests "")
foreach(file IN LISTS KEPT LATER)
  digest(${file} digest)
  string(APPEND digests "${file} ${digest}\n")
  set(name ${file})
  if(file STREQUAL "index.html")
    set(name "./")
  endif()
  if(QUENMAR_SITE_FILES)
    string(APPEND QUENMAR_SITE_FILES ",\n")
  endif()
  string(APPEND QUENMAR_SITE_FILES "  '${name}': '${digest}'")
  if(file IN_LIST KEPT)
    list(APPEND kept "'${name}'")
  endif()
endforeach()
list(JOIN kept ", " QUENMAR_SITE_KEPT)
string(SHA256 version "${digests}")
string(SUBSTRING ${version} 0 16 QUENMAR_SITE_VERSION)
list(GET PAGES 0 template)
get_filename_component(written ${template} DIRECTORY)
configure_file(${WORKER} ${written}/sw.js @ONLY)
execute_process(COMMAND ${ESBUILD} --minify --log-level=warning ${written}/sw.js --outfile=${SITE}/sw.js
                COMMAND_ERROR_IS_FATAL ANY)
