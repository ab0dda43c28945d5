// What the run-time services need of the process, from its platform: the
// standard handles, faults, where report addresses are counted from, and the
// end. One implementation a platform, chosen when the programs link.
#pragma once

#include <cstdint>

// The standard handles, as the streams name them.
constexpr int std_input_handle = 0;
constexpr int std_output_handle = 1;
constexpr int std_error_handle = 2;

// Writes len bytes to a standard handle; returns how many went out (fewer
// when the write failed).
std::int32_t process_write(int handle, const std::uint8_t* data, std::int32_t len);

// Reads up to len bytes from a standard handle; 0 at the end of input or
// when the read failed.
std::int32_t process_read(int handle, std::uint8_t* data, std::int32_t len);

// A processor fault as a run-time error number (200 division by zero, 205
// floating-point overflow, 206 underflow, 207 invalid operation, 215 integer
// overflow, 216 bad memory access, 217 illegal instruction) and the code
// address where it happened. Does not return.
using fault_reporter = void (*)(std::uint16_t number, const void* address);

// From now on a fault gives the console back and ends through `report`.
void process_catch_faults(fault_reporter report);
// Faults take the platform's own course again.
void process_release_faults();

// The address report locations are counted from: the program's image as
// loaded, so that a location is an offset in the program file.
std::uintptr_t process_image_base();

// A seed for the generator that differs from run to run: from the
// platform's entropy, or failing that its clock.
std::uint32_t process_random_seed();

[[noreturn]] void process_exit(int status);
