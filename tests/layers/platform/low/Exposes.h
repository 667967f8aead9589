// A public header that would pass its own detail header on to whoever includes it (refused).
#pragma once
#include "platform/low/detail/Inside.h"
