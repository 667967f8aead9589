// A source of the library, which may use its own detail header (allowed).
#include "platform/low/Low.h"
#include "platform/low/detail/Inside.h"
