// A lower layer's header that reaches up (refused) and into its own detail (allowed).
#pragma once
#include "core/high/High.h"
#include "platform/low/detail/Inside.h"
