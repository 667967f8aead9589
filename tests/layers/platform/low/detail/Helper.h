// A detail header may use another of its library (allowed).
#pragma once
#include "platform/low/detail/Inside.h"
