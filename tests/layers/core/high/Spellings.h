// Other spellings of another layer's detail header, each found by the compiler from the
// project root and each refused; a system header in brackets is not the check's concern.
#pragma once
#include <platform/low/detail/Inside.h>
#include <string>
#include "./platform/low/detail/Inside.h"
#include "platform//low/detail/Inside.h"
#define INSIDE "platform/low/detail/Inside.h"
#include INSIDE
