// Forced into every C++ file of a ThreadSanitizer build (ZAM_TSAN) only.
//
// The sanitizer of GCC 12 and clang 14 does not intercept pthread_mutex_clocklock nor
// pthread_rwlock_clock{rd,wr}lock, which libstdc++ uses for a timed wait against the steady
// clock (std::timed_mutex::try_lock_for): it never sees such a lock taken and reports its
// release as "unlock of an unlocked mutex", and every access the lock guards as a race.
// Without these two, libstdc++ waits with pthread_mutex_timedlock and
// pthread_rwlock_timed{rd,wr}lock against the system clock instead, which it intercepts.
#pragma once
#include <bits/c++config.h>
#undef _GLIBCXX_USE_PTHREAD_MUTEX_CLOCKLOCK
#undef _GLIBCXX_USE_PTHREAD_RWLOCK_CLOCKLOCK
