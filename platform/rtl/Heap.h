// Giving freed memory back to the system.
//
// The allocator keeps what a thread freed in that thread's arena for the next allocation; a
// server whose requests run on a pool of threads would keep the peak of every arena: a
// large form freed on one thread stays resident while the next one is built on another.
#pragma once

// Returns the free pages of every arena to the system. Costs a walk of the free lists: call
// it after freeing something large (a form, a session), not per allocation.
void ReleaseFreeMemory();

// Keeps large blocks (128 KiB and more: a page, a tree's keys) in mappings of their own,
// given back when freed. Left to itself the allocator raises that bound to the largest block
// freed so far, after which such blocks are carved out of the arenas, and a server whose
// forms are built on whichever thread is free grows by the fragments of every arena (1 MiB
// per open and close of a large form, with no end). Call it once, before serving.
void KeepLargeBlocksMapped();
