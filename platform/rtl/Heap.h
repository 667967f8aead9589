// Giving freed memory back to the system.
//
// The allocator keeps what a thread freed in that thread's arena for the next allocation; a
// server whose requests run on a pool of threads would keep the peak of every arena: a
// large form freed on one thread stays resident while the next one is built on another.
#pragma once

// Returns the free pages of every arena to the system. Costs a walk of the free lists: call
// it after freeing something large (a form, a session), not per allocation.
void ReleaseFreeMemory();
