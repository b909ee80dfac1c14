# cmake -DSITE=<site folder> -DFILES=<file;...> -DOTHERS=<file;...> -DTEMPLATE=<sw.js.in> -P make_service_worker.cmake
# Writes SITE/sw.js, which keeps FILES from the start (and the rest of the
# site as it passes), under a cache name made from the contents of all.
set(digests "")
set(QUENMAR_SITE_FILES "'./'")
foreach(file IN LISTS FILES OTHERS)
  file(SHA256 ${SITE}/${file} digest)
  string(APPEND digests "${file} ${digest}\n")
endforeach()
foreach(file IN LISTS FILES)
  string(APPEND QUENMAR_SITE_FILES ", '${file}'")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING ${version} 0 16 QUENMAR_SITE_VERSION)
configure_file(${TEMPLATE} ${SITE}/sw.js @ONLY)
