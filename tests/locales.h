// SPDX-License-Identifier: MIT
// Locales that minimal systems lack, made for the tests.
#pragma once

#include <string>
#include <vector>

// The locale name (such as "de_DE.UTF-8") made with localedef from the C
// library's sources (Debian's locales), in the target's byte order, once
// into dir: the variables (NAME=VALUE) that select it; none, and why in
// why, where it cannot be made.
std::vector<std::string> made_locale(const std::string &dir, const std::string &name, std::string &why);
