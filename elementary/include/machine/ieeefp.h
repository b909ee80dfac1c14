/* What newlib's fdlibm.h asks of the C library it is built with, for the
   elementary functions compiled from newlib's sources (see CMakeLists.txt):
   every platform that computes the statistics stores doubles little-end
   first, and the new exp, log and pow are the ones taken, not the old. */
#ifndef QUENMAR_ELEMENTARY_IEEEFP_H
#define QUENMAR_ELEMENTARY_IEEEFP_H

#include <stdint.h>

#define __IEEE_LITTLE_ENDIAN
#define __OBSOLETE_MATH 0

/* fdlibm.h's words of 32 bits have newlib's and glibc's names, which musl
   (the page's C library) lacks. Every header that uses those names has been
   read before this one. */
#define __int32_t int32_t
#define __uint32_t uint32_t

#endif
