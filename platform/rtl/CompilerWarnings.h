// Silencing one of GCC's false positives where it shows, and only with GCC.
//
// GCC 12 reports some correct code once the standard library is inlined into it: -Wrestrict
// on `"literal" + std::string`, -Wmaybe-uninitialized on copying or destroying a
// std::variant. Around the statement (or the few functions) it reports, with a comment:
//
//   ZAM_GCC_IGNORE_BEGIN("-Wrestrict")  // GCC 12 false positive: "," + string
//   r += (i ? "," : "") + field;
//   ZAM_GCC_IGNORE_END
//
// Clang does not know these warnings and would warn about their names.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#define ZAM_GCC_PRAGMA(x) _Pragma(#x)
#define ZAM_GCC_IGNORE_BEGIN(warning) \
  _Pragma("GCC diagnostic push") ZAM_GCC_PRAGMA(GCC diagnostic ignored warning)
#define ZAM_GCC_IGNORE_END _Pragma("GCC diagnostic pop")
#else
#define ZAM_GCC_IGNORE_BEGIN(warning)
#define ZAM_GCC_IGNORE_END
#endif
