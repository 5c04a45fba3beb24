// SPDX-License-Identifier: MIT
#pragma once
// The error type's first home, kept for the modules written against it.
#include <vantwin/platform/error.hpp>
