#pragma once

// The application's name as the user sees it, and its version, which the build takes from the
// project's version: one place for the window caption, the splash window and the install.
inline constexpr char AppName[] = "Лирвель";
inline constexpr char AppVersion[] = LIRVEL_VERSION;
