// The package version that every Version property of the core shows.
#pragma once

inline constexpr const char* kZamVersion = "2.4.2.2";
