#pragma once

// For tests only: the core's links to the application beyond what the program uses.

#include "platform/gui/application_link.h"

// The core's own link, which answers while no other is registered. A test
// registers it in place of the application's to see the core without one.
TApplicationLink& DefaultApplicationLink() noexcept;
