#pragma once

namespace zul::memory_reserve {

// Room taken first thing in a program and given back the first time the system refuses it
// memory, just before that refusal is thrown as std::bad_alloc. Throwing needs memory of its
// own: the C++ runtime keeps a pool for it, taken before the program starts, and under a
// tight limit that pool can be missing, so that a refusal would end the program by abort
// instead of as "Out of memory". The reserve is larger than that pool, so that it can stand
// in for it, and leaves the report and the closing of files the memory they need.
//
// Takes the reserve and puts the handler that gives it back in place; false when the system
// has not even that much to give, and the program can only say so and end.
[[nodiscard]] bool Take();

// Whether the system has refused an allocation since the reserve was taken.
[[nodiscard]] bool Spent();

}  // namespace zul::memory_reserve
