// A higher layer's header that uses what it links (allowed) and another's detail (refused).
#pragma once
#include "platform/low/Low.h"
#include "platform/low/detail/Inside.h"
