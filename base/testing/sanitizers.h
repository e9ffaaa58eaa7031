#pragma once
// VEXA_ADDRESS_SANITIZER is 1 in a build under the address sanitizer, 0
// otherwise. gcc says so with __SANITIZE_ADDRESS__, clang through
// __has_feature. Under it freed blocks wait in quarantine, so the resident
// size of a process says nothing of what the code keeps.

#if defined(__SANITIZE_ADDRESS__)
#define VEXA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEXA_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef VEXA_ADDRESS_SANITIZER
#define VEXA_ADDRESS_SANITIZER 0
#endif
