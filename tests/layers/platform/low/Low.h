// A lower layer's header that reaches up (refused).
#pragma once
#include "core/high/High.h"
